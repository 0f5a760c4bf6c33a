/*
 * Holds a listening loopback socket on a port the system picks, and closes it with the object. No
 * connection is accepted here, so a client waits without an answer. Winsock has to be started
 * first, as socket() fails before that.
 */
#include "tests/support/loopback_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

namespace bornelle::testing {

namespace {

// Winsock stays started for the life of the test program.
void start_winsock()
{
    // The static runs WSAStartup once, on the first call; a failure is kept, so later calls throw
    // too.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        throw std::runtime_error("Winsock did not start");
    }
}

} // namespace

SilentPort::SilentPort()
{
    start_winsock();
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        throw std::runtime_error("no loopback port for the silent server");
    }
    m_socket = static_cast<std::int64_t>(s);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    // A throwing constructor never runs its destructor, so the failure branch closes the socket
    // itself.
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::closesocket(s);
        m_socket = -1;
        throw std::runtime_error("no loopback port for the silent server");
    }
    m_port = ntohs(address.sin_port);
}

SilentPort::~SilentPort()
{
    if (m_socket != -1) {
        ::closesocket(static_cast<SOCKET>(m_socket));
    }
}

} // namespace bornelle::testing
