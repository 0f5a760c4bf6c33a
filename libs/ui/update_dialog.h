#pragma once

#include "online/online_records.h"
#include "update/update_pipeline.h"

#include <QDialog>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;

namespace bornelle::ui {

// Runs the update pipeline; tests put a scripted one in its place.
using UpdatePipeline = std::function<void(const online::UpdateInfo&, const std::string& current_version,
                                          const update::PipelineProgress&, const std::atomic<bool>& cancel)>;

// The application's pipeline: a valid signature required.
UpdatePipeline default_update_pipeline();

// Runs the pipeline once on its thread and reports by signals.
class _UpdateWorker : public QObject { // NOLINT(bugprone-reserved-identifier): the window's own name for it
    Q_OBJECT
public:
    _UpdateWorker(online::UpdateInfo info, std::string current_version, UpdatePipeline pipeline,
                  const std::atomic<bool>& cancel);

    void run();

signals:
    void progress(qint64 done, qint64 total, const QString& phase);
    void finished_ok();
    void failed(const QString& message);

private:
    online::UpdateInfo m_info;
    std::string m_current_version;
    UpdatePipeline m_pipeline;
    const std::atomic<bool>& m_cancel;
};

// The offer of a newer version: notes, then the automatic installation
// (progress on a worker thread, the application quits once the updater has
// taken the job) or the manual download in the browser.
class UpdateAvailableDialog : public QDialog {
    Q_OBJECT
public:
    UpdateAvailableDialog(QWidget* parent, online::UpdateInfo info, std::string current_version,
                          UpdatePipeline pipeline = default_update_pipeline());
    // Waits for the worker's thread: closing during a download never aborts.
    ~UpdateAvailableDialog() override;

    QPushButton* primary_button() const { return m_primary; }
    QPushButton* later_button() const { return m_later; }
    QPushButton* link_button() const { return m_link; }
    QLabel* status_label() const { return m_status; }
    QProgressBar* progress_bar() const { return m_bar; }
    QTextBrowser* notes_view() const { return m_notes; }
    bool busy() const { return m_busy; }
    // False when only the manual download is offered.
    bool automatic() const { return m_automatic; }
    const online::UpdateInfo& info() const { return m_info; }

    // Escape and the close control: while busy, a cancel until the job is
    // written, refused after.
    void reject() override;

    void _set_busy(bool busy);
    void _start_auto_update();
    void _on_progress(qint64 done, qint64 total, const QString& phase);
    void _on_ready_to_quit();
    void _on_failed(const QString& message);
    void _cleanup_thread();
    void _open_download();

private:
    online::UpdateInfo m_info;
    std::string m_current_version;
    UpdatePipeline m_pipeline;
    bool m_automatic = false;
    bool m_busy = false;
    bool m_job_written = false;
    std::atomic<bool> m_cancel{false};
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<_UpdateWorker> m_worker;

    QTextBrowser* m_notes = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_later = nullptr;
    QPushButton* m_link = nullptr;
};

// The label of a pipeline phase in the status line; its own name when unknown.
QString phase_label(const QString& phase);

} // namespace bornelle::ui
