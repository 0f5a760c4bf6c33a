// Online client under hostile services, measured in one run:
//  - a 1 GiB chunked answer: how much the process grows while the client reads
//    it (the 1 MiB cap should be all it costs);
//  - an answer of one byte per half second: how long after the time-out the
//    request ends;
//  - both deferred start-up steps against a port that accepts and never
//    answers: the longest gap of a 5 ms timer on the interface thread over
//    10 s, and how long destroying the window (closing it) takes.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBORNELLE_BUILD_BENCH=ON
//   ninja -C build-bench online_bench && build-bench/bin/online_bench

#include "online/online_client.h"
#include "platform/environment.h"
#include "tests/support/loopback_server.h"
#include "tests/support/settings_override.h"
#include "tests/support/user_folder.h"
#include "ui/deferred_steps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using bornelle::online::OnlineClient;
using bornelle::online::ServiceConfig;
using bornelle::testing::LoopbackServer;
using bornelle::testing::SilentPort;

namespace {

long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

ServiceConfig config_for(const std::string& base_url, std::chrono::milliseconds timeout)
{
    ServiceConfig config;
    config.base_url = base_url;
    config.timeout = timeout;
    return config;
}

void huge_answer()
{
    LoopbackServer server;
    server.routes().Get("/v1/policy", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
            static const std::string piece(1 << 16, ' ');
            if (offset >= (size_t{1} << 30)) {
                sink.done();
                return true;
            }
            return sink.write(piece.data(), piece.size());
        });
    });
    server.start();
    // A first small request, so that libcurl's and OpenSSL's one-time set-up
    // is not counted against the answer.
    (void)OnlineClient(config_for(server.base_url() + "/warm-up", 30s)).fetch_policy();
    const long before = peak_rss_kib();
    const auto start = std::chrono::steady_clock::now();
    const bool got = OnlineClient(config_for(server.base_url(), 30s)).fetch_policy().has_value();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long after = peak_rss_kib();
    std::printf("1 GiB chunked answer: refused=%s after %.1f ms; peak RSS grew by %ld KiB (cap 1024 KiB)\n",
                got ? "no" : "yes", ms, after - before);
}

void trickle()
{
    LoopbackServer server;
    server.routes().Get("/v1/policy", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [&server](size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 50 && !server.stopping(); ++i) {
                std::this_thread::sleep_for(10ms);
            }
            return !server.stopping() && sink.write(" ", 1);
        });
    });
    server.start();
    constexpr auto timeout = 2s;
    const auto start = std::chrono::steady_clock::now();
    (void)OnlineClient(config_for(server.base_url(), timeout)).fetch_policy();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("one byte per 0.5 s, time-out 2000 ms: ended after %.1f ms (%.1f ms past the time-out)\n", ms,
                ms - 2000.0);
}

void steps_against_silent_port(int argc, char** argv)
{
    SilentPort silent;
    const bornelle::testing::UserFolder user;
    const bornelle::testing::SettingsOverride user_override(R"({"online_api":{"base_url":")" + silent.base_url() +
                                                            R"(","enabled":true,"timeout_seconds":30}})");

    if (!platform::get_env("QT_QPA_PLATFORM")) {
        platform::set_env("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    auto window = std::make_unique<QWidget>();
    window->resize(800, 600);
    window->show();
    QTimer::singleShot(600, window.get(), [&] { bornelle::ui::maybe_show_announcement(*window); });
    QTimer::singleShot(800, window.get(), [&] { bornelle::ui::maybe_offer_update(*window); });

    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longest_at = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (now - last > longest) {
            longest = now - last;
            longest_at = now;
        }
        last = now;
        if (now >= 10'000) {
            QApplication::quit();
        }
    });
    tick.start(5);
    QApplication::exec();
    std::printf("5 ms timer on the interface thread over 10 s, both steps waiting on a silent port: longest gap "
                "%lld ms (ending at %lld ms)\n",
                static_cast<long long>(longest), static_cast<long long>(longest_at));

    const auto closing = std::chrono::steady_clock::now();
    window.reset();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - closing).count();
    std::printf("closing the window with both requests waiting (time-out 30 s): %.1f ms\n", ms);
}

} // namespace

int main(int argc, char** argv)
{
    huge_answer();
    trickle();
    steps_against_silent_port(argc, argv);
    return 0;
}
