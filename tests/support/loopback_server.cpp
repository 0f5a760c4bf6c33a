#include "tests/support/loopback_server.h"

#include "tests/support/host_program.h"
#include "tests/support/temp_dir.h"

#include "platform/path_text.h"

#include <chrono>
#include <stdexcept>

namespace bornelle::testing {

namespace {

// The build machine's openssl, also for a Windows test program under Wine
// (a Windows path means nothing to it): it runs in the certificates' folder
// and is handed bare file names.
void run_openssl(const std::filesystem::path& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildResult result = run_host_program(argv, dir);
    if (result.exit_code != 0) {
        throw std::runtime_error("openssl failed: " + result.err);
    }
}

void make_authority(const std::filesystem::path& dir, const std::string& key, const std::string& cert,
                    const std::string& name)
{
    run_openssl(dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                      key, "-out", cert, "-days", "2", "-subj", "/CN=" + name, "-addext",
                      "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

TestCertificates make_certificates(const std::filesystem::path& dir)
{
    TestCertificates made;
    made.ca_cert = dir / "ca.pem";
    made.server_cert = dir / "server.pem";
    made.server_key = dir / "server.key";
    made.untrusted_ca = dir / "other-ca.pem";
    make_authority(dir, "ca.key", "ca.pem", "Bornelle test authority");
    make_authority(dir, "other-ca.key", "other-ca.pem", "Unrelated test authority");
    run_openssl(dir, {"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                      "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"});
    write_file(dir / "server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                   "basicConstraints=CA:FALSE\n"
                                   "keyUsage=digitalSignature,keyEncipherment\n"
                                   "extendedKeyUsage=serverAuth\n");
    run_openssl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                      "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
    return made;
}

} // namespace

const TestCertificates& test_certificates()
{
    static TempDir dir;
    static const TestCertificates made = make_certificates(dir.path());
    return made;
}

LoopbackServer::LoopbackServer() : m_server(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(const TestCertificates& certificates)
    : m_server(std::make_unique<httplib::SSLServer>(platform::path_text(certificates.server_cert).c_str(),
                                                    platform::path_text(certificates.server_key).c_str())),
      m_tls(true)
{
    if (!m_server->is_valid()) {
        throw std::runtime_error("TLS server could not load its certificate");
    }
}

LoopbackServer::~LoopbackServer()
{
    m_stopping = true;
    m_server->stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void LoopbackServer::start()
{
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("no loopback port to listen on");
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() does nothing to a server that has not begun to listen yet.
    while (!m_server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string LoopbackServer::base_url() const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::string SilentPort::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

} // namespace bornelle::testing
