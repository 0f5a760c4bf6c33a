#include "reports/batch/batch.h"

#include "base/core/failure_text.h"
#include "base/core/logging.h"
#include "platform/path_text.h"
#include "reports/coordinates_pdf/coordonnees_pdf.h"
#include "reports/determinations/registry.h"
#include "reports/import/html_family.h"
#include "reports/import/html_reader.h"
#include "reports/loop_pdf/fermeture_boucles_pdf.h"
#include "reports/output/pdf_naming.h"
#include "reports/pdf/fonts.h"
#include "reports/pdf/pdf_output.h"

#include <QString>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace bornelle::services {

namespace {

namespace fs = std::filesystem;
using models::DeterminationType;

bool is_set(const CancelFlag* flag)
{
    return flag != nullptr && flag->is_set();
}

struct ItemContext {
    fs::path output_dir;
    const models::CadastreInfo& cadastre;
    const CancelFlag* cancel;
    std::shared_ptr<spdlog::logger> logger;
};

BatchItemResult cancelled_result(const fs::path& html_path, std::optional<DeterminationType> determination)
{
    BatchItemResult result;
    result.html_path = html_path;
    result.determination = determination;
    result.error = std::string(CANCELLED_MESSAGE);
    result.cancelled = true;
    return result;
}

BatchItemResult failed_result(const fs::path& html_path, std::string message,
                              std::optional<DeterminationType> determination = std::nullopt)
{
    BatchItemResult result;
    result.html_path = html_path;
    result.determination = determination;
    result.error = std::move(message);
    return result;
}

void log_item_failure(spdlog::logger& logger, const fs::path& html_path, std::optional<DeterminationType> determination,
                      const std::exception& failure)
{
    const std::string chosen = determination ? std::string(models::determination_value(*determination)) : "automatique";
    log_failure(logger, spdlog::level::err,
                "Échec batch pour " + platform::path_text(html_path.filename()) + " (" + chosen + ")", failure);
}

// Runs `work`; a failure is logged and becomes the item's result.
template <class Work>
auto failures_as_result(spdlog::logger& logger, const fs::path& html_path,
                        std::optional<DeterminationType> determination, Work&& work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::exception& failure) {
        log_item_failure(logger, html_path, determination, failure);
        return failed_result(html_path, failure_text(failure), determination);
    } catch (...) {
        const std::runtime_error unknown("Erreur inconnue.");
        log_item_failure(logger, html_path, determination, unknown);
        return failed_result(html_path, unknown.what(), determination);
    }
}

models::PdfResult write_pdf(const models::ParsedReport& report, const PdfTarget& path)
{
    if (const auto* coordonnees = std::get_if<models::CoordonneesReport>(&report)) {
        return generate_coordonnees_pdf(*coordonnees, path);
    }
    return generate_fermeture_boucles_pdf(std::get<models::FermetureBouclesReport>(report), path);
}

// A PDF complete in its temporary file, waiting for its name.
struct UnnamedPdf {
    fs::path temporary;
    std::string filename;
    std::string disambiguator;
    BatchItemResult result; // all but the path
};

// Names the PDFs of one batch in input order, once each is complete: an item
// is named only when every earlier item has been named or has ended without
// a PDF, so the same input gives the same names with any number of workers,
// exactly as if the files had been converted one after the other. No worker
// ever waits for a name: a PDF whose turn has not come stays in its
// temporary file until the thread that settles the last item before it
// names it.
// One thread names at a time, outside the lock, so a worker handing over its
// PDF never waits behind a rename either. Claimed names are compared
// ignoring case, because Windows file names do.
class InOrderNames {
public:
    using Named = std::function<void(std::size_t index, BatchItemResult result)>;

    InOrderNames(std::size_t items, fs::path dir, Named named, std::shared_ptr<spdlog::logger> logger)
        : m_settled(items, false), m_waiting(items), m_dir(std::move(dir)), m_named(std::move(named)),
          m_logger(std::move(logger))
    {
    }

    // The item has ended, with a PDF to name or without one (then later
    // items may take the names it would have had). Once per item.
    void settle(std::size_t index, std::optional<UnnamedPdf> pdf)
    {
        std::unique_lock lock(m_mutex);
        m_waiting[index] = std::move(pdf);
        m_settled[index] = true;
        if (m_naming) {
            return; // the thread naming now sees it
        }
        m_naming = true;
        while (m_turn < m_settled.size() && m_settled[m_turn]) {
            const std::size_t turn = m_turn++;
            std::optional<UnnamedPdf> next = std::move(m_waiting[turn]);
            m_waiting[turn].reset();
            if (next) {
                lock.unlock();
                m_named(turn, name(std::move(*next)));
                lock.lock();
            }
        }
        m_naming = false;
    }

private:
    // Only the naming thread gets here.
    BatchItemResult name(UnnamedPdf pdf) noexcept
    {
        BatchItemResult result =
            failures_as_result(*m_logger, pdf.result.html_path, pdf.result.determination, [&]() -> BatchItemResult {
                const auto claimed = [this](const fs::path& p) { return m_claimed.count(key(p)) > 0; };
                // Another program writing into the same folder may take the
                // name before the PDF is in place; it then goes to the next
                // name of the same rule.
                const PdfTarget target(
                    unique_pdf_path(m_dir, pdf.filename, pdf.disambiguator, claimed),
                    [&](const fs::path&) { return unique_pdf_path(m_dir, pdf.filename, pdf.disambiguator, claimed); });
                const fs::path placed = place_pdf_file(pdf.temporary, target);
                m_claimed.insert(key(placed));
                BatchItemResult named = pdf.result;
                named.pdf_path = checked_pdf_result(placed, named.engine, *m_logger).path;
                return named;
            });
        if (!result.ok()) {
            std::error_code ignored;
            fs::remove(pdf.temporary, ignored);
        }
        return result;
    }

    static std::string key(const fs::path& path)
    {
        return QString::fromStdString(platform::path_text(path)).toCaseFolded().toStdString();
    }

    std::mutex m_mutex;
    std::vector<bool> m_settled;                      // by input position
    std::vector<std::optional<UnnamedPdf>> m_waiting; // settled, not yet named
    std::size_t m_turn = 0;                           // the first position not named
    bool m_naming = false;                            // a thread is naming
    const fs::path m_dir;
    const Named m_named;
    const std::shared_ptr<spdlog::logger> m_logger;
    std::set<std::string> m_claimed; // named in this batch; the naming thread's alone
};

// Reading, parsing and writing, into a temporary file that is named later;
// every failure propagates.
UnnamedPdf convert(const BatchJobItem& item, DeterminationType determination, const ItemContext& context)
{
    UnnamedPdf unnamed;
    unnamed.filename = build_pdf_filename(context.cadastre, models::determination_pdf_title(determination));
    unnamed.disambiguator = platform::path_text(item.html_path.stem());
    const models::HtmlDocument document = read_html(item.html_path);
    const models::ParsedReport report = determinations::parse_document(document, determination, context.cadastre);
    const models::PdfResult pdf =
        write_pdf(report, PdfTarget::left_unplaced(context.output_dir / platform::path_from_text(unnamed.filename)));
    unnamed.temporary = pdf.path;
    unnamed.result.html_path = item.html_path;
    unnamed.result.engine = pdf.engine;
    unnamed.result.determination = determination;
    if (const auto* loops = std::get_if<models::FermetureBouclesReport>(&report)) {
        if (std::optional<std::string> mismatch = models::loop_count_warning(*loops)) {
            unnamed.result.warnings.push_back(std::move(*mismatch));
        }
    }
    return unnamed;
}

// The checks in their order; the first that applies ends the item. A PDF
// comes back to be named, anything else is the item's result.
std::variant<BatchItemResult, UnnamedPdf> run_item(const BatchJobItem& item, const ItemContext& context)
{
    if (is_set(context.cancel)) {
        return cancelled_result(item.html_path, std::nullopt);
    }
    return failures_as_result(
        *context.logger, item.html_path, item.determination, [&]() -> std::variant<BatchItemResult, UnnamedPdf> {
            const HtmlFamily family = detect_html_path(item.html_path);
            if (family == HtmlFamily::TBC) {
                return failed_result(item.html_path, "Rapports TBC non supportés pour le moment.");
            }
            const std::optional<DeterminationType> determination =
                item.determination ? item.determination : suggested_determination(family);
            if (!determination) {
                return failed_result(item.html_path,
                                     "Type HTML non reconnu (" + std::string(family_label(family)) + ").");
            }
            if (!determination_matches_family(*determination, family)) {
                return failed_result(item.html_path,
                                     "Incohérence : HTML détecté comme « " + std::string(family_label(family)) +
                                         " » mais détermination « " +
                                         std::string(models::determination_value(*determination)) + " ».",
                                     determination);
            }
            if (is_set(context.cancel)) {
                return cancelled_result(item.html_path, determination);
            }
            return convert(item, *determination, context);
        });
}

// What the calling thread and the workers share: the queue of waiting items
// (positions next..end) and the finished results not yet collected.
struct WorkQueue {
    std::mutex mutex;
    std::condition_variable finished_ready;
    std::size_t next = 0;
    std::size_t end = 0;
    std::deque<std::pair<std::size_t, BatchItemResult>> finished;

    std::optional<std::size_t> take()
    {
        std::lock_guard lock(mutex);
        if (next >= end) {
            return std::nullopt;
        }
        return next++;
    }

    void post(std::size_t index, BatchItemResult result)
    {
        {
            std::lock_guard lock(mutex);
            finished.emplace_back(index, std::move(result));
        }
        finished_ready.notify_one();
    }

    std::pair<std::size_t, BatchItemResult> wait_finished()
    {
        std::unique_lock lock(mutex);
        finished_ready.wait(lock, [this] { return !finished.empty(); });
        auto item = std::move(finished.front());
        finished.pop_front();
        return item;
    }

    // The positions no worker has started; they will not be handed out.
    std::pair<std::size_t, std::size_t> withdraw()
    {
        std::lock_guard lock(mutex);
        const std::pair<std::size_t, std::size_t> waiting{next, end};
        end = next;
        return waiting;
    }
};

} // namespace

BatchJobItem::BatchJobItem(fs::path path, std::optional<DeterminationType> chosen)
    : html_path(std::move(path)), determination(chosen)
{
}

BatchJobItem::BatchJobItem(fs::path path, std::string_view chosen)
    : html_path(std::move(path)), determination(models::coerce_determination(chosen))
{
}

std::vector<BatchItemResult> generate_batch(const std::vector<BatchJobItem>& items, const fs::path& output_dir,
                                            const models::CadastreInfo& cadastre, const BatchOptions& options)
{
    const fs::path folder = fs::absolute(output_dir);
    fs::create_directories(folder);
    if (items.empty()) {
        return {};
    }
    register_fonts();

    const std::size_t total = items.size();
    const std::size_t worker_count =
        std::min<std::size_t>(total, static_cast<std::size_t>(std::max(options.max_workers, 1)));
    std::vector<std::optional<BatchItemResult>> outcomes(total);
    const ItemContext context{folder, cadastre, options.cancel_event, get_logger("batch")};
    WorkQueue queue;
    queue.end = total;
    InOrderNames names(
        total, folder, [&queue](std::size_t index, BatchItemResult result) { queue.post(index, std::move(result)); },
        context.logger);

    std::size_t done = 0;
    const auto record = [&](std::size_t index, BatchItemResult result) {
        outcomes[index] = std::move(result);
        ++done;
        if (options.on_progress) {
            options.on_progress(done, total, platform::path_text(items[index].html_path.filename()));
        }
    };

    {
        // Declared after everything the workers use, so that leaving this
        // block (also by an exception from on_progress) joins them first.
        std::vector<std::jthread> workers;
        struct StopOnExit {
            WorkQueue& queue;
            ~StopOnExit() { queue.withdraw(); }
        } stop_on_exit{queue};
        workers.reserve(worker_count);
        for (std::size_t i = 0; i < worker_count; ++i) {
            workers.emplace_back([&] {
                while (const std::optional<std::size_t> index = queue.take()) {
                    auto outcome = run_item(items[*index], context);
                    if (auto* pdf = std::get_if<UnnamedPdf>(&outcome)) {
                        names.settle(*index, std::move(*pdf));
                    } else {
                        names.settle(*index, std::nullopt);
                        queue.post(*index, std::move(std::get<BatchItemResult>(outcome)));
                    }
                }
            });
        }

        bool withdrawn = false;
        while (done < total) {
            auto [index, result] = queue.wait_finished();
            record(index, std::move(result));
            if (!withdrawn && is_set(options.cancel_event)) {
                withdrawn = true;
                const auto [from, to] = queue.withdraw();
                for (std::size_t i = from; i < to; ++i) {
                    record(i, cancelled_result(items[i].html_path, items[i].determination));
                }
            }
        }
    }

    std::vector<BatchItemResult> results;
    results.reserve(total);
    for (auto& outcome : outcomes) {
        results.push_back(std::move(*outcome));
    }
    return results;
}

std::vector<BatchItemResult> generate_batch(const std::vector<fs::path>& paths, const fs::path& output_dir,
                                            const models::CadastreInfo& cadastre, const BatchOptions& options)
{
    std::vector<BatchJobItem> items;
    items.reserve(paths.size());
    for (const fs::path& path : paths) {
        items.emplace_back(path, options.determination);
    }
    return generate_batch(items, output_dir, cadastre, options);
}

} // namespace bornelle::services
