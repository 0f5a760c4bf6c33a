#pragma once

#include "base/models/determination.h"
#include "base/models/records.h"
#include "reports/batch/batch.h"

#include <QObject>
#include <QThread>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bornelle::ui {

// Reads and parses one report file off the interface thread.
class ImportWorker : public QObject {
    Q_OBJECT
public:
    ImportWorker(std::filesystem::path path, models::DeterminationType determination, models::CadastreInfo cadastre);

public slots:
    void run();

signals:
    // The path exactly as given at construction, so the window can compare
    // it with its own list.
    void finished(const std::filesystem::path& path, const bornelle::models::ParsedReport& report);
    void failed(const QString& message);

private:
    std::filesystem::path m_path;
    models::DeterminationType m_determination;
    models::CadastreInfo m_cadastre;
};

// Writes one PDF; works on its own copy of the report.
class PdfWorker : public QObject {
    Q_OBJECT
public:
    PdfWorker(models::ParsedReport report, std::filesystem::path output);

public slots:
    void run();

signals:
    void finished(const bornelle::models::PdfResult& result);
    void failed(const QString& message);

private:
    models::ParsedReport m_report;
    std::filesystem::path m_output;
};

// Converts a job list; cancellable through a flag that the caller may share,
// so that cancelling never needs a call into a worker that may be gone.
class BatchWorker : public QObject {
    Q_OBJECT
public:
    BatchWorker(std::vector<services::BatchJobItem> jobs, std::filesystem::path output_dir,
                models::CadastreInfo cadastre, int max_workers = 3,
                std::shared_ptr<services::CancelFlag> cancel_flag = nullptr);

    // Sets the flag; any thread, returns at once.
    void cancel() noexcept { m_cancel->set(); }
    bool cancelled() const noexcept { return m_cancel->is_set(); }
    std::shared_ptr<services::CancelFlag> cancel_flag() const { return m_cancel; }

public slots:
    void run();

signals:
    void progress(int current, int total, const QString& name);
    void finished(const std::vector<bornelle::services::BatchItemResult>& results);
    void failed(const QString& message);

private:
    std::vector<services::BatchJobItem> m_jobs;
    std::filesystem::path m_output_dir;
    models::CadastreInfo m_cadastre;
    int m_max_workers;
    std::shared_ptr<services::CancelFlag> m_cancel;
};

// Makes the queued signals of the workers able to carry our records; called
// by run_in_thread, harmless to call again.
void register_worker_types();

// Moves the worker onto a new thread, not yet started. The thread quits and
// the worker deletes itself on its own thread once it has reported; the
// thread object is deleted after it stops. These connections come before
// any the caller adds.
template <class Worker> QThread* run_in_thread(std::unique_ptr<Worker> worker)
{
    register_worker_types();
    auto thread = std::make_unique<QThread>();
    Worker* w = worker.release(); // from here on it deletes itself
    w->moveToThread(thread.get());
    QObject::connect(thread.get(), &QThread::started, w, &Worker::run);
    QObject::connect(w, &Worker::finished, thread.get(), &QThread::quit);
    QObject::connect(w, &Worker::failed, thread.get(), &QThread::quit);
    QObject::connect(w, &Worker::finished, w, &QObject::deleteLater);
    QObject::connect(w, &Worker::failed, w, &QObject::deleteLater);
    QObject::connect(thread.get(), &QThread::finished, thread.get(), &QObject::deleteLater);
    return thread.release(); // deletes itself once stopped
}

} // namespace bornelle::ui
