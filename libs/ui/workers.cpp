/*
 * Runs the slow import, PDF and batch work in workers that a thread starts through run(), and
 * answers by signals. Each run() keeps its result in an optional while the work goes on inside a
 * try block, then emits finished with the result or failed with a message. run_in_thread stops the
 * thread and deletes the worker on either signal, so every path must end in one of them. The batch
 * worker also reports progress and shares a cancel flag with its caller.
 */
#include "ui/workers.h"

#include "base/core/failure_text.h"
#include "base/qt/qt_text.h"
#include "reports/coordinates_pdf/coordonnees_pdf.h"
#include "reports/determinations/registry.h"
#include "reports/import/html_reader.h"
#include "reports/loop_pdf/fermeture_boucles_pdf.h"

#include <QMetaType>

#include <utility>
#include <variant>

namespace bornelle::ui {

namespace {

QString message_of(const std::exception& failure)
{
    return services::qt_text(services::failure_text(failure));
}

} // namespace

void register_worker_types()
{
    qRegisterMetaType<std::filesystem::path>();
    qRegisterMetaType<models::ParsedReport>();
    qRegisterMetaType<models::PdfResult>();
    qRegisterMetaType<std::vector<services::BatchItemResult>>();
}

ImportWorker::ImportWorker(std::filesystem::path path, models::DeterminationType determination,
                           models::CadastreInfo cadastre)
    : m_path(std::move(path)), m_determination(determination), m_cadastre(std::move(cadastre))
{
}

void ImportWorker::run()
{
    // The signal is emitted only after the try block: an exception from a directly connected
    // listener is then not caught here and turned into a second, failed signal.
    std::optional<models::ParsedReport> report;
    QString error;
    try {
        const models::HtmlDocument document = services::read_html(m_path);
        report = determinations::parse_document(document, m_determination, m_cadastre);
    } catch (const std::exception& e) {
        error = message_of(e);
    } catch (...) {
        error = QStringLiteral("Erreur inconnue");
    }
    if (report) {
        emit finished(m_path, *report);
    } else {
        emit failed(error);
    }
}

PdfWorker::PdfWorker(models::ParsedReport report, std::filesystem::path output)
    : m_report(std::move(report)), m_output(std::move(output))
{
}

void PdfWorker::run()
{
    std::optional<models::PdfResult> result;
    QString error;
    try {
        result = std::visit(
            [this](const auto& report) -> models::PdfResult {
                using R = std::decay_t<decltype(report)>;
                // Chosen at compile time for each alternative of the report, so each generator is
                // compiled only with the types it is given; whatever is not a CoordonneesReport
                // goes to the loop closure generator.
                if constexpr (std::is_same_v<R, models::CoordonneesReport>) {
                    return services::generate_coordonnees_pdf(report, m_output);
                } else {
                    return services::generate_fermeture_boucles_pdf(report, m_output);
                }
            },
            m_report);
    } catch (const std::exception& e) {
        error = message_of(e);
    } catch (...) {
        error = QStringLiteral("Erreur inconnue");
    }
    if (result) {
        emit finished(*result);
    } else {
        emit failed(error);
    }
}

// A null cancel_flag is replaced by a new one, so cancel(), cancelled() and run() can use m_cancel
// without testing it.
BatchWorker::BatchWorker(std::vector<services::BatchJobItem> jobs, std::filesystem::path output_dir,
                         models::CadastreInfo cadastre, int max_workers,
                         std::shared_ptr<services::CancelFlag> cancel_flag)
    : m_jobs(std::move(jobs)), m_output_dir(std::move(output_dir)), m_cadastre(std::move(cadastre)),
      m_max_workers(max_workers),
      m_cancel(cancel_flag ? std::move(cancel_flag) : std::make_shared<services::CancelFlag>())
{
}

void BatchWorker::run()
{
    const int total = static_cast<int>(m_jobs.size());
    emit progress(0, total, QStringLiteral("Démarrage…"));
    std::optional<std::vector<services::BatchItemResult>> results;
    QString error;
    try {
        services::BatchOptions options;
        options.max_workers = m_max_workers;
        // The batch gets a plain pointer; m_cancel keeps the flag alive during the call even if
        // the caller has dropped its share.
        options.cancel_event = m_cancel.get();
        options.on_progress = [this](std::size_t done, std::size_t all, const std::string& name) {
            emit progress(static_cast<int>(done), static_cast<int>(all), services::qt_text(name));
        };
        if (m_jobs.empty()) {
            // Nothing to convert: the output folder is not even needed.
            results.emplace();
        } else {
            results = services::generate_batch(m_jobs, m_output_dir, m_cadastre, options);
        }
    } catch (const std::exception& e) {
        error = message_of(e);
    } catch (...) {
        error = QStringLiteral("Erreur inconnue");
    }
    // An empty job list arrives here with an empty vector set, so it ends in finished, not failed.
    if (results) {
        emit finished(*results);
    } else {
        emit failed(error);
    }
}

} // namespace bornelle::ui
