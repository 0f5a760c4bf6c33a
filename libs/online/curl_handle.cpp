#include "online/curl_handle.h"

#include "platform/narrow_path.h"

#include <mutex>

namespace bornelle::online {

EasyHandle new_easy_handle()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    EasyHandle easy(curl_easy_init());
    if (!easy) {
        return easy;
    }
    CURL* h = easy.get();
    // Without QUICK_EXIT the clean-up of a transfer joins the resolver
    // thread, which may sit in getaddrinfo for the system's whole resolver
    // time-out (tens of seconds) after the deadline or a cancel.
    if (curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED)) != CURLE_OK) {
        easy.reset();
    }
    return easy;
}

CURLcode trust_only(CURL* easy, const std::filesystem::path& ca_file)
{
    // libcurl opens the file with the system's narrow calls (Schannel's
    // CreateFileA on Windows): a user folder named beyond the ANSI code page
    // is named by its short form.
    const std::string ca = platform::narrow_api_path(ca_file);
    if (ca.empty()) {
        return CURLE_READ_ERROR;
    }
    if (const CURLcode set = curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str()); set != CURLE_OK) {
        return set;
    }
    // Only a TLS backend that reads folders of authorities has one to
    // clear; Schannel has none and refuses the option.
    const CURLcode cleared = curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    return cleared == CURLE_NOT_BUILT_IN ? CURLE_OK : cleared;
}

} // namespace bornelle::online
