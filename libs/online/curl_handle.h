#pragma once

// The libcurl easy handles of http_transfer, made the way every transfer of
// the program needs them; the one place where libcurl is set up.

#include <curl/curl.h>

#include <filesystem>
#include <memory>

namespace bornelle::online {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// A new handle, or null when libcurl cannot make one; libcurl is set up once
// per process before the first. The handle raises no signal, reads no .netrc,
// and neither a deadline nor its clean-up waits for a name lookup still under
// way: libcurl's resolver thread is left to end on its own, so a lookup that
// never gets an answer holds neither the caller nor the program's exit.
EasyHandle new_easy_handle();

// Makes the handle trust the authorities of `ca_file` only, through
// CURLOPT_CAINFO; the first failure's code, or CURLE_OK.
CURLcode trust_only(CURL* easy, const std::filesystem::path& ca_file);

} // namespace bornelle::online
