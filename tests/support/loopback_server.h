#pragma once

// A web server on the loopback interface for network tests, plain or with
// TLS, on a port the system picks; and a test certificate authority made
// with openssl when the tests run.

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace bornelle::testing {

// RSA throughout: Wine's certificate chains cannot check an ECDSA signature.
struct TestCertificates {
    std::filesystem::path ca_cert;     // the test authority
    std::filesystem::path server_cert; // for 127.0.0.1 and localhost, signed by ca_cert
    std::filesystem::path server_key;
    std::filesystem::path untrusted_ca; // another authority, that signed nothing here
    // Signed by ca_cert with server_key too, but for example.org only, and
    // for 127.0.0.1 with its end of validity already past.
    std::filesystem::path other_name_cert;
    std::filesystem::path expired_cert;
};

// Made once per test process in a temporary folder (openssl on PATH).
const TestCertificates& test_certificates();

class LoopbackServer {
public:
    // Plain HTTP.
    LoopbackServer();
    // HTTPS with the given server certificate.
    explicit LoopbackServer(const TestCertificates& certificates);
    // HTTPS with this certificate and key.
    LoopbackServer(const std::filesystem::path& cert, const std::filesystem::path& key);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Register the handlers here, then start().
    httplib::Server& routes() { return *m_server; }
    // Binds 127.0.0.1 on a free port and serves on a thread of its own.
    void start();

    int port() const { return m_port; }
    // "http://127.0.0.1:{port}" or "https://...".
    std::string base_url() const;
    // True once the destructor runs: slow handlers should give up.
    bool stopping() const { return m_stopping.load(); }

private:
    std::unique_ptr<httplib::Server> m_server;
    bool m_tls = false;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// A port that accepts connections (the system completes them) and never
// reads or answers.
class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return m_port; }
    std::string base_url() const;

private:
    std::int64_t m_socket = -1; // a descriptor, or a Windows SOCKET
    int m_port = 0;
};

} // namespace bornelle::testing
