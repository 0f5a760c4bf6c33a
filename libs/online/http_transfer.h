#pragma once

// One bounded HTTP transfer with libcurl, shared by the online client and the
// installer download: a deadline for the whole transfer, http and https only,
// no redirects, a cap on the body checked as the bytes arrive, and a cancel
// flag that ends the transfer within a few tens of milliseconds.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bornelle::online {

// What the online service may answer at most.
inline constexpr std::size_t MAX_ANSWER_BYTES = 1024 * 1024;

struct TransferOptions {
    // Bounds the whole transfer, name resolution and connection included.
    std::chrono::milliseconds deadline{8000};
    // Body bytes beyond this make the transfer fail.
    std::size_t max_body_bytes = MAX_ANSWER_BYTES;
    // Certificate authorities to trust instead of the system's (tests).
    std::filesystem::path ca_file;
    // When set to true from another thread, the transfer stops.
    const std::atomic<bool>* cancel = nullptr;
    std::string user_agent;
};

struct HttpRequest {
    std::string method = "GET"; // GET or POST
    std::string url;
    std::vector<std::string> headers; // "Name: value"
    std::string body;                 // sent with POST
};

// Why a transfer failed; what() is a short French description for the log.
class TransferError : public std::runtime_error {
public:
    enum class Kind { network, deadline, cancelled, too_large, status, refused_by_sink };
    TransferError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Receives the body piece by piece as it arrives (only for a 2xx answer);
// returning false stops the transfer with Kind::refused_by_sink.
using BodySink = std::function<bool(std::string_view)>;

// Runs the request. A status outside 200..299 (3xx included: redirects are
// never followed) throws Kind::status before any body reaches the sink.
// Returns the status code.
long perform_transfer(const HttpRequest& request, const TransferOptions& options, const BodySink& sink);

// The whole body of a successful answer, at most options.max_body_bytes.
std::string fetch_body(const HttpRequest& request, const TransferOptions& options);

} // namespace bornelle::online
