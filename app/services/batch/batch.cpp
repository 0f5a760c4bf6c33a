#include "app/services/batch/batch.h"

#include "app/determinations/registry.h"
#include "app/services/core/failure_text.h"
#include "app/services/core/logging.h"
#include "app/services/import/html_family.h"
#include "app/services/import/html_reader.h"
#include "app/services/loop_pdf/fermeture_boucles_pdf.h"
#include "app/services/output/pdf_naming.h"
#include "app/services/pdf/coordonnees_pdf.h"
#include "app/services/pdf/fonts.h"
#include "app/services/pdf/pdf_output.h"
#include "platform/path_text.h"

#include <QString>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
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

// The PDF paths handed out to the workers of one batch. A claimed path is
// taken for every other worker even before its file exists. Keys ignore case
// because Windows file names do.
//
// Names are claimed in input order: an item claims only once every earlier
// item has claimed its name or ended without one, so the same input gives
// the same names with any number of workers, whichever file is parsed
// first. Workers take items in input order, so every earlier item is
// already running and none of them waits for a later one.
//
// An item claims before its report is read when it can do so at once, so
// that later items need not wait for its parse; such a claim stays
// provisional until the report is parsed. When its turn has not come or a
// name it meets is still provisional, the item reads its report first and
// then claims in turn, waiting if it must, for good: names come out as if
// every item had parsed before claiming, and no worker waits while it
// still has a report to read.
//
// Only the item whose turn it is waits for a provisional name, and only the
// item whose turn comes next waits for the turn: each item waits on its own
// condition, and a change wakes that one item, never the whole pool.
class NameClaims {
public:
    explicit NameClaims(std::size_t items) : m_passed(items, false), m_wake(items) {}

    // A provisional claim, made only if it needs no waiting: the item's turn
    // has come and no name it meets is provisional. Nothing otherwise.
    std::optional<fs::path> try_claim_in_turn(std::size_t index, const fs::path& dir, const std::string& filename,
                                              const std::string& disambiguator)
    {
        std::unique_lock lock(m_mutex);
        if (m_turn != index) {
            return std::nullopt;
        }
        bool undecided = false;
        const auto held = [&](const fs::path& candidate) {
            const auto it = m_claimed.find(key(candidate));
            if (it == m_claimed.end()) {
                return false;
            }
            undecided = undecided || !it->second;
            return true;
        };
        fs::path path = unique_pdf_path(dir, filename, disambiguator, held);
        if (undecided) {
            return std::nullopt;
        }
        m_claimed.emplace(key(path), false);
        pass(index, lock);
        return path;
    }

    // The claim of an item whose report is parsed: waits for its turn and
    // for any provisional name it meets, and holds for good.
    fs::path claim_in_turn(std::size_t index, const fs::path& dir, const std::string& filename,
                           const std::string& disambiguator)
    {
        std::unique_lock lock(m_mutex);
        std::condition_variable& wake = m_wake[index];
        wake.wait(lock, [&] { return m_turn == index; });
        const auto held = [&](const fs::path& candidate) {
            const std::string k = key(candidate);
            wake.wait(lock, [&] {
                const auto it = m_claimed.find(k);
                return it == m_claimed.end() || it->second;
            });
            return m_claimed.count(k) > 0;
        };
        fs::path path = unique_pdf_path(dir, filename, disambiguator, held);
        m_claimed.emplace(key(path), true);
        pass(index, lock);
        return path;
    }

    // The report behind a provisional claim was parsed: the name stays.
    void keep(const fs::path& path)
    {
        std::lock_guard lock(m_mutex);
        m_claimed[key(path)] = true;
        wake_turn();
    }

    // Out of turn: the name claimed in turn was taken meanwhile by another
    // program writing into the same folder.
    fs::path claim_now(const fs::path& dir, const std::string& filename, const std::string& disambiguator)
    {
        std::lock_guard lock(m_mutex);
        fs::path path = unique_pdf_path(dir, filename, disambiguator,
                                        [this](const fs::path& p) { return m_claimed.count(key(p)) > 0; });
        m_claimed.emplace(key(path), true);
        return path;
    }

    // The item claims nothing more in turn (it has its name, failed or was
    // cancelled): later items go on. Any further call is without effect.
    void pass(std::size_t index)
    {
        std::unique_lock lock(m_mutex);
        pass(index, lock);
    }

    void release(const fs::path& path)
    {
        std::lock_guard lock(m_mutex);
        m_claimed.erase(key(path));
        wake_turn();
    }

private:
    static std::string key(const fs::path& path)
    {
        return QString::fromStdString(platform::path_text(path)).toCaseFolded().toStdString();
    }

    void pass(std::size_t index, std::unique_lock<std::mutex>&)
    {
        if (m_passed[index]) {
            return;
        }
        m_passed[index] = true;
        while (m_turn < m_passed.size() && m_passed[m_turn]) {
            ++m_turn;
        }
        wake_turn();
    }

    // Under the lock: the item whose turn it is looks again.
    void wake_turn()
    {
        if (m_turn < m_wake.size()) {
            m_wake[m_turn].notify_one();
        }
    }

    std::mutex m_mutex;
    std::map<std::string, bool> m_claimed; // kept once the report is parsed
    std::vector<bool> m_passed;            // by input position
    std::size_t m_turn = 0;                // the first position that has not passed
    // By input position: its turn came, or a name it waits for was kept or
    // released.
    std::vector<std::condition_variable> m_wake;
};

// Whatever way an item ends, its turn to claim a name passes.
class TurnPass {
public:
    TurnPass(NameClaims& claims, std::size_t index) : m_claims(claims), m_index(index) {}
    ~TurnPass() { m_claims.pass(m_index); }
    TurnPass(const TurnPass&) = delete;
    TurnPass& operator=(const TurnPass&) = delete;

private:
    NameClaims& m_claims;
    std::size_t m_index;
};

struct ItemContext {
    fs::path output_dir;
    const models::CadastreInfo& cadastre;
    const CancelFlag* cancel;
    NameClaims claims;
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

models::PdfResult write_pdf(const models::ParsedReport& report, const PdfTarget& path)
{
    if (const auto* coordonnees = std::get_if<models::CoordonneesReport>(&report)) {
        return generate_coordonnees_pdf(*coordonnees, path);
    }
    return generate_fermeture_boucles_pdf(std::get<models::FermetureBouclesReport>(report), path);
}

// Naming, reading, parsing and writing; every failure propagates. The name
// depends only on the reference and the determination, so it is claimed
// before the report is read whenever that needs no waiting.
BatchItemResult convert(const BatchJobItem& item, std::size_t index, DeterminationType determination,
                        ItemContext& context)
{
    const std::string filename = build_pdf_filename(context.cadastre, models::determination_pdf_title(determination));
    const std::string disambiguator = platform::path_text(item.html_path.stem());
    std::vector<fs::path> claimed;
    // Room for the name claimed in turn and one taken meanwhile, so that a
    // claimed name is never lost to a failed allocation.
    claimed.reserve(2);
    if (std::optional<fs::path> early =
            context.claims.try_claim_in_turn(index, context.output_dir, filename, disambiguator)) {
        claimed.push_back(std::move(*early));
    }
    models::PdfResult pdf;
    try {
        const models::HtmlDocument document = read_html(item.html_path);
        const models::ParsedReport report = determinations::parse_document(document, determination, context.cadastre);
        if (claimed.empty()) {
            claimed.push_back(context.claims.claim_in_turn(index, context.output_dir, filename, disambiguator));
        } else {
            context.claims.keep(claimed.front());
        }
        // Another program writing into the same folder may take the name
        // before the PDF is complete; it then goes to the next name of the
        // same rule.
        const PdfTarget target(claimed.front(), [&](const fs::path&) {
            claimed.push_back(context.claims.claim_now(context.output_dir, filename, disambiguator));
            return claimed.back();
        });
        pdf = write_pdf(report, target);
    } catch (...) {
        // Nothing of ours was written there: the names are free again.
        for (const fs::path& path : claimed) {
            context.claims.release(path);
        }
        throw;
    }
    BatchItemResult result;
    result.html_path = item.html_path;
    result.pdf_path = pdf.path;
    result.engine = pdf.engine;
    result.determination = determination;
    return result;
}

void log_item_failure(ItemContext& context, const BatchJobItem& item, const std::exception& failure)
{
    const std::string determination =
        item.determination ? std::string(models::determination_value(*item.determination)) : "automatique";
    log_failure(*context.logger, spdlog::level::err,
                "Échec batch pour " + platform::path_text(item.html_path.filename()) + " (" + determination + ")",
                failure);
}

// The checks in their order; the first that applies ends the item.
BatchItemResult run_item(const BatchJobItem& item, std::size_t index, ItemContext& context)
{
    const TurnPass turn(context.claims, index);
    if (is_set(context.cancel)) {
        return cancelled_result(item.html_path, std::nullopt);
    }
    try {
        const HtmlFamily family = detect_html_path(item.html_path);
        if (family == HtmlFamily::TBC) {
            return failed_result(item.html_path, "Rapports TBC non supportés pour le moment.");
        }
        const std::optional<DeterminationType> determination =
            item.determination ? item.determination : suggested_determination(family);
        if (!determination) {
            return failed_result(item.html_path, "Type HTML non reconnu (" + std::string(family_label(family)) + ").");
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
        return convert(item, index, *determination, context);
    } catch (const std::exception& failure) {
        log_item_failure(context, item, failure);
        return failed_result(item.html_path, failure_text(failure), item.determination);
    } catch (...) {
        const std::runtime_error unknown("Erreur inconnue.");
        log_item_failure(context, item, unknown);
        return failed_result(item.html_path, unknown.what(), item.determination);
    }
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
    ItemContext context{folder, cadastre, options.cancel_event, NameClaims(total), get_logger("batch")};
    WorkQueue queue;
    queue.end = total;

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
                    queue.post(*index, run_item(items[*index], *index, context));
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
