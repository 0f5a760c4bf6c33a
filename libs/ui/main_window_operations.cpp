/*
 * Runs HTML import, PDF creation and batch creation on worker threads, one at a time, and brings
 * their results back to the window. An entry point refuses to start while _busy is set, checks its
 * input, marks the window busy and hands a worker to start_worker. The worker's signals lead to a
 * handler for success or failure, and each of these calls finish_operation, which clears the state
 * of the run and tells whether the window is about to close. m_run numbers the runs, so that a
 * request to close is matched with the run it was made for.
 */
#include "ui/main_window.h"

#include "base/core/failure_text.h"
#include "base/models/errors.h"
#include "base/qt/qt_text.h"
#include "platform/path_text.h"
#include "reports/import/html_family.h"
#include "ui/batch_results_dialog.h"
#include "ui/dialogs.h"
#include "ui/jobs_list.h"
#include "ui/window_shared.h"
#include "ui/workers.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

// The operations run on worker threads: import, single PDF and batch, and
// cancelling a batch.
namespace bornelle::ui {

namespace {

namespace fs = std::filesystem;
using models::DeterminationType;
using services::qt_path;
using services::qt_text;
using services::utf8_text;
using window::file_name;
using window::guarded;
using window::label_of;

} // namespace

// Common start of the three operations. The caller must have checked _busy, because _worker and
// _thread hold one run only and are overwritten here.
template <class Worker, class Connect>
void MainWindow::start_worker(std::unique_ptr<Worker> worker, Operation operation, Connect connect_handlers)
{
    // Taken before the move, which leaves the unique_ptr empty. The pointer stays usable for the
    // connections because the thread has not started yet.
    Worker* raw = worker.get();
    QThread* thread = run_in_thread(std::move(worker));
    // Connected before the thread starts, or a worker that ends quickly could send its result with
    // nobody listening.
    connect_handlers(raw);
    _worker = raw;
    _thread = thread;
    m_operation = operation;
    // Gives this run its own number. If m_close_after holds 4 while run 4 ends, finish_operation
    // closes the window; an empty value or another number does not match.
    ++m_run;
    thread->start();
}

// Has to be called once at the end of a run, whether it succeeded or failed. When it returns true
// the window is closing, and the caller must return without opening a dialog.
bool MainWindow::finish_operation()
{
    m_operation = Operation::none;
    // Drops the window's share of the flag only; a worker that still holds its own shared pointer
    // keeps a valid one.
    m_cancel.reset();
    // A quit question still open was about this run: it has no object now.
    // One read of the guarded pointer: GCC's -O3 sees two reads as a possible
    // null dereference.
    if (QDialog* question = m_quit_question.data()) {
        question->reject();
    }
    // Compared before the reset on the next line, which would erase the answer.
    const bool close_now = m_close_after == m_run;
    m_close_after.reset();
    _set_busy(false);
    // The zero timer queues the close, so it runs from the event loop after the calling handler
    // has returned.
    if (close_now) {
        // The close asked during the run: no question about the result.
        QTimer::singleShot(0, this, &QWidget::close);
        return true;
    }
    return false;
}

// Stores the wanted determination, lets _prepare_import confirm or replace it, then starts the
// worker. Without an explicit determination, the one selected in card ① is used.
void MainWindow::_import_path(const fs::path& path, std::optional<DeterminationType> determination)
{
    if (_busy) {
        return;
    }
    std::error_code ec;
    // The old report is cleared too, so "Générer PDF" cannot print it under the name of a file
    // that is gone.
    if (!fs::exists(path, ec)) {
        clear_report();
        _refresh_output_ui();
        _update_status(QStringLiteral("Fichier HTML introuvable : %1").arg(qt_path(path)), false);
        warning(this, QStringLiteral("Fichier introuvable"), qt_path(path));
        return;
    }
    const DeterminationType used = determination.value_or(_current_determination());
    auto store = [this, &path](DeterminationType d) {
        // A path that is not in the list is left out; _on_import_ok may add it later.
        if (auto index = _batch_jobs->index_of(path)) {
            _batch_jobs->set_determination(*index, d);
        }
    };
    store(used);
    _select_determination(used);
    _refresh_files_ui();

    std::optional<DeterminationType> settled;
    try {
        // Looks at the file on the GUI thread, before any worker exists, because it may have to
        // ask the user something. A TBC report ends up in the catch below.
        settled = _prepare_import(path);
    } catch (const std::exception& e) {
        const QString message = qt_text(services::failure_text(e));
        _update_status(message, false);
        warning(this, QStringLiteral("Import impossible"), message);
        return;
    }
    // Empty means the user declined to go on, so there is no error to show.
    if (!settled) {
        return;
    }
    // Stored a second time because detection may have replaced the determination written above.
    store(*settled);
    _refresh_files_ui();

    _set_busy(true, QStringLiteral("Lecture de %1…").arg(file_name(path)));
    _set_step(2);
    // The form fields are read here, on the GUI thread, since a worker must not touch widgets.
    start_worker(std::make_unique<ImportWorker>(path, *settled, _cadastre_from_ui()), Operation::import,
                 [this](ImportWorker* w) {
                     // With the window as context object, Qt queues the call to the window's
                     // thread, so the handlers can touch widgets.
                     connect(w, &ImportWorker::finished, this,
                             [this](const fs::path& p, const models::ParsedReport& r) {
                                 guarded(this, [&] { _on_import_ok(p, r); });
                             });
                     connect(w, &ImportWorker::failed, this,
                             [this](const QString& m) { guarded(this, [&] { _on_import_failed(m); }); });
                 });
}

// Has three outcomes: a determination to import with, nothing when the user says no, or an
// exception for a TBC report. It may also change the selection in card ①.
std::optional<DeterminationType> MainWindow::_prepare_import(const fs::path& path)
{
    const services::HtmlFamily family = services::detect_html_path(path);
    if (family == services::HtmlFamily::TBC) {
        throw models::UnsupportedReportError("Ce fichier semble être un rapport TBC, non supporté pour l'instant.");
    }
    const auto suggested = services::suggested_determination(family);
    DeterminationType current = _current_determination();
    // The selection is replaced only when it does not fit the detected family. A choice that fits
    // is kept, even if the suggestion is a different one.
    if (suggested && !services::determination_matches_family(current, family)) {
        _select_determination(*suggested);
        information(this, QStringLiteral("Type détecté"),
                    QStringLiteral("HTML détecté : %1.\nDétermination pré-sélectionnée : %2.")
                        .arg(qt_text(services::family_label(family)), label_of(*suggested)));
        // current is a copy read before the selection changed, so it has to be updated by hand.
        current = *suggested;
    } else if (family == services::HtmlFamily::UNKNOWN) {
        if (!ask_yes_no(this, QStringLiteral("Format inconnu"),
                        QStringLiteral("Type HTML non reconnu automatiquement.\n"
                                       "Continuer avec la détermination sélectionnée ?"))) {
            return std::nullopt;
        }
    }
    return current;
}

// Takes over the parsed report, refreshes the list and the preview, then writes one status line.
void MainWindow::_on_import_ok(const fs::path& path, const models::ParsedReport& report)
{
    // Tested before anything else, so no time is spent filling a table in a window that is
    // closing.
    if (m_close_after == m_run) {
        finish_operation();
        return;
    }
    _html_path = path;
    const DeterminationType used = _current_determination();
    // An empty list gains the file and a list of one is replaced by it. With two or more jobs the
    // list stays as it is and the file is only previewed.
    if (_batch_jobs->empty()) {
        _batch_jobs->append(path, used);
    } else if (_batch_jobs->size() == 1) {
        _batch_jobs->set(0, services::BatchJobItem(path, used));
    }
    _report = report;
    _refresh_files_ui();
    _fill_table(report);
    // Called after the table is filled, so the window stays busy until then. The closing case has
    // already been handled at the top.
    finish_operation();
    _set_step(3);
    // On a short screen the preview sits below the fold: bring it up once
    // the page has laid out its new height.
    QTimer::singleShot(0, this, [this] { m_scroll->ensureWidgetVisible(table, 0, 0); });
    const bool coords = std::holds_alternative<models::CoordonneesReport>(report);
    const std::size_t n = std::visit([](const auto& r) { return r.rows.size(); }, report);
    // Twelve loops read from a.html give "Import OK — 12 boucles · a.html". The last two values go
    // in through one arg() call, so a "%1" inside a file name is not replaced.
    QString status = QStringLiteral("Import OK — %1 %2 · %3")
                         .arg(n)
                         .arg(coords ? QStringLiteral("points") : QStringLiteral("boucles"), file_name(path));
    // A loop the parser could not read must not go unnoticed.
    const auto* loops = std::get_if<models::FermetureBouclesReport>(&report);
    const std::optional<std::string> mismatch = loops ? models::loop_count_warning(*loops) : std::nullopt;
    if (mismatch) {
        status += QStringLiteral(" · ") + qt_text(*mismatch);
    }
    // A loop count warning turns the result into a warning line, although the report is kept.
    _update_status(status, !mismatch);
    if (!m_name_error.isEmpty()) {
        _update_status(m_name_error, false); // the PDF cannot be named: say why
    }
}

void MainWindow::_on_import_failed(const QString& message)
{
    // A failed re-import must not leave the previous report behind, or
    // "Générer PDF" would print it.
    clear_report();
    // The report is cleared above in either case; the message is shown only if the window stays
    // open.
    if (finish_operation()) {
        return;
    }
    _set_step(2);
    _update_status(QStringLiteral("Erreur import — %1").arg(message), false);
    critical(this, QStringLiteral("Erreur d'import"), message);
}

// Serves the button and Ctrl+G. With more than one job it hands over to the batch; otherwise it
// needs an imported report, a known folder and a name before it starts a worker.
void MainWindow::_on_generate_pdf()
{
    if (_busy) {
        return;
    }
    if (_batch_jobs->size() > 1) {
        _on_batch_from_selection();
        return;
    }
    if (_html_path.empty() || !_report) {
        information(this, QStringLiteral("Import requis"),
                    QStringLiteral("Sélectionnez d’abord un fichier HTML (carte ②)."));
        return;
    }
    if (!folder_known()) {
        warning(this, QStringLiteral("Dossier requis"),
                QStringLiteral("Décochez « Même dossier » implique de choisir un dossier de sortie."));
        return;
    }
    // Brought up to date just before it is read, since the hidden field may still hold the path of
    // the previous PDF.
    _refresh_output_path();
    const QString target = pdf_path_edit->text();
    if (target.isEmpty()) {
        return; // the name could not be built; the status line says why
    }
    // Goes through UTF-8 and path_from_text because an fs::path made straight from a std::string
    // is read in the local code page on Windows, which breaks accented names.
    const fs::path output = platform::path_from_text(utf8_text(target));
    std::error_code ec;
    // An error during the check counts as no file, so no question is asked and the worker goes
    // ahead.
    if (fs::exists(output, ec) &&
        !ask_yes_no_default_no(this, QStringLiteral("Fichier existant"),
                               QStringLiteral("Le fichier existe déjà :\n%1\n\nÉcraser ?").arg(target))) {
        return;
    }
    _set_busy(true, QStringLiteral("Génération du PDF en cours…"));
    _set_step(3);
    start_worker(std::make_unique<PdfWorker>(*_report, output), Operation::pdf, [this](PdfWorker* w) {
        connect(w, &PdfWorker::finished, this,
                [this](const models::PdfResult& r) { guarded(this, [&] { _on_pdf_ok(r); }); });
        connect(w, &PdfWorker::failed, this, [this](const QString& m) { guarded(this, [&] { _on_pdf_failed(m); }); });
    });
}

// Shows the path the worker reports, which replaces the proposed one in the hidden field, then
// offers to open the file.
void MainWindow::_on_pdf_ok(const models::PdfResult& result)
{
    if (finish_operation()) {
        return;
    }
    const QString engine = qt_text(result.engine);
    _set_engine_label(engine);
    // An engine called "X" gives " (X)" and no engine gives nothing, so both messages below read
    // well either way.
    const QString note = engine.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(engine);
    pdf_path_edit->setText(qt_path(result.path));
    _refresh_output_ui();
    // Set after the refresh, so that this text has the last word.
    pdf_name_label->setText(QStringLiteral("PDF créé : %1").arg(file_name(result.path)));
    _update_status(QStringLiteral("PDF généré — %1%2").arg(file_name(result.path), note), true);
    if (ask_yes_no(this, QStringLiteral("PDF généré"),
                   QStringLiteral("Rapport créé avec succès%1.\n\n%2\n\nOuvrir le fichier ?")
                       .arg(note, qt_path(result.path)))) {
        _open_path(result.path);
    }
}

// Leaves the report alone, unlike a failed import, so the user can try again without importing the
// file anew.
void MainWindow::_on_pdf_failed(const QString& message)
{
    if (finish_operation()) {
        return;
    }
    _update_status(QStringLiteral("Erreur PDF — %1").arg(message), false);
    critical(this, QStringLiteral("Erreur de génération PDF"), message);
}

// With fewer than two files it first lets the user add some, then counts again, because that step
// may have added none.
void MainWindow::_on_batch_from_selection()
{
    if (_busy) {
        return;
    }
    if (_batch_jobs->size() < 2) {
        _on_add_files_for_determination();
        if (_batch_jobs->size() < 2) {
            return;
        }
    }
    if (!folder_known()) {
        warning(this, QStringLiteral("Dossier requis"),
                QStringLiteral("Choisissez un dossier de sortie (carte ③) avant la génération en masse."));
        return;
    }
    _start_batch();
}

void MainWindow::_start_batch()
{
    // Repeats the tests of the caller, whose answers may have changed while files were being
    // added.
    if (_busy || _batch_jobs->size() < 2) {
        return;
    }
    const fs::path folder = _resolved_output_dir();
    if (folder.empty()) {
        warning(this, QStringLiteral("Dossier requis"),
                QStringLiteral("Impossible de déterminer le dossier de sortie."));
        return;
    }
    _persist_cadastre();
    const int n = static_cast<int>(_batch_jobs->size());
    _set_busy(true, QStringLiteral("Génération en masse — %1 fichier(s)…").arg(n), true, n, true);
    // A new flag for each batch, so an earlier cancellation cannot stop this one. The window sets
    // it and the worker shares it.
    m_cancel = std::make_shared<services::CancelFlag>();
    start_worker(std::make_unique<BatchWorker>(_batch_jobs->jobs(), folder, _cadastre_from_ui(), 3, m_cancel),
                 Operation::batch, [this](BatchWorker* w) {
                     connect(w, &BatchWorker::progress, this, [this](int c, int t, const QString& name) {
                         guarded(this, [&] { _set_batch_progress(c, t, name); });
                     });
                     connect(w, &BatchWorker::finished, this, [this](const std::vector<services::BatchItemResult>& r) {
                         guarded(this, [&] { _on_batch_ok(r); });
                     });
                     connect(w, &BatchWorker::failed, this,
                             [this](const QString& m) { guarded(this, [&] { _on_batch_failed(m); }); });
                 });
}

// Gives the bar its range on each call, which ends the "busy" mode. For file 3 of 10 the text is
// "3/10 — " and the name. A total of 0 leaves the bar as it is.
void MainWindow::_set_batch_progress(int current, int total, const QString& name)
{
    // Progress can still arrive after a cancellation, while the files already started are being
    // finished.
    if (m_cancel && m_cancel->is_set()) {
        // Keep the cancelling text; only the bar moves.
        if (total > 0) {
            progress->setValue(current);
        }
        return;
    }
    if (total > 0) {
        progress->setRange(0, total);
        progress->setValue(current);
        progress->setTextVisible(true);
    }
    // The name goes in last, so a "%" sign in it cannot be taken for a placeholder.
    busy_label->setText(QStringLiteral("%1/%2 — %3").arg(current).arg(total).arg(name));
    _update_status(QStringLiteral("Masse %1/%2 — %3").arg(current).arg(total).arg(name));
}

// Only asks the batch to stop. The window stays busy until the worker reports back, and
// finish_operation then clears the state. During an import or a single PDF, Escape does nothing
// here.
void MainWindow::_on_cancel_job()
{
    if (!_busy || m_operation != Operation::batch || !m_cancel) {
        return;
    }
    m_cancel->set();
    btn_cancel->setEnabled(false);
    busy_label->setText(QStringLiteral("Annulation… fin des fichiers en cours"));
    _update_status(QStringLiteral("Annulation demandée…"));
}

// Sums up the batch, shows the results dialog, then opens what the user chose in it.
void MainWindow::_on_batch_ok(const std::vector<services::BatchItemResult>& results)
{
    if (finish_operation()) {
        return;
    }
    const auto ok = std::count_if(results.begin(), results.end(), [](const auto& r) { return r.ok(); });
    // A set drops repeats and sorts the names: "B", "A", "A" is shown as "A, B". If no engine was
    // reported, the label keeps its text.
    std::set<QString> engines;
    for (const services::BatchItemResult& r : results) {
        if (r.ok() && !r.engine.empty()) {
            engines.insert(qt_text(r.engine));
        }
    }
    if (!engines.empty()) {
        _set_engine_label(QStringList(engines.begin(), engines.end()).join(QStringLiteral(", ")));
    }
    const bool clean = ok == static_cast<qsizetype>(results.size());
    _update_status(QStringLiteral("Batch terminé — %1/%2 PDF").arg(ok).arg(results.size()), clean);
    BatchResultsDialog dialog(this, results);
    run_dialog(dialog);
    // A chosen PDF comes before the folder. The folder is taken from the first file that
    // succeeded, so nothing opens if all of them failed.
    if (!dialog.pdf_to_open().empty()) {
        _open_path(dialog.pdf_to_open());
    } else if (dialog.should_open_folder()) {
        const auto first = std::find_if(results.begin(), results.end(), [](const auto& r) { return r.ok(); });
        if (first != results.end() && first->pdf_path) {
            _open_path(first->pdf_path->parent_path());
        }
    }
}

// Reached when the batch as a whole fails; the failure of a single file arrives in the results
// given to _on_batch_ok.
void MainWindow::_on_batch_failed(const QString& message)
{
    if (finish_operation()) {
        return;
    }
    _update_status(QStringLiteral("Erreur batch — %1").arg(message), false);
    critical(this, QStringLiteral("Erreur génération en masse"), message);
}

} // namespace bornelle::ui
