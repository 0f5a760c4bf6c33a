/*
 * Ties the main window's widgets to the list of HTML files and to the operation under way. The
 * number of listed jobs picks the mode: none shows the drop zone, one is imported for the preview,
 * two or more drop the preview and wait for a batch. Handlers change the list first, then refresh
 * the file panels and the output card from it. The busy flag turns away file changes while an
 * operation runs, and a close asked meanwhile is tied to that operation's number. The reference
 * fields are loaded at start and saved by their change handler.
 */
#include "ui/main_window.h"

#include "base/core/failure_text.h"
#include "base/core/vendor_contact.h"
#include "base/identity/identity.h"
#include "base/qt/qt_text.h"
#include "platform/path_text.h"
#include "reports/output/cadastre_store.h"
#include "ui/dialogs.h"
#include "ui/file_dialogs.h"
#include "ui/html_drop_zone.h"
#include "ui/jobs_list.h"
#include "ui/window_fit.h"
#include "ui/window_shared.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>

#include <map>
#include <set>
#include <system_error>
#include <utility>

// The window's state, the files of card ② and the reference form.
namespace bornelle::ui {

namespace {

namespace fs = std::filesystem;
using models::DeterminationType;
using services::qt_path;
using services::qt_text;
using services::utf8_text;
using window::determination_at;
using window::file_name;
using window::guarded;
using window::label_of;
using window::logger;
using window::select_quietly;
using window::TABLE_EMPTY_TEXT;

const QString READY_TEXT = QStringLiteral("Prêt — ① détermination → ② fichiers HTML → ③ dossier de sortie.");
const QString BUSY_REFUSED_TEXT = QStringLiteral("Traitement en cours — réessayez à la fin");

} // namespace

// The widgets start as null pointers, so _build_ui comes before the calls that fill or read them.
// The saved reference goes in before the first step and the ready text are set, so the window
// opens on step 1 whatever was loaded.
MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("%1 %2").arg(QString::fromUtf8(APP_NAME), QString::fromUtf8(APP_VERSION)));
    // screen() may return null; the window then keeps Qt's own default size and has no minimum set
    // here.
    if (const QScreen* shown_on = screen()) {
        const WindowSizes sizes = fit_window(shown_on->availableGeometry().size());
        resize(sizes.initial);
        setMinimumSize(sizes.minimum);
    }
    setAcceptDrops(true);

    _build_ui();
    _build_menu();
    _apply_styles();
    _wire_events();
    _setup_shortcuts();
    _load_saved_cadastre();
    _set_actions_enabled(false);
    _set_step(1);
    _update_status(READY_TEXT);
    _set_engine_label({});
    service_edit->setFocus();
}

MainWindow::~MainWindow()
{
    // The program must never end under a running thread: Qt aborts when a
    // running QThread is destroyed, and the batch's own threads would outlive
    // what they use.
    if (m_cancel) {
        // Set before the wait below, otherwise closing would last as long as the whole remaining
        // batch.
        m_cancel->set();
    }
    // The pointer is a QPointer: it turns null by itself once the thread object is deleted, so a
    // finished and deleted thread is not waited for.
    if (_thread) {
        _thread->wait();
    }
}

const std::vector<services::BatchJobItem>& MainWindow::jobs() const
{
    return _batch_jobs->jobs();
}

// Steps count from 1. With step 2, the first label becomes done, the second active and the third
// plain; a step above 3 would mark all three as done.
void MainWindow::_set_step(int step)
{
    QLabel* labels[] = {step1, step2, step3};
    for (int s = 1; s <= 3; ++s) {
        QLabel* label = labels[s - 1];
        label->setObjectName(s < step    ? QStringLiteral("stepItemDone")
                             : s == step ? QStringLiteral("stepItemActive")
                                         : QStringLiteral("stepItem"));
        // Qt does not apply style sheet rules again when an object name changes, so the label has
        // to be polished anew to show its new state.
        repolish(label);
    }
}

// An absent ok gives an empty object name, which also removes the success or error look left by
// the previous message.
void MainWindow::_update_status(const QString& message, std::optional<bool> ok)
{
    status_label->setText(message);
    status_label->setObjectName(!ok ? QString() : *ok ? QStringLiteral("statusOk") : QStringLiteral("statusError"));
    repolish(status_label);
}

void MainWindow::_set_engine_label(const QString& engine)
{
    engine_label->setText(engine.isEmpty() ? QString() : QStringLiteral("Moteur PDF : %1").arg(engine));
}

// Enters or leaves the busy state. The order matters: the focus is noted before the controls are
// disabled, the flag is set before the output card is refreshed, and the focus is restored last.
void MainWindow::_set_busy(bool busy, const QString& message, bool determinate, int total, bool cancellable)
{
    // Noted just on the way from idle to busy. A second busy call would find the focus already
    // moved by Qt and lose the control the user was really in.
    if (busy && !_busy) {
        m_focus_before_busy = focusWidget();
    }
    _busy = busy;
    m_progress_panel->setVisible(busy);
    btn_cancel->setVisible(busy && cancellable);
    btn_cancel->setEnabled(busy && cancellable);
    // These controls depend on the busy flag alone. The generate, batch and preview buttons are
    // left out because they also depend on the files and the folder: they are disabled below and
    // left to _refresh_output_ui at the end.
    for (QWidget* w : std::initializer_list<QWidget*>{btn_import, drop_zone, btn_clear_files, btn_clear_multi,
                                                      btn_add_files, btn_add_for_det, determination_combo,
                                                      single_det_combo, _batch_jobs->table()}) {
        w->setEnabled(!busy);
    }
    if (busy) {
        busy_label->setText(message.isEmpty() ? QStringLiteral("Traitement en cours…") : message);
        if (determinate && total > 0) {
            progress->setRange(0, total);
            progress->setValue(0);
            progress->setFormat(QStringLiteral("%v / %m"));
            progress->setTextVisible(true);
        } else {
            // A range of 0 to 0 is Qt's moving bar without a percentage; it also covers a
            // determinate call whose total is 0.
            progress->setRange(0, 0);
            progress->setTextVisible(false);
        }
        btn_generate->setEnabled(false);
        btn_batch->setEnabled(false);
        btn_preview->setEnabled(false);
        if (!message.isEmpty()) {
            _update_status(message);
        }
        // Read after the disabling above, since that is what makes Qt move the focus away from a
        // disabled control.
        m_focus_during_busy = focusWidget();
    } else {
        busy_label->clear();
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        // Runs before the focus returns: the control to go back to may be one of the output
        // buttons, and a disabled control is passed over.
        _refresh_output_ui();
        restore_focus_after_busy();
    }
}

// Gives the focus back if it still sits where Qt put it. If the user has moved it since, or the
// former control is now hidden or disabled, it stays where it is.
void MainWindow::restore_focus_after_busy()
{
    // Both notes are emptied whether or not the focus moves, so a later operation never starts
    // from old ones.
    QWidget* before = std::exchange(m_focus_before_busy, nullptr);
    QWidget* during = std::exchange(m_focus_during_busy, nullptr);
    if (before != nullptr && before != during && focusWidget() == during && before->isVisible() &&
        before->isEnabled()) {
        before->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::_on_about()
{
    const services::VendorContact contact = services::get_vendor_contact();
    const QString name = QString::fromUtf8(APP_NAME);
    // The text is shown as HTML, so a value holding a character such as < or & must be escaped to
    // appear as written.
    auto esc = [](const std::string& value) { return qt_text(value).toHtmlEscaped(); };
    // No phone in the settings: no line that announces one.
    const QString phone =
        contact.phone.empty() ? QString() : QStringLiteral("<br>Tél / WhatsApp : %1").arg(esc(contact.phone));
    // One arg call takes the five values together, so a %1 inside a contact's name is not replaced
    // in turn. The phone part is already escaped and carries its own line break, so it goes in as
    // it is.
    const QString html = QStringLiteral("<p style=\"font-size:15px;margin:0 0 8px 0;\"><b>%1</b> v%2</p>"
                                        "<p style=\"margin:6px 0;\">Conversion HTML CHC GPS → PDF (VIRARU).</p>"
                                        "<p style=\"margin:12px 0 0 0;\"><b>Support</b><br>%3<br>%4%5</p>")
                             .arg(name.toHtmlEscaped(), QString::fromUtf8(APP_VERSION).toHtmlEscaped(),
                                  esc(contact.name), esc(contact.email), phone);
    show_message(this, QStringLiteral("À propos — ") + name, html, DialogKind::INFO, true);
}

// Returns true when the action is refused, after telling the user why; the caller must then stop
// without changing anything.
bool MainWindow::refuse_while_busy()
{
    if (!_busy) {
        return false;
    }
    _update_status(BUSY_REFUSED_TEXT);
    return true;
}

// Closes at once when idle. During an operation the event is ignored and the wish to close is kept
// in m_close_after, for finish_operation to act on when the work ends.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!_busy) {
        if (_thread) {
            _thread->wait(); // reported already; only its last steps remain
        }
        event->accept();
        return;
    }
    event->ignore();
    // A close already noted for this run, or a question still on screen, makes a further request
    // do nothing. Without this, clicking close twice during a batch would open a second question.
    if (m_close_after == m_run || m_quit_question) {
        return;
    }
    if (m_operation == Operation::batch) {
        // The run number is copied before the dialog opens, because events go on while it is
        // shown. If run 4 ends and run 5 starts meanwhile, 4 no longer equals m_run and the answer
        // is dropped.
        const std::uint64_t asked_during = m_run;
        AppDialog question(this, QStringLiteral("Quitter"), QStringLiteral("Annuler la génération et quitter ?"),
                           DialogKind::QUESTION, false, true);
        question.make_no_default();
        m_quit_question = &question;
        const bool yes = run_dialog(question) == QDialog::Accepted;
        m_quit_question = nullptr;
        // The batch may have ended while the question was open: the answer
        // was about it and goes with it.
        if (yes && _busy && m_run == asked_during) {
            // Noted before cancelling, so the request is already in place however soon the batch
            // ends.
            m_close_after = asked_during;
            _on_cancel_job();
        }
        return;
    }
    // An import or a PDF is not interrupted: the window stays open until it ends, with no question
    // asked.
    m_close_after = m_run;
    _update_status(QStringLiteral("Fermeture à la fin du traitement…"));
}

// Falls back to FERMETURE_BOUCLES when the combo's current entry gives no determination, so
// callers need not handle an empty choice.
DeterminationType MainWindow::_current_determination() const
{
    return determination_at(determination_combo, determination_combo->currentIndex())
        .value_or(DeterminationType::FERMETURE_BOUCLES);
}

void MainWindow::_select_determination(DeterminationType determination)
{
    select_quietly(determination_combo, determination);
}

// The same seven fields are paired in _load_saved_cadastre. A field added there but not here would
// be shown at start, then saved as empty.
models::CadastreInfo MainWindow::_cadastre_from_ui() const
{
    auto value = [](const QLineEdit* e) { return utf8_text(e->text().trimmed()); };
    models::CadastreInfo c;
    c.service_cadastre = value(service_edit);
    c.nature_affaire = value(nature_edit);
    c.propriete_dite = value(propriete_edit);
    c.requisition = value(requisition_edit);
    c.titre = value(titre_edit);
    c.sd = value(sd_edit);
    c.sd_numero = value(sd_numero_edit);
    return c;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        QMainWindow::dragEnterEvent(event);
        return;
    }
    // The refusal message is written once, as the drag enters. dragMoveEvent tests the flag
    // directly, so it does not write the status again at each mouse move.
    if (refuse_while_busy()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls() && !_busy) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // Checked again at the drop, since an operation may have begun after the drag entered the
    // window.
    if (refuse_while_busy()) {
        event->ignore();
        return;
    }
    const auto paths = _html_paths_from_urls(event->mimeData()->urls());
    if (paths.empty()) {
        return;
    }
    accept_as_copy(*event);
    guarded(this, [&] { _on_html_paths_dropped(paths); });
}

void MainWindow::_on_html_paths_dropped(const std::vector<fs::path>& paths)
{
    // Repeats the checks of dropEvent because this method is public and can be called without a
    // drop.
    if (refuse_while_busy() || paths.empty()) {
        return;
    }
    _add_jobs(paths, _current_determination());
}

void MainWindow::_on_add_files_for_determination()
{
    if (refuse_while_busy()) {
        return;
    }
    // The dialog opens in the folder of the first listed job, else in that of the current file,
    // else in the working directory.
    QString start = QDir::currentPath();
    if (!_batch_jobs->empty()) {
        start = qt_path(_batch_jobs->front().html_path.parent_path());
    } else if (!_html_path.empty()) {
        start = qt_path(_html_path.parent_path());
    }
    const QStringList chosen =
        file_dialogs().open_files(this, QStringLiteral("Fichiers HTML — %1").arg(label_of(_current_determination())),
                                  start, QStringLiteral("Fichiers HTML (*.html *.htm)"));
    if (chosen.isEmpty()) {
        return;
    }
    std::vector<fs::path> paths;
    for (const QString& file : chosen) {
        paths.push_back(platform::path_from_text(utf8_text(file)));
    }
    _add_jobs(paths, _current_determination());
}

// Adds the files, then sets the window for the new size of the list, not for the number just
// added: one file dropped on a list of one leads to mass mode.
void MainWindow::_add_jobs(const std::vector<fs::path>& paths, DeterminationType determination)
{
    const auto [added, skipped] = _batch_jobs->add(paths, determination);
    // Stops here when the list is still empty. When nothing was added but files are listed, the
    // method goes on and shows the list as it stands.
    if (!added && _batch_jobs->empty()) {
        if (skipped > 0) {
            _update_status(QStringLiteral("%1 fichier(s) ignoré(s)").arg(skipped));
        }
        return;
    }
    const std::size_t n = _batch_jobs->size();
    // The panels are refreshed before the import starts, so the file's name and determination are
    // on screen while it is read.
    if (n == 1) {
        _refresh_files_ui();
        _import_path(_batch_jobs->front().html_path, _batch_jobs->front().determination);
        return;
    }
    // The report and its rows belong to a single file, so they are dropped before the output card
    // is refreshed for several.
    _html_path.clear();
    _report.reset();
    table->setRowCount(0);
    std::set<QString> labels;
    for (const services::BatchJobItem& job : _batch_jobs->jobs()) {
        if (job.determination) {
            labels.insert(label_of(*job.determination));
        }
    }
    // The set has already sorted the labels and merged equal ones: three jobs of two types give
    // two labels. A job without a determination adds none.
    QStringList sorted(labels.begin(), labels.end());
    table_info->setText(QStringLiteral("Mode masse — %1 fichiers · types : %2")
                            .arg(n)
                            .arg(sorted.isEmpty() ? QStringLiteral("—") : sorted.join(QStringLiteral(", "))));
    _refresh_files_ui();
    _refresh_output_ui();
    _set_step(3);
    // The first number is the whole list. Five paths added to an empty list, one of them missing,
    // give 4 ready and 1 ignored.
    QString status = QStringLiteral("%1 fichier(s) prêts — chaque PDF suivra sa détermination.").arg(n);
    if (skipped > 0) {
        status += QStringLiteral(" · %1 fichier(s) ignoré(s)").arg(skipped);
    }
    _update_status(status);
}

void MainWindow::_remove_job_at(int row)
{
    // The row arrives as a signed int from a signal. It is checked for a negative value before the
    // cast, which would turn -1 into a huge index.
    if (_busy || row < 0 || static_cast<std::size_t>(row) >= _batch_jobs->size()) {
        return;
    }
    _batch_jobs->remove_at(static_cast<std::size_t>(row));
    if (_batch_jobs->empty()) {
        _clear_selected_files();
    } else if (_batch_jobs->size() == 1) {
        // Going from two files to one leaves mass mode, where no report is kept, so the remaining
        // file has to be imported to get its preview back.
        _refresh_files_ui();
        _import_path(_batch_jobs->front().html_path, _batch_jobs->front().determination);
    } else {
        _refresh_files_ui();
        _refresh_output_ui();
    }
}

// The list, path and report are emptied before the two refreshes, which read them to decide what
// to show.
void MainWindow::_clear_selected_files()
{
    if (_busy) {
        return;
    }
    _batch_jobs->clear();
    _html_path.clear();
    _report.reset();
    table->setRowCount(0);
    table_info->setText(TABLE_EMPTY_TEXT);
    _refresh_files_ui();
    _refresh_output_ui();
    _set_step(1);
    _update_status(QStringLiteral("Prêt — choisissez la détermination, puis ajoutez des fichiers."));
}

// Changes the type of one listed job. It imports nothing, as mass mode has no preview to bring up
// to date.
void MainWindow::_on_job_determination_changed(int row, DeterminationType determination)
{
    if (_busy || row < 0 || static_cast<std::size_t>(row) >= _batch_jobs->size()) {
        return;
    }
    _batch_jobs->set_determination(static_cast<std::size_t>(row), determination);
    _refresh_output_ui();
    const fs::path& file = _batch_jobs->jobs()[static_cast<std::size_t>(row)].html_path;
    _update_status(QStringLiteral("%1 → %2").arg(file_name(file), label_of(determination)));
}

void MainWindow::_refresh_files_ui()
{
    const std::size_t n = _batch_jobs->size();
    drop_zone->setVisible(n == 0);
    single_file_panel->setVisible(n == 1);
    multi_file_panel->setVisible(n > 1);
    // With several files there is no single report to preview, so the whole card is hidden.
    m_table_card->setVisible(n <= 1);
    if (n == 1) {
        const services::BatchJobItem& job = _batch_jobs->front();
        single_file_label->setText(file_name(job.html_path));
        // A job without a determination shows the choice of card ① here, but the job itself is not
        // changed.
        select_quietly(single_det_combo, job.determination.value_or(_current_determination()));
        drop_zone->set_file_name(file_name(job.html_path));
    } else if (n > 1) {
        // Counts jobs per label, in label order. Three jobs, two labelled A and one without a
        // determination, read as "3 fichiers — 2× A · 1× Auto".
        std::map<QString, int> counts;
        for (const services::BatchJobItem& job : _batch_jobs->jobs()) {
            ++counts[job.determination ? label_of(*job.determination) : QStringLiteral("Auto")];
        }
        QStringList parts;
        for (const auto& [label, count] : counts) {
            parts << QStringLiteral("%1× %2").arg(count).arg(label);
        }
        multi_file_count->setText(QStringLiteral("%1 fichiers — %2").arg(n).arg(parts.join(QStringLiteral(" · "))));
        _rebuild_jobs_table();
        drop_zone->set_file_name({});
    } else {
        drop_zone->set_file_name({});
    }
}

void MainWindow::_rebuild_jobs_table()
{
    _batch_jobs->rebuild();
}

// The choice is for files added from now on; listed jobs keep the determination they have.
void MainWindow::_on_determination_changed()
{
    _update_status(QStringLiteral("Prochains fichiers → %1").arg(label_of(_current_determination())));
}

void MainWindow::_on_single_det_changed()
{
    if (_busy || _batch_jobs->size() != 1) {
        return;
    }
    const auto chosen = determination_at(single_det_combo, single_det_combo->currentIndex());
    if (!chosen) {
        return;
    }
    // Nothing to do when the choice is the stored one and its report is there. Without a report,
    // after a failed import for instance, the same choice imports again.
    if (_batch_jobs->front().determination == chosen && _report) {
        return;
    }
    // Stored before the import, so a failed import leaves no job whose type
    // contradicts the choice on screen.
    _batch_jobs->set_determination(0, *chosen);
    const fs::path file = _batch_jobs->front().html_path;
    // Card ① follows the choice, so the next files added get the same determination.
    _select_determination(*chosen);
    // The rows on screen were read under the former determination. They go, and the actions are
    // disabled, before the new import starts, so no PDF can be asked from them.
    if (_report) {
        _report.reset();
        table->setRowCount(0);
        _configure_table_headers();
        table_info->setText(QStringLiteral("Détermination modifiée — réimportation…"));
        _set_actions_enabled(false);
    }
    // A file that has vanished meanwhile gets its message from the import path.
    _import_path(file, *chosen);
}

void MainWindow::_load_saved_cadastre()
{
    const models::CadastreInfo saved = services::load_cadastre();
    const std::pair<QLineEdit*, const std::string*> fields[] = {
        {service_edit, &saved.service_cadastre},
        {nature_edit, &saved.nature_affaire},
        {propriete_edit, &saved.propriete_dite},
        {requisition_edit, &saved.requisition},
        {titre_edit, &saved.titre},
        {sd_edit, &saved.sd},
        {sd_numero_edit, &saved.sd_numero},
    };
    bool any = false;
    for (const auto& [edit, value] : fields) {
        // Held signals: one field at a time would save partial references.
        const QSignalBlocker block(edit);
        edit->setText(qt_text(*value));
        any = any || !value->empty();
    }
    // When every field is empty nothing is written, so a first start does not save a blank
    // reference.
    if (any) {
        // Written back complete, once: a reference read from the older
        // location lands in the current one.
        _persist_cadastre();
    }
}

// A failed save must not stop the user's typing or the start of the window, so the exception ends
// here. Each failure is logged, but the status line tells of it once per window, as a save may
// follow each edit.
void MainWindow::_persist_cadastre()
{
    try {
        services::save_cadastre(_cadastre_from_ui());
    } catch (const std::exception& e) {
        logger()->warn("Impossible d'enregistrer le cadastre : {}", services::failure_text(e));
        if (!m_save_hint_shown) {
            m_save_hint_shown = true;
            _update_status(QStringLiteral("Référence foncière non enregistrée — voir le journal"), false);
        }
    }
}

// Saves first, then works out the step again: a report or at least two files give step 3, one file
// without a report gives step 2, and an empty list gives step 1.
void MainWindow::_on_cadastre_changed()
{
    _persist_cadastre();
    if (_report || _batch_jobs->size() >= 2) {
        _set_step(3);
        _refresh_output_ui();
    } else if (_batch_jobs->size() == 1) {
        _set_step(2);
    } else {
        _set_step(1);
    }
}

} // namespace bornelle::ui
