/*
 * Provides local endpoints for network tests: an HTTP or HTTPS server on its own thread, and a
 * socket that listens but is never served. Certificates come from openssl runs on first use and
 * are shared by later callers. A server is constructed, given its handlers and then started; its
 * port and URL are meaningful only after that. Destruction raises the stopping flag, stops the
 * server and joins the thread.
 */
#include "tests/support/loopback_server.h"

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace bornelle::testing {

namespace {

void run_openssl(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildResult result = run_child(argv);
    if (result.exit_code != 0) {
        throw std::runtime_error("openssl failed: " + result.err);
    }
}

void make_authority(const std::filesystem::path& key, const std::filesystem::path& cert, const std::string& name)
{
    // With -nodes the key is written unencrypted, so openssl does not ask for a passphrase.
    // CA:TRUE and keyCertSign are what let a verifier accept this certificate as an issuer.
    run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 key.string(), "-out", cert.string(), "-days", "2", "-subj", "/CN=" + name, "-addext",
                 "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

TestCertificates make_certificates(const std::filesystem::path& dir)
{
    TestCertificates made;
    made.ca_cert = dir / "ca.pem";
    made.server_cert = dir / "server.pem";
    made.server_key = dir / "server.key";
    made.untrusted_ca = dir / "other-ca.pem";
    // The authority has to exist before the server request is signed, because the signing step
    // reads ca.key and ca.pem.
    make_authority(dir / "ca.key", made.ca_cert, "Bornelle test authority");
    make_authority(dir / "other-ca.key", made.untrusted_ca, "Unrelated test authority");
    run_openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 made.server_key.string(), "-out", (dir / "server.csr").string(), "-subj", "/CN=127.0.0.1"});
    // Clients connect by IP address, so the address must be listed as a subject alternative name.
    // The extensions are passed in a file at signing, since the request itself carries none.
    write_file(dir / "server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                   "basicConstraints=CA:FALSE\n"
                                   "keyUsage=digitalSignature,keyEncipherment\n"
                                   "extendedKeyUsage=serverAuth\n");
    run_openssl({"x509", "-req", "-in", (dir / "server.csr").string(), "-CA", made.ca_cert.string(), "-CAkey",
                 (dir / "ca.key").string(), "-CAcreateserial", "-out", made.server_cert.string(), "-days", "2",
                 "-extfile", (dir / "server.ext").string()});
    return made;
}

} // namespace

const TestCertificates& test_certificates()
{
    // The folder is declared first so that it exists before the files are made. If making them
    // throws, the next call tries again.
    static TempDir dir;
    static const TestCertificates made = make_certificates(dir.path());
    return made;
}

LoopbackServer::LoopbackServer() : m_server(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(const TestCertificates& certificates)
    : m_server(std::make_unique<httplib::SSLServer>(certificates.server_cert.c_str(), certificates.server_key.c_str())),
      m_tls(true)
{
    if (!m_server->is_valid()) {
        throw std::runtime_error("TLS server could not load its certificate");
    }
}

LoopbackServer::~LoopbackServer()
{
    // The flag is set before stop() and join(), so that a handler polling stopping() can return;
    // join() waits for the serving thread to finish.
    m_stopping = true;
    m_server->stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void LoopbackServer::start()
{
    // Binding on the calling thread makes the port known, and a failure throwable, before the
    // thread starts.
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

SilentPort::SilentPort()
{
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system choose; getsockname() below reads the choice back into address.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_socket, 16) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no loopback port for the silent server");
    }
    m_port = ntohs(address.sin_port);
}

SilentPort::~SilentPort()
{
    if (m_socket >= 0) {
        ::close(m_socket);
    }
}

std::string SilentPort::base_url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

} // namespace bornelle::testing
