/*
 * Takes the place of the global desktop from construction to destruction, logging each request and
 * answering with a settable failure code, all under one mutex.
 */
#include "tests/support/recording_desktop.h"

#include "platform/path_text.h"
#include "platform/web_address.h"

namespace bornelle::testing {

// Nested instances must go in reverse order of creation, since each one puts back the desktop it
// replaced.
RecordingDesktop::RecordingDesktop() : m_previous(platform::set_desktop(this)) {}

RecordingDesktop::~RecordingDesktop()
{
    platform::set_desktop(m_previous);
}

std::error_code RecordingDesktop::open_path(const std::filesystem::path& path)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back({Kind::path, platform::path_text(path)});
    return m_failure;
}

std::error_code RecordingDesktop::open_url(std::string_view url)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back({Kind::url, std::string(url)});
    // A set failure outranks the address check; refused addresses are already logged by then.
    if (m_failure) {
        return m_failure;
    }
    return platform::is_web_address(url) ? std::error_code{} : std::make_error_code(std::errc::invalid_argument);
}

void RecordingDesktop::fail_with(std::error_code error)
{
    std::lock_guard lock(m_mutex);
    m_failure = error;
}

std::vector<RecordingDesktop::Request> RecordingDesktop::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

} // namespace bornelle::testing
