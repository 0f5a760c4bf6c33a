#pragma once

// One bounded HTTP transfer with libcurl, for the online client and the
// installer download alike. Every transfer takes http and https only, lets
// libcurl follow no redirect, caps the body as the bytes arrive and ends
// within a few tens of milliseconds of a cancel. The options add what the
// download needs: a stall rule instead of one deadline, redirects followed
// one by one and each checked, the body held to its announced length, cut
// into pieces with a progress call after each, and written to a file as it
// arrives.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bornelle::online {

// What the online service may answer at most.
inline constexpr std::size_t MAX_ANSWER_BYTES = 1024 * 1024;

// Which addresses a transfer may reach, the first one and each redirect's.
enum class AddressRule {
    // http and https; the caller has checked the address.
    web,
    // https anywhere, http only on a loopback address; a redirect must keep
    // the scheme of the address it leaves.
    https_or_loopback_http,
};

// A time rule for transfers whose length is not known beforehand: the
// server must answer within `time`, then a transfer slower than
// `min_bytes_per_second` over a whole stretch of `time` has stalled.
struct StallRule {
    std::chrono::seconds time{0}; // below 1 s counts as 1 s
    long min_bytes_per_second = 0;
};

// Called after each piece the sink took, with (body bytes so far, the
// announced length or -1).
using TransferProgress = std::function<void(std::int64_t, std::int64_t)>;

struct TransferOptions {
    // Bounds each request, name resolution and connection included; not
    // used when `stall` is set.
    std::chrono::milliseconds deadline{8000};
    std::optional<StallRule> stall;
    // Body bytes beyond this make the transfer fail.
    std::uint64_t max_body_bytes = MAX_ANSWER_BYTES;
    // The body must be as long as its Content-Length says, checked here
    // rather than by libcurl (which would silently drop the bytes past it);
    // the request asks the server to close the connection after the answer,
    // which then ends a body that has no length. A length above
    // max_body_bytes fails before any byte reaches the sink.
    bool exact_length = false;
    // The sink gets pieces of at most this many bytes (0: as they come); a
    // cancel is looked at before each.
    std::size_t piece_bytes = 0;
    // libcurl's receive buffer (0: its default).
    long receive_buffer_bytes = 0;
    // Redirects followed, each a new request checked like the first; 0:
    // a redirect is a status like any other.
    int max_redirects = 0;
    AddressRule addresses = AddressRule::web;
    // Loopback addresses are reached without the proxy of the environment.
    bool direct_to_loopback = false;
    TransferProgress progress;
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
    enum class Kind {
        setup,            // libcurl could not be set up or refused an option
        network,          // name lookup, connection, TLS, reception
        deadline,         // options.deadline passed
        no_answer,        // stall rule: nothing from the server in time
        stalled,          // stall rule: too slow for a whole stretch
        cancelled,        // options.cancel set
        too_large,        // more than options.max_body_bytes received
        length,           // exact_length: the body disagrees with its length, or it is past the cap
        refused_address,  // an address the rule refuses
        refused_redirect, // a redirect that may not be followed
        status,           // an answer outside 200..299
        refused_by_sink,  // the sink returned false
        file,             // the file of fetch_to_file
    };
    TransferError(Kind kind, const std::string& message, long status = 0, std::string cause = {})
        : std::runtime_error(message), m_kind(kind), m_status(status), m_cause(std::move(cause))
    {
    }
    Kind kind() const { return m_kind; }
    // The HTTP status of Kind::status.
    long status() const { return m_status; }
    // libcurl's own words when it refused an option (Kind::setup).
    const std::string& cause() const { return m_cause; }

private:
    Kind m_kind;
    long m_status;
    std::string m_cause;
};

// Receives the body piece by piece as it arrives (only for a 2xx answer);
// returning false stops the transfer with Kind::refused_by_sink. What the
// sink or the progress call throws stops the transfer and is thrown again
// once libcurl has let go.
using BodySink = std::function<bool(std::string_view)>;

// Runs the request. A status outside 200..299 throws Kind::status before any
// body reaches the sink, and so does a 3xx unless redirects are followed.
// Returns the status code.
long perform_transfer(const HttpRequest& request, const TransferOptions& options, const BodySink& sink);

// The whole body of a successful answer, at most options.max_body_bytes.
std::string fetch_body(const HttpRequest& request, const TransferOptions& options);

// Writes the body to `file` (made anew) as it arrives, and closes it. A file
// that cannot be made or written throws Kind::file; what the transfer wrote
// before a failure is left for the caller to remove.
void fetch_to_file(const HttpRequest& request, const TransferOptions& options, const std::filesystem::path& file);

} // namespace bornelle::online
