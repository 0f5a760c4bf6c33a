#pragma once

#include "base/models/determination.h"
#include "base/models/records.h"
#include "reports/batch/batch.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QThread>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace bornelle::ui {

class HtmlDropZone;
class JobsList;

// The application's only window: the reference form, then the three steps
// (determination, report files, output), the progress panel and the preview.
// Its widgets are its own; tests find them by object name.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // The window's state, read by the tests.
    bool busy() const { return _busy; }
    const std::vector<services::BatchJobItem>& jobs() const;
    const std::filesystem::path& html_path() const { return _html_path; }
    const std::optional<models::ParsedReport>& report() const { return _report; }
    // The thread of the operation under way, or null once it is gone.
    QThread* current_thread() const { return _thread; }

    void _set_step(int step);
    // ok: true, false, or absent for a neutral message.
    void _update_status(const QString& message, std::optional<bool> ok = std::nullopt);
    void _set_engine_label(const QString& engine);
    void _set_busy(bool busy, const QString& message = {}, bool determinate = false, int total = 0,
                   bool cancellable = false);

    // Part of the file flow, also reached from drops and tests.
    void _on_html_paths_dropped(const std::vector<std::filesystem::path>& paths);
    void _add_jobs(const std::vector<std::filesystem::path>& paths, models::DeterminationType determination);
    models::CadastreInfo _cadastre_from_ui() const;
    std::filesystem::path _resolved_output_dir() const;
    void _fill_table(const models::ParsedReport& report);

public slots:
    void _on_about();
    void _on_add_files_for_determination();
    void _clear_selected_files();
    void _on_determination_changed();
    void _on_single_det_changed();
    void _on_cadastre_changed();
    void _on_generate_pdf();
    void _on_open_pdf();
    void _on_choose_output_dir();
    void _on_open_output_dir();
    void _on_batch_from_selection();
    void _on_cancel_job();
    void _on_same_dir_toggled();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Operation { none, import, pdf, batch };

    // Building (main_window_build.cpp).
    QFrame* _make_card(const QString& title, bool stretch, QVBoxLayout*& body);
    QLabel* _label(const QString& text, int width = 120);
    void _build_ui();
    QWidget* build_header();
    QWidget* build_steps_bar();
    QFrame* _build_cadastre_group();
    QFrame* _build_card_determination();
    QFrame* _build_card_files();
    QFrame* _build_card_output();
    QFrame* build_progress_panel();
    QFrame* _build_table_section();
    void _build_menu();
    void _apply_styles();
    void _wire_events();
    void _setup_shortcuts();

    // Window state, files and the reference form (main_window.cpp).
    void restore_focus_after_busy();
    bool refuse_while_busy();
    models::DeterminationType _current_determination() const;
    void _select_determination(models::DeterminationType determination);
    void _remove_job_at(int row);
    void _on_job_determination_changed(int row, models::DeterminationType determination);
    void _refresh_files_ui();
    // The jobs table made anew from the list (the list's own rebuild).
    void _rebuild_jobs_table();
    void _load_saved_cadastre();
    void _persist_cadastre();

    // Preview table (main_window_preview.cpp).
    void _configure_table_headers();
    void set_table_headers(bool loops);
    void clear_report();

    // Card ③ (main_window_output.cpp).
    void _refresh_output_ui();
    void _refresh_output_path();
    void _set_actions_enabled(bool enabled);
    bool folder_known() const;
    bool pdf_ready() const;

    // Operations: import, PDF, batch (main_window_operations.cpp).
    void _import_path(const std::filesystem::path& path, std::optional<models::DeterminationType> determination);
    std::optional<models::DeterminationType> _prepare_import(const std::filesystem::path& path);
    void _on_import_ok(const std::filesystem::path& path, const models::ParsedReport& report);
    void _on_import_failed(const QString& message);
    void _on_pdf_ok(const models::PdfResult& result);
    void _on_pdf_failed(const QString& message);
    void _start_batch();
    void _set_batch_progress(int current, int total, const QString& name);
    void _on_batch_ok(const std::vector<services::BatchItemResult>& results);
    void _on_batch_failed(const QString& message);
    bool _open_path(const std::filesystem::path& path);
    // Shared by every worker report: leaves the busy state and closes the
    // window when a close was asked meanwhile. True when the window closes.
    bool finish_operation();
    template <class Worker, class Connect>
    void start_worker(std::unique_ptr<Worker> worker, Operation operation, Connect connect_handlers);

    // Header and steps bar.
    QLabel* step1 = nullptr;
    QLabel* step2 = nullptr;
    QLabel* step3 = nullptr;

    // Card "Référence foncière".
    QLineEdit* service_edit = nullptr;
    QLineEdit* propriete_edit = nullptr;
    QLineEdit* nature_edit = nullptr;
    QLineEdit* requisition_edit = nullptr;
    QLineEdit* titre_edit = nullptr;
    QLineEdit* sd_edit = nullptr;
    QLineEdit* sd_numero_edit = nullptr;

    // Card ①.
    QComboBox* determination_combo = nullptr;
    QPushButton* btn_add_for_det = nullptr;

    // Card ②.
    HtmlDropZone* drop_zone = nullptr;
    QPushButton* btn_import = nullptr;
    QFrame* single_file_panel = nullptr;
    QLabel* single_file_label = nullptr;
    QComboBox* single_det_combo = nullptr;
    QPushButton* btn_clear_files = nullptr;
    QFrame* multi_file_panel = nullptr;
    QLabel* multi_file_count = nullptr;
    QPushButton* btn_add_files = nullptr;
    QPushButton* btn_clear_multi = nullptr;
    JobsList* _batch_jobs = nullptr;

    // Card ③.
    QCheckBox* same_dir_check = nullptr;
    QLabel* folder_auto_label = nullptr;
    QWidget* folder_manual_row = nullptr;
    QLineEdit* folder_manual_edit = nullptr;
    QPushButton* btn_choose_dir = nullptr;
    QLabel* pdf_name_label = nullptr;
    QLineEdit* pdf_path_edit = nullptr;
    QPushButton* btn_generate = nullptr;
    QPushButton* btn_batch = nullptr;
    QPushButton* btn_preview = nullptr;
    QPushButton* btn_open_dir = nullptr;

    // Progress panel.
    QFrame* m_progress_panel = nullptr;
    QLabel* busy_label = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* btn_cancel = nullptr;

    // Card "Aperçu des données".
    QFrame* m_table_card = nullptr;
    QLabel* table_info = nullptr;
    QTableWidget* table = nullptr;

    // Status bar.
    QLabel* status_label = nullptr;
    QLabel* engine_label = nullptr;

    QScrollArea* m_scroll = nullptr;

    std::filesystem::path _html_path;
    std::optional<models::ParsedReport> _report;
    std::filesystem::path _output_dir;
    bool _busy = false;
    QPointer<QObject> _worker;
    QPointer<QThread> _thread;

    Operation m_operation = Operation::none;
    // The window's own handle on the running batch's flag: cancelling never
    // calls into a worker that may already be gone.
    std::shared_ptr<services::CancelFlag> m_cancel;
    // Counts the operations started; a close asked during one is kept with
    // its number, so it can never act on a later operation.
    std::uint64_t m_run = 0;
    std::optional<std::uint64_t> m_close_after;
    QPointer<QDialog> m_quit_question;
    bool m_save_hint_shown = false;
    // Why the last PDF name could not be built, empty when it could.
    QString m_name_error;
    // The control that had the keyboard focus when the busy state began,
    // and the one Qt moved it to when that control was disabled: once the
    // operation ends the focus goes back, unless the user moved it since.
    QPointer<QWidget> m_focus_before_busy;
    QPointer<QWidget> m_focus_during_busy;
};

} // namespace bornelle::ui
