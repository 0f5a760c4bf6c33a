/*
 * Runs a test body on a thread with mount and network namespaces of its own, where the resolver's
 * files name a server that reads queries and stays silent. run_inside sets this up in a fixed
 * order: namespaces, bind mounts, loopback, port, and only then the reading thread and the body. A
 * refusal in the first three steps comes back as text, while later failures are thrown; both reach
 * the caller through locals that are read after the join.
 */
#include "tests/support/hanging_resolver.h"

#include "tests/support/temp_dir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace bornelle::testing {

namespace {

// The fixed header in front of a query's question; the identifier is part of it.
constexpr std::size_t DNS_HEADER_BYTES = 12;

// Reads errno, so it has to directly follow the call that failed.
std::string system_error_text(const std::string& what)
{
    return what + ": " + std::generic_category().message(errno);
}

// Owns one descriptor and closes it at the end of the scope. A negative value, left by a failed
// call, may be held and is not closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The files the resolver reads, each replaced by our own for this mount
// namespace only. A file missing on the machine is left missing.
std::string bind_resolver_files(const TempDir& dir)
{
    // Bind mounts made below must not reach the machine's own namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return system_error_text("mount --make-rprivate /");
    }
    // With RESOLVER_TRY at 5 seconds the options line reads "timeout:5 attempts:2".
    const std::string try_seconds = std::to_string(RESOLVER_TRY.count());
    const std::pair<const char*, std::string> files[] = {
        {"/etc/resolv.conf", "nameserver 127.0.0.1\noptions timeout:" + try_seconds + " attempts:2\n"},
        {"/etc/nsswitch.conf", "hosts: dns\n"},
        {"/etc/hosts", "127.0.0.1 localhost\n"},
    };
    for (const auto& [target, content] : files) {
        const std::filesystem::path source = dir / std::filesystem::path(target).filename();
        write_file(source, content);
        if (!std::filesystem::exists(target)) {
            // A bind mount needs an existing target. This is the only one of the three files that
            // must be there, as it carries the server's address and the timeouts.
            if (std::string(target) == "/etc/resolv.conf") {
                return "no /etc/resolv.conf to replace";
            }
            continue;
        }
        if (::mount(source.c_str(), target, nullptr, MS_BIND, nullptr) != 0) {
            return system_error_text(std::string("mount --bind over ") + target);
        }
    }
    return {};
}

std::string bring_loopback_up()
{
    // Only a handle for the interface ioctls; nothing is sent through it.
    FileDescriptor control(::socket(AF_INET, SOCK_DGRAM, 0));
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (control.get() < 0 || ::ioctl(control.get(), SIOCGIFFLAGS, &request) != 0) {
        return system_error_text("reading the flags of lo");
    }
    // The flags were read first so that the other bits keep their values.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
    if (::ioctl(control.get(), SIOCSIFFLAGS, &request) != 0) {
        return system_error_text("bringing lo up");
    }
    return {};
}

// Port 53 is free here whatever the machine itself runs on it, since the network namespace is new.
// The caller must take ownership of the descriptor.
int bind_name_server_port()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        throw std::runtime_error(system_error_text("binding 127.0.0.1:53 in the namespace"));
    }
    return fd;
}

// Reads queries until `stop` becomes readable; answers none.
void read_queries(int socket, int stop, SilentNameServer& server)
{
    // Polled without a time limit: the thread sleeps until a query or the stop byte arrives.
    pollfd waits[2] = {{socket, POLLIN, 0}, {stop, POLLIN, 0}};
    char datagram[1500];
    for (;;) {
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        // Looked at before the socket, so queries still waiting do not delay the end.
        if ((waits[1].revents & POLLIN) != 0) {
            return;
        }
        if ((waits[0].revents & POLLIN) != 0) {
            const ssize_t length = ::recv(socket, datagram, sizeof(datagram), 0);
            if (length > static_cast<ssize_t>(DNS_HEADER_BYTES)) {
                // The identifier may change between tries; the question does not.
                server.record(
                    std::string(datagram + DNS_HEADER_BYTES, static_cast<std::size_t>(length) - DNS_HEADER_BYTES));
            }
        }
    }
}

// On the namespace's own thread: returns the reason the namespace could not
// be made, or runs the body.
std::string run_inside(const std::function<void(const SilentNameServer&)>& body)
{
    if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
        return system_error_text("unshare(CLONE_NEWNS | CLONE_NEWNET)");
    }
    TempDir dir;
    if (std::string why = bind_resolver_files(dir); !why.empty()) {
        return why;
    }
    if (std::string why = bring_loopback_up(); !why.empty()) {
        return why;
    }
    FileDescriptor socket(bind_name_server_port());
    int stop_pipe[2] = {-1, -1};
    if (::pipe2(stop_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error(system_error_text("pipe"));
    }
    FileDescriptor stop_read(stop_pipe[0]);
    FileDescriptor stop_write(stop_pipe[1]);
    SilentNameServer server;
    std::thread reader([&] { read_queries(socket.get(), stop_read.get(), server); });
    std::exception_ptr failure;
    try {
        body(server);
    } catch (...) {
        // Held back until the reader is joined: leaving the scope with a joinable std::thread
        // would call std::terminate.
        failure = std::current_exception();
    }
    // The value does not matter; one byte in the pipe makes stop_read readable and ends
    // read_queries.
    const char byte = 0;
    (void)!::write(stop_write.get(), &byte, 1);
    reader.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return {};
}

} // namespace

std::string with_hanging_resolver(const std::function<void(const SilentNameServer&)>& body)
{
    std::string why;
    std::exception_ptr failure;
    // A thread of its own: unsharing changes only the calling thread, and the
    // threads it starts (the resolver's among them) inherit its namespaces.
    std::thread inside([&] {
        try {
            why = run_inside(body);
        } catch (...) {
            // An exception that leaves a thread's function ends the process, so it is carried over
            // to the caller's thread.
            failure = std::current_exception();
        }
    });
    inside.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return why;
}

} // namespace bornelle::testing
