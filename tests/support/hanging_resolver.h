#pragma once

// Name lookups that never get an answer, for the tests of deadlines and
// cancels: a thread of its own in a private mount and network namespace,
// where /etc/resolv.conf names a name server on the namespace's loopback
// that reads every query and answers none. The system's resolver then waits
// RESOLVER_TRY for each of its two tries. Making the namespaces needs root.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace bornelle::testing {

// A host name that only the silent name server is asked about.
inline constexpr const char* HANGING_HOST = "service.bornelle.test";
// How long the resolver waits for each of its tries.
inline constexpr std::chrono::seconds RESOLVER_TRY{5};

class SilentNameServer {
public:
    // True once a question came a second time: the resolver stopped waiting
    // for its first try and asked again.
    bool asked_again() const;
    // Waits for the first query; false when none came within `limit`.
    bool wait_for_query(std::chrono::milliseconds limit) const;

    // Called by the reading thread with the question part of a query.
    void record(std::string question);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::set<std::string> m_questions;
    std::size_t m_queries = 0;
    bool m_asked_again = false;
};

// Runs `body` on a new thread inside such a namespace and waits for it. An
// exception of `body` is thrown again here. Returns empty, or why the
// namespace could not be made (the caller skips its test then).
std::string with_hanging_resolver(const std::function<void(const SilentNameServer&)>& body);

} // namespace bornelle::testing
