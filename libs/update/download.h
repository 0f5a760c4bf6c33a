#pragma once

#include "online/http_transfer.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace bornelle::update {

inline constexpr std::size_t DOWNLOAD_CHUNK_SIZE = 262144;
// No installer comes near this; a body that goes on past it is refused.
inline constexpr std::uint64_t MAX_DOWNLOAD_BYTES = std::uint64_t{1} << 30;
inline constexpr int MAX_REDIRECTS = 5;
// A transfer slower than this for the whole time-out counts as stalled.
inline constexpr long MIN_DOWNLOAD_BYTES_PER_SECOND = 1024;

// Called with (bytes received so far, total bytes or -1).
using DownloadProgress = online::TransferProgress;

struct DownloadOptions {
    // Certificate authorities to trust instead of the system's (tests).
    std::filesystem::path ca_file;
    // A smaller cap than the constant, for tests of an endless body.
    std::uint64_t max_bytes = MAX_DOWNLOAD_BYTES;
};

// Downloads `url` into `dest` through the online layer's transfer, and
// gives `dest` once the file is complete.
// Only https addresses are taken (http only on a loopback address), with at
// most 5 redirects, each to https again. `timeout` bounds the connection and
// every stretch of time in which less than 1 KiB/s arrives. The body goes
// to `dest` + ".part" in pieces of at most `chunk_size` bytes and must
// match its Content-Length when one is given; more than 1 GiB, a set
// `cancel` flag (looked at between pieces and while the transfer waits) or
// any transfer or file failure
// throws UpdateError "Téléchargement interrompu : …" and removes the
// partial file. The partial file then replaces `dest` in one rename; a
// failure of that rename throws the system's file error.
std::filesystem::path download_to_file(const std::string& url, const std::filesystem::path& dest,
                                       std::chrono::seconds timeout = std::chrono::seconds(120),
                                       const DownloadProgress& progress = {},
                                       std::size_t chunk_size = DOWNLOAD_CHUNK_SIZE,
                                       const std::atomic<bool>* cancel = nullptr, const DownloadOptions& options = {});

} // namespace bornelle::update
