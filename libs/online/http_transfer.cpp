/*
 * Sends one HTTP request at a time through libcurl and turns its outcome into a status code or a
 * TransferError. fetch_body and fetch_to_file only supply a sink; perform_transfer loops over
 * redirects and calls request_once for each address. Inside a request the callbacks and
 * request_once share one Exchange: a callback that wants to stop leaves its reason there and
 * returns a short count, which makes libcurl end the transfer. request_once then reads that reason
 * before libcurl's own code, which would only say that writing failed. Handles and Exchange are
 * made anew for each hop, so nothing from a redirect's answer reaches the next request.
 */
#include "online/http_transfer.h"

#include "online/curl_handle.h"
#include "online/transfer_address.h"
#include "platform/ascii_case.h"
#include "platform/path_text.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <limits>
#include <memory>

namespace bornelle::online {

namespace {

// How often a waiting transfer looks at its cancel flag.
constexpr int CANCEL_POLL_MS = 50;

using Kind = TransferError::Kind;

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
// Frees the whole chain from its head. libcurl keeps only the pointer given to CURLOPT_HTTPHEADER,
// so the list has to live until the transfer is over.
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks of one request see and decide.
struct Exchange {
    CURL* easy = nullptr;
    const TransferOptions* options = nullptr;
    const BodySink* sink = nullptr;
    // From body_cap, which stays below the largest int64 so that max_body + 1 can still be
    // computed.
    std::int64_t max_body = 0;
    std::int64_t content_length = -1; // exact_length: of the answer being received
    std::string location;             // of the answer being received, as sent
    // Counts only bytes the sink has accepted; a piece that is refused or makes the sink throw is
    // not in it.
    std::int64_t received = 0;
    bool skipped_body = false;         // an answer other than 2xx was cut short
    std::optional<TransferError> stop; // why the callbacks ended the transfer
    std::exception_ptr failure;        // thrown by the sink or the progress call
};

bool is_success(long status)
{
    return status >= 200 && status <= 299;
}

// Only the statuses that send the client to a Location. 300 and 304 are left out, so they end as
// Kind::status even when redirects are followed.
bool is_redirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A null flag means the transfer cannot be cancelled.
bool cancelled(const TransferOptions& options)
{
    return options.cancel != nullptr && options.cancel->load();
}

TransferError cancel_error()
{
    return TransferError(Kind::cancelled, "requête interrompue");
}

// A header's value without the blanks around it and the line's end.
std::string_view trimmed(std::string_view value)
{
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    while (!value.empty() &&
           (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    return value;
}

// libcurl calls this once per header line, and the data has no terminating zero, hence the view
// with an explicit length. It is installed only for exact_length or followed redirects; otherwise
// content_length stays -1 and location stays empty.
size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        exchange->content_length = -1; // a new answer (after a 100 Continue)
        exchange->location.clear();
    }
    constexpr std::string_view LOCATION = "location:";
    if (platform::starts_with_ascii_nocase(line, LOCATION)) {
        exchange->location = trimmed(line.substr(LOCATION.size()));
    }
    constexpr std::string_view LENGTH = "content-length:";
    if (exchange->options->exact_length && line.size() > LENGTH.size() &&
        platform::starts_with_ascii_nocase(line, LENGTH)) {
        const std::string_view value = trimmed(line.substr(LENGTH.size()));
        // Digits only count; more than 18 of them is past any cap anyway.
        if (!value.empty() && std::all_of(value.begin(), value.end(), is_digit)) {
            // Eighteen digits fit an int64, so stoll cannot overflow. A longer number, say 20
            // digits, becomes max_body + 1, which take_pieces refuses with Kind::length.
            exchange->content_length = value.size() <= 18 ? std::stoll(std::string(value)) : exchange->max_body + 1;
        } else {
            // A value such as "12, 12" or "-5" counts as no announced length, which turns the
            // length checks off for this answer.
            exchange->content_length = -1;
        }
    }
    return size * count;
}

// Hands one libcurl chunk to the sink in pieces, with every check made before the sink sees the
// piece. Returning fewer bytes than were given makes libcurl stop with CURLE_WRITE_ERROR; the
// reason is in stop or skipped_body.
size_t take_pieces(Exchange* exchange, char* data, size_t bytes)
{
    long status = 0;
    curl_easy_getinfo(exchange->easy, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) {
        // The body of an error or a redirect is not wanted; the status decides.
        exchange->skipped_body = true;
        return 0;
    }
    const TransferOptions& options = *exchange->options;
    // Runs before the first piece, so an answer announced as too long leaves the sink untouched.
    // Without exact_length the length is -1 and this never applies.
    if (exchange->content_length > exchange->max_body) {
        exchange->stop = TransferError(Kind::length, "taille annoncée supérieure à " +
                                                         std::to_string(exchange->max_body) + " octets");
        return 0;
    }
    // With piece_bytes 16384, a chunk of 40000 bytes reaches the sink as 16384, 16384 and 7232.
    // For 0 the whole chunk is one piece, so the loop still advances.
    const std::size_t piece_bytes = options.piece_bytes == 0 ? bytes : options.piece_bytes;
    std::string_view rest(data, bytes);
    while (!rest.empty()) {
        if (cancelled(options)) {
            exchange->stop = cancel_error();
            return 0;
        }
        const std::string_view piece = rest.substr(0, piece_bytes);
        rest.remove_prefix(piece.size());
        const std::int64_t after = exchange->received + static_cast<std::int64_t>(piece.size());
        // The whole piece is refused, even the part that would fit: with 10 bytes announced and 8
        // received, a piece of 3 gives 11 and none of it reaches the sink.
        if (exchange->content_length >= 0 && after > exchange->content_length) {
            exchange->stop = TransferError(Kind::length, "plus d'octets reçus que les " +
                                                             std::to_string(exchange->content_length) + " annoncés");
            return 0;
        }
        // This is the cap for bodies without a known length; a known one has already been compared
        // with max_body above.
        if (after > exchange->max_body) {
            exchange->stop = TransferError(Kind::too_large, "réponse trop longue (plus de " +
                                                                std::to_string(exchange->max_body) + " octets)");
            return 0;
        }
        if (!(*exchange->sink)(piece)) {
            exchange->stop = TransferError(Kind::refused_by_sink, "réception interrompue");
            return 0;
        }
        exchange->received = after;
        if (options.progress) {
            options.progress(exchange->received, exchange->content_length);
        }
    }
    return bytes;
}

// No exception may cross libcurl's C frames: it is kept and thrown again
// once the transfer has stopped.
size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    try {
        return take_pieces(exchange, data, size * count);
    } catch (...) {
        // request_once throws it again after the handle has left the multi handle. The 0 returned
        // here is what makes libcurl stop.
        exchange->failure = std::current_exception();
        return 0;
    }
}

void set_or_throw(CURLcode code)
{
    if (code != CURLE_OK) {
        throw TransferError(Kind::setup,
                            std::string("configuration de la requête refusée : ") + curl_easy_strerror(code), 0,
                            curl_easy_strerror(code));
    }
}

// The stall rule's stretch; 0 would mean libcurl's defaults, no stall limit at all.
long stall_seconds(const StallRule& stall)
{
    return std::max<long>(1, static_cast<long>(stall.time.count()));
}

// Sets one of two exclusive rules. Under the stall rule there is no total limit, so a long body
// that keeps up its speed may take as long as it needs.
void set_time_rule(CURL* h, const TransferOptions& options)
{
    if (options.stall) {
        const long seconds = stall_seconds(*options.stall);
        set_or_throw(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, seconds));
        set_or_throw(curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.stall->min_bytes_per_second));
        set_or_throw(curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds));
        return;
    }
    const long deadline_ms = static_cast<long>(options.deadline.count());
    set_or_throw(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, deadline_ms));
    set_or_throw(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, deadline_ms));
}

// libcurl gives the same CURLE_OPERATION_TIMEDOUT for a passed deadline, a slow connection and a
// low speed. The options and the status tell them apart: status 0 means no status line has arrived
// yet.
TransferError timed_out(const TransferOptions& options, long status)
{
    if (!options.stall) {
        return TransferError(Kind::deadline, "délai dépassé (" + std::to_string(options.deadline.count()) + " ms)");
    }
    const long seconds = stall_seconds(*options.stall);
    if (status == 0) {
        // Still looking up the name, connecting or shaking hands.
        return TransferError(Kind::no_answer, "pas de réponse du serveur en " + std::to_string(seconds) + " s");
    }
    return TransferError(Kind::stalled, "moins de " + std::to_string(options.stall->min_bytes_per_second) +
                                            " octets/s pendant " + std::to_string(seconds) + " s");
}

std::string status_text(long status)
{
    return "statut HTTP " + std::to_string(status);
}

// The body cap as a count of received bytes.
std::int64_t body_cap(const TransferOptions& options)
{
    // One below the int64 maximum, so that on_header can form max_body + 1 without overflow. A
    // max_body_bytes of the largest uint64 is cut to 9223372036854775806.
    constexpr auto LARGEST = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - 1);
    return static_cast<std::int64_t>(std::min(options.max_body_bytes, LARGEST));
}

struct Answer {
    long status = 0;
    // Empty for a final 2xx answer, which ends the loop of perform_transfer.
    std::optional<std::string> redirect; // where a followed redirect leads
};

// One request to `address`, the request's own or a redirect's.
Answer request_once(const HttpRequest& request, const std::string& address, const TransferOptions& options,
                    const BodySink& sink)
{
    const std::string protocols = allowed_protocols(options.addresses, address);
    EasyHandle easy = new_easy_handle();
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        throw TransferError(Kind::setup, "initialisation de libcurl impossible");
    }
    CURL* h = easy.get();
    // libcurl holds a bare pointer to this local. That works because the callbacks run only inside
    // curl_multi_perform, on this thread, before this function returns.
    Exchange exchange;
    exchange.easy = h;
    exchange.options = &options;
    exchange.sink = &sink;
    exchange.max_body = body_cap(options);

    char error_buffer[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, ListDeleter> headers;
    // A copy for each hop, since the request is const and the added header must not pile up over
    // redirects.
    std::vector<std::string> lines = request.headers;
    if (options.exact_length) {
        // The server then ends a body without a length by closing.
        lines.emplace_back("Connection: close");
    }
    for (const std::string& header : lines) {
        // The text is copied into the list. On failure the old list is unchanged and still owned
        // by headers, so the throw below frees it.
        curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
        if (grown == nullptr) {
            throw TransferError(Kind::setup, "mémoire insuffisante pour les en-têtes");
        }
        (void)headers.release();
        // The old list is part of the grown one, so ownership is released first; otherwise this
        // reset would free the list it has just been given.
        headers.reset(grown);
    }

    set_or_throw(curl_easy_setopt(h, CURLOPT_URL, address.c_str()));
    set_or_throw(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols.c_str()));
    set_or_throw(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols.c_str()));
    // Redirects, when they are followed, are followed here one at a time.
    set_or_throw(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
    set_time_rule(h, options);
    set_or_throw(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer));
    set_or_throw(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body));
    set_or_throw(curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange));
    if (options.exact_length || options.max_redirects > 0) {
        set_or_throw(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header));
        set_or_throw(curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange));
    }
    if (options.exact_length) {
        // libcurl then reads until the connection closes, and the counts in take_pieces and at the
        // end of this function replace its own length check. This relies on the "Connection:
        // close" header added above: on a connection kept open, the wait would last until a time
        // rule ended it.
        set_or_throw(curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L));
    }
    if (options.receive_buffer_bytes > 0) {
        // Fewer reads; the pieces the sink gets are still cut to piece_bytes.
        set_or_throw(curl_easy_setopt(h, CURLOPT_BUFFERSIZE, options.receive_buffer_bytes));
    }
    if (options.direct_to_loopback) {
        // Takes the place of the environment's no_proxy list for this transfer; other hosts still
        // use the environment's proxy.
        set_or_throw(curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,::1,localhost"));
    }
    if (!options.user_agent.empty()) {
        set_or_throw(curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str()));
    }
    if (headers) {
        set_or_throw(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
    }
    if (!options.ca_file.empty()) {
        set_or_throw(trust_only(h, options.ca_file));
    }
    if (request.method == "POST") {
        set_or_throw(curl_easy_setopt(h, CURLOPT_POST, 1L));
        set_or_throw(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
        // libcurl does not copy this body, so the request must outlive the transfer. The explicit
        // size set before it lets the body hold zero bytes or be empty.
        set_or_throw(curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data()));
    } else if (request.method != "GET") {
        throw TransferError(Kind::setup, "méthode HTTP non prise en charge : " + request.method);
    }

    // The multi interface lets the wait be cut into short slices, so that a
    // cancel is seen quickly whatever the server does.
    if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) {
        throw TransferError(Kind::setup, "initialisation de libcurl impossible");
    }
    std::optional<CURLcode> result;
    bool was_cancelled = false;
    for (;;) {
        int running = 0;
        // The callbacks, and so the sink and the progress call, run in here on the caller's
        // thread. A slow sink therefore delays the cancel check below.
        CURLMcode mc = curl_multi_perform(multi.get(), &running);
        if (mc != CURLM_OK) {
            curl_multi_remove_handle(multi.get(), h);
            throw TransferError(Kind::network, curl_multi_strerror(mc));
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
                result = message->data.result;
            }
        }
        // Looked at before the cancel flag, so a transfer that finished in this round is not
        // reported as cancelled.
        if (result || running == 0) {
            break;
        }
        if (cancelled(options)) {
            was_cancelled = true;
            break;
        }
        // Returns early when the socket has something to do, so the 50 ms only bound how long a
        // cancel goes unseen while the server is silent.
        curl_multi_poll(multi.get(), nullptr, 0, CANCEL_POLL_MS, nullptr);
    }
    // The easy handle has to leave the multi handle before either is cleaned up. On a cancel this
    // is also what ends the running transfer.
    curl_multi_remove_handle(multi.get(), h);

    if (was_cancelled) {
        throw cancel_error();
    }
    // The callbacks' own reasons come first: after any of them libcurl reports just
    // CURLE_WRITE_ERROR, which would hide a full disk or a wrong length behind Kind::network.
    if (exchange.failure) {
        std::rethrow_exception(exchange.failure);
    }
    if (exchange.stop) {
        throw *exchange.stop;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    const CURLcode code = result.value_or(CURLE_OK);
    if (code == CURLE_OPERATION_TIMEDOUT) {
        throw timed_out(options, status);
    }
    // Schannel takes the server's closing of the connection, once the whole
    // body is in, for a failure to receive.
    const bool whole_body = exchange.content_length >= 0 && exchange.received == exchange.content_length;
    // Two failures are let through. A 404 with a page makes take_pieces return 0, so libcurl
    // reports a write error, yet the status below is the real answer. A receive error after the
    // last announced byte loses nothing.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && exchange.skipped_body) &&
        !(code == CURLE_RECV_ERROR && whole_body)) {
        // The buffer starts zeroed, so an empty one means libcurl wrote no details and its general
        // text for the code is used.
        std::string detail = error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code);
        throw TransferError(Kind::network, detail);
    }
    // Comes before the success test, which would turn a redirect into Kind::status. With
    // max_redirects 0 that is what happens to a 302.
    if (options.max_redirects > 0 && is_redirect(status)) {
        if (exchange.location.empty()) {
            throw TransferError(Kind::refused_redirect,
                                "HTTP " + std::to_string(status) + " sans adresse de redirection");
        }
        // Both the address being left and the Location as sent are passed, because the rule may
        // compare the new scheme with the old one.
        return Answer{status, redirect_target(options.addresses, address, exchange.location)};
    }
    if (!is_success(status)) {
        // The body was not read (or there was none: a bare 302).
        throw TransferError(Kind::status, status_text(status), status);
    }
    // Catches a body that ended early, such as 900 bytes of 1000, and an empty one that
    // take_pieces never saw. Without an announced length there is nothing to compare.
    if (exchange.content_length >= 0 && exchange.received != exchange.content_length) {
        throw TransferError(Kind::length, std::to_string(exchange.received) + " octets reçus sur " +
                                              std::to_string(exchange.content_length) + " annoncés");
    }
    return Answer{status, std::nullopt};
}

} // namespace

// Each hop is a full request with its own time rule: a deadline of 8000 ms and two redirects can
// take up to 24 s.
long perform_transfer(const HttpRequest& request, const TransferOptions& options, const BodySink& sink)
{
    std::string address = request.url;
    for (int hop = 0;; ++hop) {
        Answer answer = request_once(request, address, options, sink);
        if (!answer.redirect) {
            return answer.status;
        }
        // hop is the number of redirects already followed. With max_redirects 2, hops 0 and 1 may
        // redirect and a redirect at hop 2 throws, so at most three requests are sent.
        if (hop == options.max_redirects) {
            throw TransferError(Kind::refused_redirect,
                                "plus de " + std::to_string(options.max_redirects) + " redirections");
        }
        address = std::move(*answer.redirect);
    }
}

std::string fetch_body(const HttpRequest& request, const TransferOptions& options)
{
    std::string body;
    // Reserved whole: growing by doubling would hold the old and the new
    // buffer at once near the cap. Untouched pages cost no memory.
    body.reserve(static_cast<std::size_t>(body_cap(options)));
    // take_pieces refuses anything past the cap reserved above, so these appends do not
    // reallocate.
    perform_transfer(request, options, [&body](std::string_view piece) {
        body.append(piece);
        return true;
    });
    return body;
}

void fetch_to_file(const HttpRequest& request, const TransferOptions& options, const std::filesystem::path& file)
{
    // Opened before the request is sent, so an existing file is emptied even if the transfer then
    // fails at once.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        throw TransferError(Kind::file, "impossible de créer " + platform::path_text(file));
    }
    perform_transfer(request, options, [&out](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (!out) {
            // Thrown from inside libcurl's callback; on_body keeps it and request_once throws it
            // again, so the caller sees Kind::file.
            throw TransferError(Kind::file, "écriture impossible dans le fichier partiel");
        }
        return true;
    });
    // Closing flushes what the stream still buffers. A full disk may show only here, so the stream
    // is tested again afterwards.
    out.close();
    if (!out) {
        throw TransferError(Kind::file, "écriture impossible dans " + platform::path_text(file));
    }
}

} // namespace bornelle::online
