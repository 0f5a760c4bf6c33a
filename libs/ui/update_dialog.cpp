/*
 * Offers a new version and either installs it through a pipeline on a worker thread or opens its
 * download address in the browser. The dialog fixes the choice when it is built; an automatic
 * start creates the thread and the worker, whose signals bring progress, success or failure back
 * to the dialog's thread. The atomic m_cancel is shared with the running pipeline, while m_busy
 * and m_job_written decide what closing the dialog may do. The end of the thread triggers
 * _cleanup_thread, which makes another attempt possible.
 */
#include "ui/update_dialog.h"

#include "base/core/logging.h"
#include "base/qt/qt_text.h"
#include "online/log_text.h"
#include "online/service_text.h"
#include "online/test_trust.h"
#include "platform/desktop.h"
#include "platform/web_address.h"
#include "ui/dialogs.h"
#include "update/update_outcome.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace bornelle::ui {

namespace {

QString qt(const std::string& text)
{
    return QString::fromUtf8(text);
}

// A text of the service as the dialog shows it.
QString shown(const std::string& text)
{
    return qt(online::visible_text(text));
}

// Whether the phase text of a progress signal names `known`.
bool is_phase(const QString& phase, update::PipelinePhase known)
{
    return phase == QLatin1String(update::phase_name(known));
}

} // namespace

// The options hold a pointer to the caller's flag, so the flag must outlive the call. Failures
// leave as exceptions, which _UpdateWorker::run turns into a signal.
UpdatePipeline default_update_pipeline()
{
    return [](const online::UpdateInfo& info, const std::string& current_version,
              const update::PipelineProgress& progress, const std::atomic<bool>& cancel) {
        update::PipelineOptions options;
        options.progress = progress;
        options.require_authenticode = true;
        options.cancel = &cancel;
        options.download.ca_file = online::test_trusted_ca();
        update::prepare_and_launch_update(info, current_version, options);
    };
}

// A phase without a label here is shown under its own name.
QString phase_label(const QString& phase)
{
    using update::PipelinePhase;
    static const std::pair<PipelinePhase, const char*> labels[] = {
        {PipelinePhase::cache, "Verification du cache..."},
        {PipelinePhase::download, "Telechargement..."},
        {PipelinePhase::sha256, "Controle SHA-256..."},
        {PipelinePhase::authenticode, "Verification de la signature..."},
        {PipelinePhase::job, "Preparation de l'installation..."},
        {PipelinePhase::launch, "Lancement de l'installeur..."},
    };
    for (const auto& [known, label] : labels) {
        if (is_phase(phase, known)) {
            return QString::fromUtf8(label);
        }
    }
    return phase;
}

// The cancel flag comes in by reference, because the dialog sets it while the pipeline is running;
// the other arguments are taken by value.
_UpdateWorker::_UpdateWorker(online::UpdateInfo info, std::string current_version, UpdatePipeline pipeline,
                             const std::atomic<bool>& cancel)
    : m_info(std::move(info)), m_current_version(std::move(current_version)), m_pipeline(std::move(pipeline)),
      m_cancel(cancel)
{
}

// Runs on the worker thread and touches no widget; the dialog learns of everything through
// signals. Each run ends in either finished_ok or failed, and the thread's event loop stops only
// on one of them.
void _UpdateWorker::run()
{
    try {
        m_pipeline(
            m_info, m_current_version,
            [this](std::int64_t done, std::int64_t total, update::PipelinePhase phase) {
                // The phase travels as text, and _on_progress compares it with the known names
                // through is_phase.
                emit progress(done, total, QString::fromUtf8(update::phase_name(phase)));
            },
            m_cancel);
        emit finished_ok();
    } catch (const std::exception& e) {
        services::get_logger("update")->error("Preparation update echouee : {}", online::log_safe(e.what()));
        // The signal carries the unfiltered text, unlike the log line; _on_failed passes it
        // through shown before display.
        emit failed(QString::fromUtf8(e.what()));
    } catch (...) {
        services::get_logger("update")->error("Preparation update echouee : erreur inconnue");
        emit failed(QStringLiteral("erreur inconnue"));
    }
}

// m_automatic reads m_info, not the parameter, which has been moved from by then, so m_info must
// be declared before it in the class. The value also rules the button texts and the click handler:
// a version whose last attempt failed is offered as a manual download.
UpdateAvailableDialog::UpdateAvailableDialog(QWidget* parent, online::UpdateInfo info, std::string current_version,
                                             UpdatePipeline pipeline)
    : QDialog(parent), m_info(std::move(info)), m_current_version(std::move(current_version)),
      m_pipeline(std::move(pipeline)), m_automatic(m_info.auto_update && !update::last_attempt_failed(m_info.version))
{
    setWindowTitle(QStringLiteral("Mise a jour disponible"));
    setMinimumWidth(480);
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* header = plain_label(
        QStringLiteral("Version %1 disponible (actuelle : %2)").arg(shown(m_info.version), qt(m_current_version)),
        QStringLiteral("dialogHeaderInfo"), this);
    layout->addWidget(header);

    m_notes = new QTextBrowser(this);
    m_notes->setMinimumHeight(120);
    QString text = m_info.notes.empty() ? QStringLiteral("Nouvelle version de Bornelle.") : shown(m_info.notes);
    if (m_info.auto_update && !m_automatic) {
        // No update loop: a version that failed is only offered by hand.
        text += QStringLiteral("\n\nLa derniere installation automatique de cette version a echoue.");
    }
    if (m_automatic) {
        text += QStringLiteral("\n\nInstallation automatique disponible (telechargement verifie SHA-256 + signature).");
    } else {
        text += QStringLiteral("\n\nTelechargement :\n") + shown(m_info.url);
    }
    // Set as plain text, so markup in the service's notes appears literally and is not rendered.
    m_notes->setPlainText(text);
    layout->addWidget(m_notes);

    if (m_info.mandatory) {
        auto* mandatory = plain_label(QStringLiteral("Cette mise a jour est marquee comme obligatoire."), {}, this);
        mandatory->setStyleSheet(QStringLiteral("color: #b91c1c; font-weight: 600;"));
        layout->addWidget(mandatory);
    }

    m_status = plain_label({}, {}, this);
    m_status->hide();
    layout->addWidget(m_status);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->hide();
    layout->addWidget(m_bar);

    auto* buttons = new QDialogButtonBox(this);
    m_primary =
        buttons->addButton(m_automatic ? QStringLiteral("Installer la mise a jour") : QStringLiteral("Telecharger"),
                           QDialogButtonBox::AcceptRole);
    m_later = buttons->addButton(QStringLiteral("Plus tard"), QDialogButtonBox::RejectRole);
    if (m_info.mandatory) {
        m_later->setEnabled(false);
        m_later->setToolTip(QStringLiteral("Mise a jour obligatoire."));
    }
    layout->addWidget(buttons);
    m_link = new QPushButton(QStringLiteral("Ouvrir le lien dans le navigateur..."), this);
    m_link->setFlat(true);
    // In the manual case the primary button already opens the link.
    m_link->setVisible(m_automatic);
    layout->addWidget(m_link);

    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_automatic) {
            _start_auto_update();
        } else {
            _open_download();
        }
    });
    // Goes straight to the base class, past the busy handling of the override; the button is
    // disabled while an update runs.
    connect(m_later, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    connect(m_link, &QPushButton::clicked, this, [this] { _open_download(); });
}

// The flag comes first, because quit only ends the thread's event loop and does not interrupt a
// pipeline that is still running. The wait then keeps the thread, the worker and the flag alive
// until the run is over.
UpdateAvailableDialog::~UpdateAvailableDialog()
{
    if (m_thread) {
        m_cancel = true;
        m_thread->quit();
        m_thread->wait();
    }
}

// While busy, closing only asks the pipeline to stop. The dialog stays open until the worker
// reports failure, and _on_failed then closes it because m_cancel is set. Once the job is written
// the request is ignored.
void UpdateAvailableDialog::reject()
{
    if (!m_busy) {
        QDialog::reject();
        return;
    }
    if (m_job_written) {
        return; // the updater owns the job now
    }
    m_cancel = true;
    m_status->setText(QStringLiteral("Annulation..."));
}

void UpdateAvailableDialog::_set_busy(bool busy)
{
    m_busy = busy;
    m_primary->setEnabled(!busy);
    m_link->setEnabled(!busy);
    // A mandatory update keeps this button disabled even when nothing is running.
    m_later->setEnabled(!busy && !m_info.mandatory);
    m_bar->setVisible(busy);
    m_status->setVisible(busy);
}

void UpdateAvailableDialog::_start_auto_update()
{
    // The thread pointer stays set until _cleanup_thread has run, so a second start cannot overlap
    // the first.
    if (m_thread) {
        return;
    }
    // Both flags may be left over from an earlier attempt that failed.
    m_cancel = false;
    m_job_written = false;
    _set_busy(true);
    m_status->setStyleSheet(QString());
    m_status->setText(QStringLiteral("Preparation..."));
    // An empty range makes the bar show activity without a percentage.
    m_bar->setRange(0, 0);

    m_thread = std::make_unique<QThread>();
    m_worker = std::make_unique<_UpdateWorker>(m_info, m_current_version, m_pipeline, m_cancel);
    // Done before the start, so that run executes on the new thread and not on the dialog's.
    m_worker->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::started, m_worker.get(), &_UpdateWorker::run);
    connect(m_worker.get(), &_UpdateWorker::progress, this, &UpdateAvailableDialog::_on_progress);
    connect(m_worker.get(), &_UpdateWorker::finished_ok, this, &UpdateAvailableDialog::_on_ready_to_quit);
    connect(m_worker.get(), &_UpdateWorker::failed, this, &UpdateAvailableDialog::_on_failed);
    // The QThread object itself lives in the dialog's thread, so quit is queued there behind the
    // dialog's slot connected above.
    connect(m_worker.get(), &_UpdateWorker::finished_ok, m_thread.get(), &QThread::quit);
    connect(m_worker.get(), &_UpdateWorker::failed, m_thread.get(), &QThread::quit);
    connect(m_thread.get(), &QThread::finished, this, &UpdateAvailableDialog::_cleanup_thread);
    m_thread->start();
}

void UpdateAvailableDialog::_on_progress(qint64 done, qint64 total, const QString& phase)
{
    // The point of no return: a job phase reported as 1 of 1 sets the mark, while 0 of 1 or a
    // total of 0 does not. From then on reject does nothing while the dialog is busy.
    if (is_phase(phase, update::PipelinePhase::job) && done >= total && total > 0) {
        m_job_written = true;
    }
    m_status->setText(phase_label(phase));
    if (is_phase(phase, update::PipelinePhase::download)) {
        if (total > 0) {
            m_bar->setRange(0, 100);
            // Whole percent, so 3 of 12 gives 25. The cap holds the bar at 100 if more arrives
            // than the announced total.
            m_bar->setValue(static_cast<int>(std::min<qint64>(100, done * 100 / total)));
        } else {
            // Without a known total the bar only shows activity.
            m_bar->setRange(0, 0);
        }
        return;
    }
    m_bar->setRange(0, 100);
    // The other phases have two positions only: 30 while under way and 100 when complete.
    m_bar->setValue(done >= total && total > 0 ? 100 : 30);
}

void UpdateAvailableDialog::_on_ready_to_quit()
{
    m_status->setText(QStringLiteral("L'installeur va prendre le relais. Fermeture de l'application..."));
    m_bar->setRange(0, 100);
    m_bar->setValue(100);
    // Cleared before closing, so that a reject arriving now closes the dialog instead of being
    // ignored because the job is written.
    m_busy = false;
    accept();
    QCoreApplication::quit();
}

void UpdateAvailableDialog::_on_failed(const QString& failure)
{
    // A failure may quote the service (an address, a status text).
    const QString message = shown(services::utf8_text(failure));
    _set_busy(false);
    // After a cancellation the failure is the expected end, so the dialog closes without an error
    // message or a question.
    if (m_cancel) {
        QDialog::reject();
        return;
    }
    // Needed because _set_busy(false) has just hidden the label.
    m_status->show();
    m_status->setStyleSheet(QStringLiteral("color: #b91c1c;"));
    // The label gets the first line only, cut at 200 characters, while the question below quotes
    // the whole message. A "No" there leaves the dialog open with its buttons enabled again.
    m_status->setText(QStringLiteral("Echec : ") + message.section(QLatin1Char('\n'), 0, 0).left(200));
    m_bar->hide();
    if (ask_yes_no(this, QStringLiteral("Mise a jour"),
                   QStringLiteral("La mise a jour automatique a echoue :\n\n") + message +
                       QStringLiteral("\n\nOuvrir le telechargement dans le navigateur ?"))) {
        _open_download();
    }
}

void UpdateAvailableDialog::_cleanup_thread()
{
    // The finished signal comes shortly before the thread has really ended, and a QThread must not
    // be destroyed while it runs. The worker goes only after the wait, when no code of its own can
    // still be executing.
    if (m_thread) {
        m_thread->wait();
    }
    m_worker.reset();
    m_thread.reset();
}

void UpdateAvailableDialog::_open_download()
{
    // Only a web address leaves the program; nothing goes to a shell.
    if (platform::is_web_address(m_info.url)) {
        if (auto error = platform::desktop().open_url(m_info.url)) {
            services::get_logger("update")->warn("Ouverture du telechargement impossible : {}", error.message());
        }
    } else {
        services::get_logger("update")->warn("Adresse de telechargement refusee");
    }
    // The dialog closes whether or not the browser opened; a refused address or an opening error
    // is told only in the log.
    accept();
}

} // namespace bornelle::ui
