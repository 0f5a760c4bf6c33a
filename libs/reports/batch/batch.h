#pragma once

#include "base/models/determination.h"
#include "base/models/records.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bornelle::services {

// One file to convert. The determination is normalised at construction: a
// member stays, a text equal to an identifier or a French label becomes that
// member, anything else means automatic choice.
struct BatchJobItem {
    BatchJobItem(std::filesystem::path path, std::optional<models::DeterminationType> chosen = std::nullopt);
    BatchJobItem(std::filesystem::path path, std::string_view chosen);

    std::filesystem::path html_path;
    std::optional<models::DeterminationType> determination;
};

// The outcome of one file.
struct BatchItemResult {
    std::filesystem::path html_path;
    std::optional<std::filesystem::path> pdf_path; // only on success
    std::string engine;                            // empty unless success
    std::optional<models::DeterminationType> determination;
    std::optional<std::string> error; // the French message, absent on success
    bool cancelled = false;
    // What the user should know of a converted file, in French: a report
    // that states another number of loops than were read.
    std::vector<std::string> warnings;

    bool ok() const { return !error && pdf_path && !cancelled; }
};

// (files finished so far, total, name of the file just finished, without folder)
using ProgressCallback = std::function<void(std::size_t done, std::size_t total, const std::string& file_name)>;

// Set once by any thread (a cancel button, a signal handler: setting it is
// lock-free); the batch only reads it.
class CancelFlag {
public:
    void set() noexcept { m_set.store(true, std::memory_order_relaxed); }
    bool is_set() const noexcept { return m_set.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_set{false};
};

inline constexpr std::string_view CANCELLED_MESSAGE = "Annulé";

struct BatchOptions {
    // For the overload that takes plain paths; absent means automatic.
    std::optional<models::DeterminationType> determination;
    int max_workers = 3;
    const CancelFlag* cancel_event = nullptr;
    // Called on the calling thread, once per file, as its result is known:
    // a failure when it happens, a PDF once it has its name (in input
    // order, after the files before it).
    ProgressCallback on_progress;
};

// Converts every file into one PDF in `output_dir`, up to max_workers files
// at a time (at least one thread, never more than files), and blocks until
// each file has its result; the results come back in input order. A file's
// failure is its result and is logged; the call itself throws only when
// `output_dir` cannot be created (also for an empty list) or the fonts
// cannot be registered. Once the cancel flag is set, files not yet started
// end as cancelled and running ones finish. An existing file in
// `output_dir` is never replaced, also one another program writes there
// meanwhile; two files of one batch never get the same path, and the names
// are given in input order, so the same files get the same names with any
// number of workers.
std::vector<BatchItemResult> generate_batch(const std::vector<BatchJobItem>& items,
                                            const std::filesystem::path& output_dir,
                                            const models::CadastreInfo& cadastre, const BatchOptions& options = {});

// Plain paths, each with options.determination.
std::vector<BatchItemResult> generate_batch(const std::vector<std::filesystem::path>& paths,
                                            const std::filesystem::path& output_dir,
                                            const models::CadastreInfo& cadastre, const BatchOptions& options = {});

} // namespace bornelle::services
