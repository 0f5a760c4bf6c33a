#pragma once

#include "platform/desktop.h"

#include <mutex>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace bornelle::testing {

// A desktop that opens nothing and records what it was asked. It answers as
// the real one does (a non-web address is refused) unless told to fail. For
// its life it is also what platform::desktop() returns, so code that takes
// the global desktop sees it as well as code given it by reference.
class RecordingDesktop final : public platform::Desktop {
public:
    enum class Kind { path, url };
    struct Request {
        Kind kind;
        std::string target; // the path as UTF-8, or the address
        friend bool operator==(const Request&, const Request&) = default;
        friend void PrintTo(const Request& r, std::ostream* os)
        {
            *os << (r.kind == Kind::url ? "url " : "path ") << r.target;
        }
    };
    // The one request a test expects: opening a web address.
    static std::vector<Request> only_url(std::string url) { return {Request{Kind::url, std::move(url)}}; }

    RecordingDesktop();
    ~RecordingDesktop() override;
    RecordingDesktop(const RecordingDesktop&) = delete;
    RecordingDesktop& operator=(const RecordingDesktop&) = delete;

    std::error_code open_path(const std::filesystem::path& path) override;
    std::error_code open_url(std::string_view url) override;

    // Every later request fails with `error` (an empty code: succeeds again).
    void fail_with(std::error_code error);

    std::vector<Request> requests() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::error_code m_failure;
    platform::Desktop* m_previous = nullptr;
};

} // namespace bornelle::testing
