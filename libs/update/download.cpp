#include "update/download.h"

#include "base/core/logging.h"
#include "base/models/errors.h"
#include "online/curl_handle.h"
#include "online/web_url.h"
#include "platform/ascii_case.h"
#include "platform/path_text.h"
#include "platform/web_address.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

namespace bornelle::update {

namespace {

namespace fs = std::filesystem;

// Don't change this User-Agent: it lets the file host tell the updater's
// downloads apart.
constexpr const char* USER_AGENT = "Bornelle-Updater/1.0";
constexpr long RECEIVE_BUFFER_BYTES = 1024 * 1024;

struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A failure of the transfer; its text becomes "{exc}" of the message.
struct Interrupted {
    std::string reason;
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The scheme of an address that may be downloaded: https anywhere, http
// only on a loopback address. Throws Interrupted otherwise.
std::string checked_scheme(const std::string& address)
{
    if (online::is_https_url(address)) {
        return "https";
    }
    if (platform::is_web_address(address) && online::is_loopback_url(address)) {
        return "http";
    }
    throw Interrupted{"adresse refusée (https requis) : " + address};
}

struct Transfer {
    CURL* easy = nullptr;
    std::ofstream* out = nullptr;
    std::size_t chunk_size = DOWNLOAD_CHUNK_SIZE;
    const DownloadProgress* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    std::int64_t content_length = -1; // of the answer being received
    std::int64_t received = 0;
    std::int64_t max_bytes = static_cast<std::int64_t>(MAX_DOWNLOAD_BYTES);
    std::optional<std::string> stop; // why the callbacks ended the transfer
    bool skipped_body = false;       // an answer other than 2xx was cut short
    std::string location;            // of the answer being received, as sent
    std::exception_ptr failure;      // thrown by the progress callback
};

bool is_success(long status)
{
    return status >= 200 && status <= 299;
}

bool is_redirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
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

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The address a redirect leads to, `location` read against the address
// asked for. Not libcurl's CURLINFO_REDIRECT_URL: libcurl works that out
// only for a transfer that ended well, and Schannel takes the server's
// closing of the connection after the answer for a failure to receive.
std::string redirect_target(const std::string& address, const std::string& location)
{
    // An address with a scheme is taken as sent, so that a refusal names it.
    const std::size_t colon = location.find(':');
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(location[0])) != 0 &&
        std::all_of(location.begin(), location.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
        })) {
        return location;
    }
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    char* text = nullptr;
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        throw Interrupted{"adresse de redirection illisible : " + location};
    }
    std::string target(text);
    curl_free(text);
    return target;
}

size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer->content_length = -1; // a new answer (after a 100 Continue)
        transfer->location.clear();
    }
    constexpr std::string_view LOCATION = "location:";
    if (platform::starts_with_ascii_nocase(line, LOCATION)) {
        transfer->location = trimmed(line.substr(LOCATION.size()));
    }
    constexpr std::string_view NAME = "content-length:";
    if (line.size() > NAME.size() && platform::starts_with_ascii_nocase(line, NAME)) {
        const std::string_view value = trimmed(line.substr(NAME.size()));
        // Digits only count; more than 18 of them is past any cap anyway.
        if (!value.empty() && std::all_of(value.begin(), value.end(), is_digit)) {
            transfer->content_length = value.size() <= 18 ? std::stoll(std::string(value)) : transfer->max_bytes + 1;
        } else {
            transfer->content_length = -1;
        }
    }
    return size * count;
}

size_t write_pieces(Transfer* transfer, char* data, size_t size, size_t count)
{
    const size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (!is_success(status)) {
        // The body of an error or a redirect is not wanted; the status decides.
        transfer->skipped_body = true;
        return 0;
    }
    if (transfer->content_length > transfer->max_bytes) {
        transfer->stop = "taille annoncée supérieure à " + std::to_string(transfer->max_bytes) + " octets";
        return 0;
    }
    std::string_view rest(data, bytes);
    while (!rest.empty()) {
        if (transfer->cancel != nullptr && transfer->cancel->load()) {
            transfer->stop = "téléchargement annulé";
            return 0;
        }
        const std::string_view piece = rest.substr(0, transfer->chunk_size);
        rest.remove_prefix(piece.size());
        const std::int64_t after = transfer->received + static_cast<std::int64_t>(piece.size());
        if (transfer->content_length >= 0 && after > transfer->content_length) {
            transfer->stop = "plus d'octets reçus que les " + std::to_string(transfer->content_length) + " annoncés";
            return 0;
        }
        if (after > transfer->max_bytes) {
            transfer->stop = "fichier de plus de " + std::to_string(transfer->max_bytes) + " octets";
            return 0;
        }
        transfer->out->write(piece.data(), static_cast<std::streamsize>(piece.size()));
        if (!*transfer->out) {
            transfer->stop = "écriture impossible dans le fichier partiel";
            return 0;
        }
        transfer->received = after;
        if (*transfer->progress) {
            (*transfer->progress)(transfer->received, transfer->content_length);
        }
    }
    return bytes;
}

// No exception may cross libcurl's C frames: it is kept and thrown again
// once the transfer has stopped.
size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    try {
        return write_pieces(transfer, data, size, count);
    } catch (...) {
        transfer->failure = std::current_exception();
        return 0;
    }
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->cancel != nullptr && transfer->cancel->load()) {
        transfer->stop = "téléchargement annulé";
        return 1;
    }
    return 0;
}

void set(CURLcode code)
{
    if (code != CURLE_OK) {
        throw Interrupted{curl_easy_strerror(code)};
    }
}

// One request; gives the next address when the answer is a redirect.
std::optional<std::string> fetch_once(const std::string& address, Transfer& transfer, std::chrono::seconds timeout,
                                      const DownloadOptions& options)
{
    const std::string scheme = checked_scheme(address);
    online::EasyHandle easy = online::new_easy_handle();
    if (!easy) {
        throw Interrupted{"initialisation de libcurl impossible"};
    }
    CURL* h = easy.get();
    transfer.easy = h;
    transfer.content_length = -1;
    transfer.skipped_body = false;
    transfer.location.clear();
    char error_buffer[CURL_ERROR_SIZE] = {};
    // The length is checked here rather than by libcurl, which would
    // silently drop the bytes past it; the server then ends the body by
    // closing the connection.
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Connection: close"));
    // 0 would mean libcurl's defaults: no stall limit at all.
    const long seconds = std::max<long>(1, static_cast<long>(timeout.count()));
    set(curl_easy_setopt(h, CURLOPT_URL, address.c_str()));
    set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, scheme.c_str()));
    // Redirects are followed here, one at a time, each checked like the first.
    set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(h, CURLOPT_USERAGENT, USER_AGENT));
    set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
    set(curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L));
    set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, seconds));
    set(curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, MIN_DOWNLOAD_BYTES_PER_SECOND));
    set(curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, seconds));
    // A large receive buffer means fewer reads; the pieces written and
    // reported are still cut to chunk_size.
    set(curl_easy_setopt(h, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_BYTES));
    set(curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,::1,localhost"));
    set(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer));
    set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header));
    set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer));
    set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body));
    set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer));
    set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress));
    set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer));
    set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
    if (!options.ca_file.empty()) {
        set(online::trust_only(h, options.ca_file));
    }

    const CURLcode code = curl_easy_perform(h);
    if (transfer.failure) {
        std::rethrow_exception(transfer.failure);
    }
    if (transfer.stop) {
        throw Interrupted{*transfer.stop};
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OPERATION_TIMEDOUT && status == 0) {
        // Still looking up the name, connecting or shaking hands.
        throw Interrupted{"pas de réponse du serveur en " + std::to_string(seconds) + " s"};
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        throw Interrupted{"moins de " + std::to_string(MIN_DOWNLOAD_BYTES_PER_SECOND) + " octets/s pendant " +
                          std::to_string(seconds) + " s"};
    }
    // Schannel takes the server's closing of the connection, once the whole
    // body is in, for a failure to receive.
    const bool whole_body = transfer.content_length >= 0 && transfer.received == transfer.content_length;
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.skipped_body) &&
        !(code == CURLE_RECV_ERROR && whole_body)) {
        throw Interrupted{error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code)};
    }
    if (is_redirect(status)) {
        if (transfer.location.empty()) {
            throw Interrupted{"HTTP " + std::to_string(status) + " sans adresse de redirection"};
        }
        const std::string next = redirect_target(address, transfer.location);
        if (checked_scheme(next) != scheme) {
            throw Interrupted{"redirection vers un autre protocole refusée : " + next};
        }
        return next;
    }
    if (!is_success(status)) {
        throw Interrupted{"HTTP " + std::to_string(status)};
    }
    if (transfer.content_length >= 0 && transfer.received != transfer.content_length) {
        throw Interrupted{std::to_string(transfer.received) + " octets reçus sur " +
                          std::to_string(transfer.content_length) + " annoncés"};
    }
    return std::nullopt;
}

[[noreturn]] void interrupted(const fs::path& part, const std::string& reason)
{
    std::error_code ignored;
    fs::remove(part, ignored);
    throw models::UpdateError("Téléchargement interrompu : " + reason);
}

} // namespace

fs::path download_to_file(const std::string& url, const fs::path& dest, std::chrono::seconds timeout,
                          const DownloadProgress& progress, std::size_t chunk_size, const std::atomic<bool>* cancel,
                          const DownloadOptions& options)
{
    fs::path part = dest;
    part += ".part";
    try {
        if (dest.has_parent_path()) {
            fs::create_directories(dest.parent_path());
        }
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw Interrupted{"impossible de créer " + platform::path_text(part)};
        }
        Transfer transfer;
        transfer.out = &out;
        transfer.chunk_size = std::max<std::size_t>(chunk_size, 1);
        transfer.progress = &progress;
        transfer.cancel = cancel;
        transfer.max_bytes = static_cast<std::int64_t>(std::min<std::uint64_t>(options.max_bytes, MAX_DOWNLOAD_BYTES));
        std::string address = url;
        for (int hop = 0;; ++hop) {
            std::optional<std::string> next = fetch_once(address, transfer, timeout, options);
            if (!next) {
                break;
            }
            if (hop == MAX_REDIRECTS) {
                throw Interrupted{"plus de " + std::to_string(MAX_REDIRECTS) + " redirections"};
            }
            address = *next;
        }
        out.close();
        if (!out) {
            throw Interrupted{"écriture impossible dans " + platform::path_text(part)};
        }
    } catch (const Interrupted& failure) {
        interrupted(part, failure.reason);
    } catch (const fs::filesystem_error& failure) {
        interrupted(part, failure.what());
    } catch (const std::bad_alloc&) {
        interrupted(part, "mémoire insuffisante");
    } catch (...) {
        // The caller's progress callback failed: its failure, and no partial file.
        std::error_code ignored;
        fs::remove(part, ignored);
        throw;
    }

    // One rename replaces an older file: a failure here leaves the old one whole.
    fs::rename(part, dest);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(dest, error);
    services::get_logger("update")->info("Setup téléchargé : {} ({} octets)", platform::path_text(dest), size);
    if (progress && !error) {
        progress(static_cast<std::int64_t>(size), static_cast<std::int64_t>(size));
    }
    return dest;
}

} // namespace bornelle::update
