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

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("%1 %2").arg(QString::fromUtf8(APP_NAME), QString::fromUtf8(APP_VERSION)));
    if (const QScreen* shown_on = screen()) {
        const WindowSizes sizes = fit_window(shown_on->availableGeometry().size());
        resize(sizes.initial);
        setMinimumSize(sizes.minimum);
    }
    setAcceptDrops(true);

    build_ui();
    build_menu();
    apply_styles();
    wire_events();
    setup_shortcuts();
    load_saved_cadastre();
    set_actions_enabled(false);
    set_step(1);
    update_status(READY_TEXT);
    set_engine_label({});
    m_service_edit->setFocus();
}

MainWindow::~MainWindow()
{
    // The program must never end under a running thread: Qt aborts when a
    // running QThread is destroyed, and the batch's own threads would outlive
    // what they use.
    if (m_cancel) {
        m_cancel->set();
    }
    if (m_thread) {
        m_thread->wait();
    }
}

const std::vector<services::BatchJobItem>& MainWindow::jobs() const
{
    return m_jobs->jobs();
}

void MainWindow::set_step(int step)
{
    QLabel* labels[] = {m_step1, m_step2, m_step3};
    for (int s = 1; s <= 3; ++s) {
        QLabel* label = labels[s - 1];
        label->setObjectName(s < step    ? QStringLiteral("stepItemDone")
                             : s == step ? QStringLiteral("stepItemActive")
                                         : QStringLiteral("stepItem"));
        repolish(label);
    }
}

void MainWindow::update_status(const QString& message, std::optional<bool> ok)
{
    m_status_label->setText(message);
    m_status_label->setObjectName(!ok ? QString() : *ok ? QStringLiteral("statusOk") : QStringLiteral("statusError"));
    repolish(m_status_label);
}

void MainWindow::set_engine_label(const QString& engine)
{
    m_engine_label->setText(engine.isEmpty() ? QString() : QStringLiteral("Moteur PDF : %1").arg(engine));
}

void MainWindow::set_busy(bool busy, const QString& message, bool determinate, int total, bool cancellable)
{
    if (busy && !m_busy) {
        m_focus_before_busy = focusWidget();
    }
    m_busy = busy;
    m_progress_panel->setVisible(busy);
    m_btn_cancel->setVisible(busy && cancellable);
    m_btn_cancel->setEnabled(busy && cancellable);
    for (QWidget* w : std::initializer_list<QWidget*>{m_btn_import, m_drop_zone, m_btn_clear_files, m_btn_clear_multi,
                                                      m_btn_add_files, m_btn_add_for_det, m_determination_combo,
                                                      m_single_det_combo, m_jobs->table()}) {
        w->setEnabled(!busy);
    }
    if (busy) {
        m_busy_label->setText(message.isEmpty() ? QStringLiteral("Traitement en cours…") : message);
        if (determinate && total > 0) {
            m_progress->setRange(0, total);
            m_progress->setValue(0);
            m_progress->setFormat(QStringLiteral("%v / %m"));
            m_progress->setTextVisible(true);
        } else {
            m_progress->setRange(0, 0);
            m_progress->setTextVisible(false);
        }
        m_btn_generate->setEnabled(false);
        m_btn_batch->setEnabled(false);
        m_btn_preview->setEnabled(false);
        if (!message.isEmpty()) {
            update_status(message);
        }
        m_focus_during_busy = focusWidget();
    } else {
        m_busy_label->clear();
        m_progress->setRange(0, 0);
        m_progress->setTextVisible(false);
        refresh_output_ui();
        restore_focus_after_busy();
    }
}

void MainWindow::restore_focus_after_busy()
{
    QWidget* before = std::exchange(m_focus_before_busy, nullptr);
    QWidget* during = std::exchange(m_focus_during_busy, nullptr);
    if (before != nullptr && before != during && focusWidget() == during && before->isVisible() &&
        before->isEnabled()) {
        before->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::on_about()
{
    const services::VendorContact contact = services::get_vendor_contact();
    const QString name = QString::fromUtf8(APP_NAME);
    auto esc = [](const std::string& value) { return qt_text(value).toHtmlEscaped(); };
    // No phone in the settings: no line that announces one.
    const QString phone =
        contact.phone.empty() ? QString() : QStringLiteral("<br>Tél / WhatsApp : %1").arg(esc(contact.phone));
    const QString html = QStringLiteral("<p style=\"font-size:15px;margin:0 0 8px 0;\"><b>%1</b> v%2</p>"
                                        "<p style=\"margin:6px 0;\">Conversion HTML CHC GPS → PDF (VIRARU).</p>"
                                        "<p style=\"margin:12px 0 0 0;\"><b>Support</b><br>%3<br>%4%5</p>")
                             .arg(name.toHtmlEscaped(), QString::fromUtf8(APP_VERSION).toHtmlEscaped(),
                                  esc(contact.name), esc(contact.email), phone);
    show_message(this, QStringLiteral("À propos — ") + name, html, DialogKind::INFO, true);
}

bool MainWindow::refuse_while_busy()
{
    if (!m_busy) {
        return false;
    }
    update_status(BUSY_REFUSED_TEXT);
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_busy) {
        if (m_thread) {
            m_thread->wait(); // reported already; only its last steps remain
        }
        event->accept();
        return;
    }
    event->ignore();
    if (m_close_after == m_run || m_quit_question) {
        return;
    }
    if (m_operation == Operation::batch) {
        const std::uint64_t asked_during = m_run;
        AppDialog question(this, QStringLiteral("Quitter"), QStringLiteral("Annuler la génération et quitter ?"),
                           DialogKind::QUESTION, false, true);
        question.make_no_default();
        m_quit_question = &question;
        const bool yes = run_dialog(question) == QDialog::Accepted;
        m_quit_question = nullptr;
        // The batch may have ended while the question was open: the answer
        // was about it and goes with it.
        if (yes && m_busy && m_run == asked_during) {
            m_close_after = asked_during;
            on_cancel_job();
        }
        return;
    }
    m_close_after = m_run;
    update_status(QStringLiteral("Fermeture à la fin du traitement…"));
}

DeterminationType MainWindow::current_determination() const
{
    return determination_at(m_determination_combo, m_determination_combo->currentIndex())
        .value_or(DeterminationType::FERMETURE_BOUCLES);
}

void MainWindow::select_determination(DeterminationType determination)
{
    select_quietly(m_determination_combo, determination);
}

models::CadastreInfo MainWindow::cadastre_from_ui() const
{
    auto value = [](const QLineEdit* e) { return utf8_text(e->text().trimmed()); };
    models::CadastreInfo c;
    c.service_cadastre = value(m_service_edit);
    c.nature_affaire = value(m_nature_edit);
    c.propriete_dite = value(m_propriete_edit);
    c.requisition = value(m_requisition_edit);
    c.titre = value(m_titre_edit);
    c.sd = value(m_sd_edit);
    c.sd_numero = value(m_sd_numero_edit);
    return c;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        QMainWindow::dragEnterEvent(event);
        return;
    }
    if (refuse_while_busy()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls() && !m_busy) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::dropEvent(QDropEvent* event)
{
    if (refuse_while_busy()) {
        event->ignore();
        return;
    }
    const auto paths = html_paths_from_urls(event->mimeData()->urls());
    if (paths.empty()) {
        return;
    }
    accept_as_copy(*event);
    guarded(this, [&] { on_html_paths_dropped(paths); });
}

void MainWindow::on_html_paths_dropped(const std::vector<fs::path>& paths)
{
    if (refuse_while_busy() || paths.empty()) {
        return;
    }
    add_jobs(paths, current_determination());
}

void MainWindow::on_add_files_for_determination()
{
    if (refuse_while_busy()) {
        return;
    }
    QString start = QDir::currentPath();
    if (!m_jobs->empty()) {
        start = qt_path(m_jobs->front().html_path.parent_path());
    } else if (!m_html_path.empty()) {
        start = qt_path(m_html_path.parent_path());
    }
    const QStringList chosen =
        file_dialogs().open_files(this, QStringLiteral("Fichiers HTML — %1").arg(label_of(current_determination())),
                                  start, QStringLiteral("Fichiers HTML (*.html *.htm)"));
    if (chosen.isEmpty()) {
        return;
    }
    std::vector<fs::path> paths;
    for (const QString& file : chosen) {
        paths.push_back(platform::path_from_text(utf8_text(file)));
    }
    add_jobs(paths, current_determination());
}

void MainWindow::add_jobs(const std::vector<fs::path>& paths, DeterminationType determination)
{
    const auto [added, skipped] = m_jobs->add(paths, determination);
    if (!added && m_jobs->empty()) {
        if (skipped > 0) {
            update_status(QStringLiteral("%1 fichier(s) ignoré(s)").arg(skipped));
        }
        return;
    }
    const std::size_t n = m_jobs->size();
    if (n == 1) {
        refresh_files_ui();
        import_path(m_jobs->front().html_path, m_jobs->front().determination);
        return;
    }
    m_html_path.clear();
    m_report.reset();
    m_table->setRowCount(0);
    std::set<QString> labels;
    for (const services::BatchJobItem& job : m_jobs->jobs()) {
        if (job.determination) {
            labels.insert(label_of(*job.determination));
        }
    }
    QStringList sorted(labels.begin(), labels.end());
    m_table_info->setText(QStringLiteral("Mode masse — %1 fichiers · types : %2")
                              .arg(n)
                              .arg(sorted.isEmpty() ? QStringLiteral("—") : sorted.join(QStringLiteral(", "))));
    refresh_files_ui();
    refresh_output_ui();
    set_step(3);
    QString status = QStringLiteral("%1 fichier(s) prêts — chaque PDF suivra sa détermination.").arg(n);
    if (skipped > 0) {
        status += QStringLiteral(" · %1 fichier(s) ignoré(s)").arg(skipped);
    }
    update_status(status);
}

void MainWindow::remove_job_at(int row)
{
    if (m_busy || row < 0 || static_cast<std::size_t>(row) >= m_jobs->size()) {
        return;
    }
    m_jobs->remove_at(static_cast<std::size_t>(row));
    if (m_jobs->empty()) {
        clear_selected_files();
    } else if (m_jobs->size() == 1) {
        refresh_files_ui();
        import_path(m_jobs->front().html_path, m_jobs->front().determination);
    } else {
        refresh_files_ui();
        refresh_output_ui();
    }
}

void MainWindow::clear_selected_files()
{
    if (m_busy) {
        return;
    }
    m_jobs->clear();
    m_html_path.clear();
    m_report.reset();
    m_table->setRowCount(0);
    m_table_info->setText(TABLE_EMPTY_TEXT);
    refresh_files_ui();
    refresh_output_ui();
    set_step(1);
    update_status(QStringLiteral("Prêt — choisissez la détermination, puis ajoutez des fichiers."));
}

void MainWindow::on_job_determination_changed(int row, DeterminationType determination)
{
    if (m_busy || row < 0 || static_cast<std::size_t>(row) >= m_jobs->size()) {
        return;
    }
    m_jobs->set_determination(static_cast<std::size_t>(row), determination);
    refresh_output_ui();
    const fs::path& file = m_jobs->jobs()[static_cast<std::size_t>(row)].html_path;
    update_status(QStringLiteral("%1 → %2").arg(file_name(file), label_of(determination)));
}

void MainWindow::refresh_files_ui()
{
    const std::size_t n = m_jobs->size();
    m_drop_zone->setVisible(n == 0);
    m_single_file_panel->setVisible(n == 1);
    m_multi_file_panel->setVisible(n > 1);
    m_table_card->setVisible(n <= 1);
    if (n == 1) {
        const services::BatchJobItem& job = m_jobs->front();
        m_single_file_label->setText(file_name(job.html_path));
        select_quietly(m_single_det_combo, job.determination.value_or(current_determination()));
        m_drop_zone->set_file_name(file_name(job.html_path));
    } else if (n > 1) {
        std::map<QString, int> counts;
        for (const services::BatchJobItem& job : m_jobs->jobs()) {
            ++counts[job.determination ? label_of(*job.determination) : QStringLiteral("Auto")];
        }
        QStringList parts;
        for (const auto& [label, count] : counts) {
            parts << QStringLiteral("%1× %2").arg(count).arg(label);
        }
        m_multi_file_count->setText(QStringLiteral("%1 fichiers — %2").arg(n).arg(parts.join(QStringLiteral(" · "))));
        m_jobs->rebuild();
        m_drop_zone->set_file_name({});
    } else {
        m_drop_zone->set_file_name({});
    }
}

void MainWindow::on_determination_changed()
{
    update_status(QStringLiteral("Prochains fichiers → %1").arg(label_of(current_determination())));
}

void MainWindow::on_single_det_changed()
{
    if (m_busy || m_jobs->size() != 1) {
        return;
    }
    const auto chosen = determination_at(m_single_det_combo, m_single_det_combo->currentIndex());
    if (!chosen) {
        return;
    }
    if (m_jobs->front().determination == chosen && m_report) {
        return;
    }
    // Stored before the import, so a failed import leaves no job whose type
    // contradicts the choice on screen.
    m_jobs->set_determination(0, *chosen);
    const fs::path file = m_jobs->front().html_path;
    select_determination(*chosen);
    if (m_report) {
        m_report.reset();
        m_table->setRowCount(0);
        configure_table_headers();
        m_table_info->setText(QStringLiteral("Détermination modifiée — réimportation…"));
        set_actions_enabled(false);
    }
    // A file that has vanished meanwhile gets its message from the import path.
    import_path(file, *chosen);
}

void MainWindow::load_saved_cadastre()
{
    const models::CadastreInfo saved = services::load_cadastre();
    const std::pair<QLineEdit*, const std::string*> fields[] = {
        {m_service_edit, &saved.service_cadastre},
        {m_nature_edit, &saved.nature_affaire},
        {m_propriete_edit, &saved.propriete_dite},
        {m_requisition_edit, &saved.requisition},
        {m_titre_edit, &saved.titre},
        {m_sd_edit, &saved.sd},
        {m_sd_numero_edit, &saved.sd_numero},
    };
    bool any = false;
    for (const auto& [edit, value] : fields) {
        // Held signals: one field at a time would save partial references.
        const QSignalBlocker block(edit);
        edit->setText(qt_text(*value));
        any = any || !value->empty();
    }
    if (any) {
        // Written back complete, once: a reference read from the older
        // location lands in the current one.
        persist_cadastre();
    }
}

void MainWindow::persist_cadastre()
{
    try {
        services::save_cadastre(cadastre_from_ui());
    } catch (const std::exception& e) {
        logger()->warn("Impossible d'enregistrer le cadastre : {}", services::failure_text(e));
        if (!m_save_hint_shown) {
            m_save_hint_shown = true;
            update_status(QStringLiteral("Référence foncière non enregistrée — voir le journal"), false);
        }
    }
}

void MainWindow::on_cadastre_changed()
{
    persist_cadastre();
    if (m_report || m_jobs->size() >= 2) {
        set_step(3);
        refresh_output_ui();
    } else if (m_jobs->size() == 1) {
        set_step(2);
    } else {
        set_step(1);
    }
}

} // namespace bornelle::ui
