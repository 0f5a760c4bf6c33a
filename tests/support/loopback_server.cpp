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

// Makes a self-signed root that is valid for two days. Its key is left unencrypted (-nodes), so
// that no passphrase is asked for when it signs. CA:TRUE and keyCertSign are what lets a verifier
// accept it as an issuer.
void make_authority(const std::filesystem::path& dir, const std::string& key, const std::string& cert,
                    const std::string& name)
{
    run_openssl(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                      "-subj", "/CN=" + name, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                      "keyUsage=critical,keyCertSign,cRLSign"});
}

// A certificate for the server's key (server.key), signed by the test authority.
void sign_server(const std::filesystem::path& dir, const std::string& stem, const std::string& name,
                 const std::string& names, const std::string& days)
{
    // The extensions are handed to the signing step in a file; the request made next is given only
    // the subject.
    write_file(dir / (stem + ".ext"), "subjectAltName=" + names +
                                          "\n"
                                          "basicConstraints=CA:FALSE\n"
                                          "keyUsage=digitalSignature,keyEncipherment\n"
                                          "extendedKeyUsage=serverAuth\n");
    run_openssl(dir, {"req", "-new", "-key", "server.key", "-out", stem + ".csr", "-subj", "/CN=" + name});
    // -CAcreateserial makes the authority's serial number file when there is none yet.
    run_openssl(dir, {"x509", "-req", "-in", stem + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                      "-out", stem + ".pem", "-days", days, "-extfile", stem + ".ext"});
}

TestCertificates make_certificates(const std::filesystem::path& dir)
{
    // These are only names until the steps below write the files, which must use the same ones.
    TestCertificates made;
    made.ca_cert = dir / "ca.pem";
    made.server_cert = dir / "server.pem";
    made.server_key = dir / "server.key";
    made.untrusted_ca = dir / "other-ca.pem";
    made.other_name_cert = dir / "other-name.pem";
    made.expired_cert = dir / "expired.pem";
    make_authority(dir, "ca.key", "ca.pem", "Bornelle test authority");
    make_authority(dir, "other-ca.key", "other-ca.pem", "Unrelated test authority");
    run_openssl(dir, {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", "server.key"});
    // The address as a DNS name too: libcurl's Schannel compares the host
    // with DNS names only.
    sign_server(dir, "server", "127.0.0.1", "IP:127.0.0.1,DNS:localhost,DNS:127.0.0.1", "2");
    sign_server(dir, "other-name", "example.org", "DNS:example.org", "2");
    // Valid until a day before it was made.
    sign_server(dir, "expired", "127.0.0.1", "IP:127.0.0.1,DNS:localhost,DNS:127.0.0.1", "-1");
    return made;
}

} // namespace

const TestCertificates& test_certificates()
{
    // The folder is a static of its own, so it outlives the call and the paths stay usable. If
    // make_certificates throws, the next call tries again in the same folder.
    static TempDir dir;
    static const TestCertificates made = make_certificates(dir.path());
    return made;
}

LoopbackServer::LoopbackServer() : m_server(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(const TestCertificates& certificates)
    : LoopbackServer(certificates.server_cert, certificates.server_key)
{
}

LoopbackServer::LoopbackServer(const std::filesystem::path& cert, const std::filesystem::path& key)
    : m_server(
          std::make_unique<httplib::SSLServer>(platform::path_text(cert).c_str(), platform::path_text(key).c_str())),
      m_tls(true)
{
    // SSLServer reports a certificate or key it cannot use through is_valid(), not by an
    // exception.
    if (!m_server->is_valid()) {
        throw std::runtime_error("TLS server could not load its certificate");
    }
}

LoopbackServer::~LoopbackServer()
{
    // Set before stop(), so that handlers polling stopping() return and the join is not left
    // waiting for them.
    m_stopping = true;
    m_server->stop();
    // Not joinable when start() was never called or found no port.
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
    // The port is bound before the thread exists, so m_port is already final when the handlers
    // run.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() does nothing to a server that has not begun to listen yet.
    while (!m_server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string LoopbackServer::base_url() const
{
    // Useful only after start(): until then the port is 0.
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

std::string SilentPort::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

} // namespace bornelle::testing
