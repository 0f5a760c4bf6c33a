/*
 * Holds a TCP socket that listens on the loopback address but never accepts, so a client can
 * connect and gets no answer; the destructor closes it.
 */
#include "tests/support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace bornelle::testing {

SilentPort::SilentPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    m_socket = fd;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port; getsockname() then writes the chosen one into
    // address.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no loopback port for the silent server");
    }
    m_port = ntohs(address.sin_port);
}

SilentPort::~SilentPort()
{
    if (m_socket >= 0) {
        ::close(static_cast<int>(m_socket));
    }
}

} // namespace bornelle::testing
