/*
 * Counts the queries of the silent name server and notices a repeated one, with a mutex over the
 * state that the reading thread writes and the test reads.
 */
#include "tests/support/hanging_resolver.h"

namespace bornelle::testing {

bool SilentNameServer::asked_again() const
{
    std::lock_guard lock(m_mutex);
    return m_asked_again;
}

bool SilentNameServer::wait_for_query(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked before any waiting, so a query recorded earlier counts.
    return m_changed.wait_for(lock, limit, [this] { return m_queries > 0; });
}

void SilentNameServer::record(std::string question)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_queries;
        // second is false when the set already held the question.
        if (!m_questions.insert(std::move(question)).second) {
            m_asked_again = true;
        }
    }
    m_changed.notify_all();
}

} // namespace bornelle::testing
