#include "app/online/curl_handle.h"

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

} // namespace bornelle::online
