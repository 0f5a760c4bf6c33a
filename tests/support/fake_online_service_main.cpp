// A stand-in for the online service on the loopback interface, for the
// window runs of the scripts and the benchmarks. Serves DIR/policy.json and
// DIR/latest.json (read at each request, so a script can change them between
// starts) and the files of DIR/files under /files/ (the installers), appends
// each request's path to DIR/requests.log and each event body to
// DIR/events.log, and writes its port to DIR/port once listening. With
// --tls it serves HTTPS with a certificate of a test authority made at its
// start, written to DIR/ca.pem before the port. With --silent it accepts
// connections and never answers.
//
//   bornelle-fake-service --dir DIR [--tls] [--silent]

#include "tests/support/broken_pipes.h"
#include "tests/support/loopback_server.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string read_or(const std::filesystem::path& file, const std::string& fallback)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return fallback;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void append_line(const std::filesystem::path& file, const std::string& line)
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << line << '\n';
}

void write_port(const std::filesystem::path& dir, int port)
{
    const auto tmp = dir / "port.tmp";
    {
        std::ofstream out(tmp);
        out << port << '\n';
    }
    std::filesystem::rename(tmp, dir / "port");
}

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int)
{
    g_stop = 1;
}

void wait_for_signal()
{
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    while (g_stop == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path dir;
    bool silent = false;
    bool tls = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (arg == "--silent") {
            silent = true;
        } else if (arg == "--tls") {
            tls = true;
        }
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: bornelle-fake-service --dir DIR [--tls] [--silent]\n");
        return 2;
    }
    std::filesystem::create_directories(dir);
    // A client that drops its connection while the TLS layer still writes
    // (Schannel closes once the body is in) must not end the service.
    bornelle::testing::ignore_broken_pipes();

    if (silent) {
        bornelle::testing::SilentPort port;
        write_port(dir, port.port());
        wait_for_signal();
        return 0;
    }

    std::unique_ptr<bornelle::testing::LoopbackServer> made;
    if (tls) {
        const auto& certificates = bornelle::testing::test_certificates();
        std::filesystem::copy_file(certificates.ca_cert, dir / "ca.pem",
                                   std::filesystem::copy_options::overwrite_existing);
        made = std::make_unique<bornelle::testing::LoopbackServer>(certificates);
    } else {
        made = std::make_unique<bornelle::testing::LoopbackServer>();
    }
    bornelle::testing::LoopbackServer& server = *made;
    auto serve_file = [dir](const char* name) {
        return [dir, name](const httplib::Request& req, httplib::Response& res) {
            append_line(dir / "requests.log", req.path);
            res.set_content(read_or(dir / name, "{}"), "application/json");
        };
    };
    server.routes().Get("/v1/policy", serve_file("policy.json"));
    server.routes().Get("/v1/updates/latest", serve_file("latest.json"));
    // Plain names only: nothing outside DIR/files is served.
    server.routes().Get(R"(/files/([A-Za-z0-9._-]+))", [dir](const httplib::Request& req, httplib::Response& res) {
        append_line(dir / "requests.log", req.path);
        const std::string name = req.matches[1];
        if (name.starts_with(".") || !std::filesystem::is_regular_file(dir / "files" / name)) {
            res.status = 404;
            return;
        }
        res.set_content(read_or(dir / "files" / name, ""), "application/octet-stream");
    });
    server.routes().Post("/v1/announcements/event", [dir](const httplib::Request& req, httplib::Response& res) {
        append_line(dir / "requests.log", req.path);
        append_line(dir / "events.log", req.body);
        res.set_content("{}", "application/json");
    });
    server.start();
    write_port(dir, server.port());
    wait_for_signal();
    return 0;
}
