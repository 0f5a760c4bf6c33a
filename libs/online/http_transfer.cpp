#include "online/http_transfer.h"

#include "online/curl_handle.h"

#include <memory>
#include <optional>

namespace bornelle::online {

namespace {

// How often a waiting transfer looks at its cancel flag.
constexpr int CANCEL_POLL_MS = 50;

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct TransferState {
    CURL* easy = nullptr;
    const BodySink* sink = nullptr;
    std::size_t max_body = 0;
    std::size_t received = 0;
    std::optional<long> bad_status;
    bool too_large = false;
    bool sink_refused = false;
};

bool is_success(long status)
{
    return status >= 200 && status <= 299;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<TransferState*>(user);
    const size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) {
        // An error page is not read: the status alone decides.
        state->bad_status = status;
        return 0;
    }
    if (bytes > state->max_body - state->received) {
        state->too_large = true;
        return 0;
    }
    state->received += bytes;
    if (!(*state->sink)(std::string_view(data, bytes))) {
        state->sink_refused = true;
        return 0;
    }
    return bytes;
}

void set_or_throw(CURLcode code)
{
    if (code != CURLE_OK) {
        throw TransferError(TransferError::Kind::network,
                            std::string("configuration de la requête refusée : ") + curl_easy_strerror(code));
    }
}

std::string status_text(long status)
{
    return "statut HTTP " + std::to_string(status);
}

} // namespace

long perform_transfer(const HttpRequest& request, const TransferOptions& options, const BodySink& sink)
{
    EasyHandle easy = new_easy_handle();
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        throw TransferError(TransferError::Kind::network, "initialisation de libcurl impossible");
    }
    CURL* h = easy.get();
    TransferState state;
    state.easy = h;
    state.sink = &sink;
    state.max_body = options.max_body_bytes;

    char error_buffer[CURL_ERROR_SIZE] = {};
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const std::string& header : request.headers) {
        curl_slist* grown = curl_slist_append(headers.get(), header.c_str());
        if (grown == nullptr) {
            throw TransferError(TransferError::Kind::network, "mémoire insuffisante pour les en-têtes");
        }
        (void)headers.release();
        headers.reset(grown);
    }

    const long deadline_ms = static_cast<long>(options.deadline.count());
    set_or_throw(curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()));
    set_or_throw(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
    set_or_throw(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set_or_throw(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
    set_or_throw(curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, deadline_ms));
    set_or_throw(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, deadline_ms));
    set_or_throw(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer));
    set_or_throw(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body));
    set_or_throw(curl_easy_setopt(h, CURLOPT_WRITEDATA, &state));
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
        set_or_throw(curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data()));
    } else if (request.method != "GET") {
        throw TransferError(TransferError::Kind::network, "méthode HTTP non prise en charge : " + request.method);
    }

    // The multi interface lets the wait be cut into short slices, so that a
    // cancel is seen quickly whatever the server does.
    if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) {
        throw TransferError(TransferError::Kind::network, "initialisation de libcurl impossible");
    }
    std::optional<CURLcode> result;
    bool cancelled = false;
    for (;;) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi.get(), &running);
        if (mc != CURLM_OK) {
            curl_multi_remove_handle(multi.get(), h);
            throw TransferError(TransferError::Kind::network, curl_multi_strerror(mc));
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
                result = message->data.result;
            }
        }
        if (result || running == 0) {
            break;
        }
        if (options.cancel != nullptr && options.cancel->load()) {
            cancelled = true;
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, CANCEL_POLL_MS, nullptr);
    }
    curl_multi_remove_handle(multi.get(), h);

    if (cancelled) {
        throw TransferError(TransferError::Kind::cancelled, "requête interrompue");
    }
    if (state.bad_status) {
        throw TransferError(TransferError::Kind::status, status_text(*state.bad_status));
    }
    if (state.too_large) {
        throw TransferError(TransferError::Kind::too_large,
                            "réponse trop longue (plus de " + std::to_string(options.max_body_bytes) + " octets)");
    }
    if (state.sink_refused) {
        throw TransferError(TransferError::Kind::refused_by_sink, "réception interrompue");
    }
    const CURLcode code = result.value_or(CURLE_OK);
    if (code == CURLE_OPERATION_TIMEDOUT) {
        throw TransferError(TransferError::Kind::deadline,
                            "délai dépassé (" + std::to_string(options.deadline.count()) + " ms)");
    }
    if (code != CURLE_OK) {
        std::string detail = error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code);
        throw TransferError(TransferError::Kind::network, detail);
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) {
        // No body at all (a bare 302, a 204 would pass above).
        throw TransferError(TransferError::Kind::status, status_text(status));
    }
    return status;
}

std::string fetch_body(const HttpRequest& request, const TransferOptions& options)
{
    std::string body;
    // Reserved whole: growing by doubling would hold the old and the new
    // buffer at once near the cap. Untouched pages cost no memory.
    body.reserve(options.max_body_bytes);
    perform_transfer(request, options, [&body](std::string_view piece) {
        body.append(piece);
        return true;
    });
    return body;
}

} // namespace bornelle::online
