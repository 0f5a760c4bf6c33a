/*
 * Fetches a file over HTTP into a ".part" file beside the destination and renames it into place
 * only once the transfer is complete, so the destination does not receive a partial download. The
 * options built for the transfer set its limits on size, speed, redirects and addresses. Before
 * the rename, transfer, file system and memory failures become one UpdateError, while other
 * exceptions pass through unchanged; in both cases the partial file is discarded first.
 */
#include "update/download.h"

#include "base/core/logging.h"
#include "base/models/errors.h"
#include "online/http_transfer.h"
#include "platform/path_text.h"

#include <algorithm>
#include <system_error>

namespace bornelle::update {

namespace {

namespace fs = std::filesystem;
using online::TransferError;

// Don't change this User-Agent: it lets the file host tell the updater's
// downloads apart.
constexpr const char* USER_AGENT = "Bornelle-Updater/1.0";
constexpr long RECEIVE_BUFFER_BYTES = 1024 * 1024;

std::uint64_t size_cap(const DownloadOptions& options)
{
    // A caller can lower the limit but not raise it: 1000 stays 1000, while 2 GiB becomes 1 GiB.
    return std::min<std::uint64_t>(options.max_bytes, MAX_DOWNLOAD_BYTES);
}

online::TransferOptions transfer_options(std::chrono::seconds timeout, const DownloadProgress& progress,
                                         std::size_t chunk_size, const std::atomic<bool>* cancel,
                                         const DownloadOptions& options)
{
    online::TransferOptions transfer;
    transfer.stall = online::StallRule{timeout, MIN_DOWNLOAD_BYTES_PER_SECOND};
    transfer.max_body_bytes = size_cap(options);
    transfer.exact_length = true;
    // A chunk_size of 0 becomes 1, so that a piece can hold at least one byte.
    transfer.piece_bytes = std::max<std::size_t>(chunk_size, 1);
    transfer.receive_buffer_bytes = RECEIVE_BUFFER_BYTES;
    transfer.max_redirects = MAX_REDIRECTS;
    transfer.addresses = online::AddressRule::https_or_loopback_http;
    transfer.direct_to_loopback = true;
    transfer.progress = progress;
    transfer.ca_file = options.ca_file;
    transfer.cancel = cancel;
    transfer.user_agent = USER_AGENT;
    return transfer;
}

// The failure as the download words it, "{exc}" of the message.
std::string reason(const TransferError& failure, std::uint64_t max_bytes)
{
    // The max_bytes given here must be the cap the transfer ran with, or the text for too_large
    // would name another limit.
    switch (failure.kind()) {
    case TransferError::Kind::cancelled:
        return "téléchargement annulé";
    case TransferError::Kind::status:
        return "HTTP " + std::to_string(failure.status());
    case TransferError::Kind::too_large:
        return "fichier de plus de " + std::to_string(max_bytes) + " octets";
    case TransferError::Kind::setup:
        return failure.cause().empty() ? failure.what() : failure.cause();
    default:
        return failure.what();
    }
}

void discard(const fs::path& part)
{
    // With an error code the removal does not throw, so it cannot hide the failure being reported;
    // a file that was never created is no error.
    std::error_code ignored;
    fs::remove(part, ignored);
}

[[noreturn]] void interrupted(const fs::path& part, const std::string& reason)
{
    discard(part);
    throw models::UpdateError("Téléchargement interrompu : " + reason);
}

} // namespace

fs::path download_to_file(const std::string& url, const fs::path& dest, std::chrono::seconds timeout,
                          const DownloadProgress& progress, std::size_t chunk_size, const std::atomic<bool>* cancel,
                          const DownloadOptions& options)
{
    // Appending keeps the whole name, setup.exe giving setup.exe.part, and staying in the same
    // folder lets the later rename work without a copy between volumes.
    fs::path part = dest;
    part += ".part";
    try {
        if (dest.has_parent_path()) {
            fs::create_directories(dest.parent_path());
        }
        online::HttpRequest request;
        request.url = url;
        online::fetch_to_file(request, transfer_options(timeout, progress, chunk_size, cancel, options), part);
    } catch (const TransferError& failure) {
        interrupted(part, reason(failure, size_cap(options)));
    } catch (const fs::filesystem_error& failure) {
        interrupted(part, failure.what());
    } catch (const std::bad_alloc&) {
        interrupted(part, "mémoire insuffisante");
    } catch (...) {
        // The caller's progress callback failed: its failure, and no partial file.
        discard(part);
        throw;
    }

    // One rename replaces an older file: a failure here leaves the old one whole.
    fs::rename(part, dest);
    std::error_code error;
    const std::uintmax_t size = fs::file_size(dest, error);
    services::get_logger("update")->info("Setup téléchargé : {} ({} octets)", platform::path_text(dest), size);
    // This last report has done equal to total, even where no length was announced and earlier
    // totals were -1. It is left out when the size cannot be read, and the download still
    // succeeds.
    if (progress && !error) {
        progress(static_cast<std::int64_t>(size), static_cast<std::int64_t>(size));
    }
    return dest;
}

} // namespace bornelle::update
