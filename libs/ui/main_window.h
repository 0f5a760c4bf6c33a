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
    bool busy() const { return m_busy; }
    const std::vector<services::BatchJobItem>& jobs() const;
    const std::filesystem::path& html_path() const { return m_html_path; }
    const std::optional<models::ParsedReport>& report() const { return m_report; }
    // The thread of the operation under way, or null once it is gone.
    QThread* current_thread() const { return m_thread; }

    void set_step(int step);
    // ok: true, false, or absent for a neutral message.
    void update_status(const QString& message, std::optional<bool> ok = std::nullopt);
    void set_engine_label(const QString& engine);
    void set_busy(bool busy, const QString& message = {}, bool determinate = false, int total = 0,
                  bool cancellable = false);

    // Part of the file flow, also reached from drops and tests.
    void on_html_paths_dropped(const std::vector<std::filesystem::path>& paths);
    void add_jobs(const std::vector<std::filesystem::path>& paths, models::DeterminationType determination);
    models::CadastreInfo cadastre_from_ui() const;
    std::filesystem::path resolved_output_dir() const;
    void fill_table(const models::ParsedReport& report);

public slots:
    void on_about();
    void on_add_files_for_determination();
    void clear_selected_files();
    void on_determination_changed();
    void on_single_det_changed();
    void on_cadastre_changed();
    void on_generate_pdf();
    void on_open_pdf();
    void on_choose_output_dir();
    void on_open_output_dir();
    void on_batch_from_selection();
    void on_cancel_job();
    void on_same_dir_toggled();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Operation { none, import, pdf, batch };

    // Building (main_window_build.cpp).
    QFrame* make_card(const QString& title, bool stretch, QVBoxLayout*& body);
    QLabel* form_label(const QString& text, int width = 120);
    void build_ui();
    QWidget* build_header();
    QWidget* build_steps_bar();
    QFrame* build_cadastre_group();
    QFrame* build_card_determination();
    QFrame* build_card_files();
    QFrame* build_card_output();
    QFrame* build_progress_panel();
    QFrame* build_table_section();
    void build_menu();
    void apply_styles();
    void wire_events();
    void setup_shortcuts();

    // Window state, files and the reference form (main_window.cpp).
    void restore_focus_after_busy();
    bool refuse_while_busy();
    models::DeterminationType current_determination() const;
    void select_determination(models::DeterminationType determination);
    void remove_job_at(int row);
    void on_job_determination_changed(int row, models::DeterminationType determination);
    void refresh_files_ui();
    void load_saved_cadastre();
    void persist_cadastre();

    // Preview table (main_window_preview.cpp).
    void configure_table_headers();
    void set_table_headers(bool loops);
    void clear_report();

    // Card ③ (main_window_output.cpp).
    void refresh_output_ui();
    void refresh_output_path();
    void set_actions_enabled(bool enabled);
    bool folder_known() const;
    bool pdf_ready() const;

    // Operations: import, PDF, batch (main_window_operations.cpp).
    void import_path(const std::filesystem::path& path, std::optional<models::DeterminationType> determination);
    std::optional<models::DeterminationType> prepare_import(const std::filesystem::path& path);
    void on_import_ok(const std::filesystem::path& path, const models::ParsedReport& report);
    void on_import_failed(const QString& message);
    void on_pdf_ok(const models::PdfResult& result);
    void on_pdf_failed(const QString& message);
    void start_batch();
    void set_batch_progress(int current, int total, const QString& name);
    void on_batch_ok(const std::vector<services::BatchItemResult>& results);
    void on_batch_failed(const QString& message);
    bool open_path(const std::filesystem::path& path);
    // Shared by every worker report: leaves the busy state and closes the
    // window when a close was asked meanwhile. True when the window closes.
    bool finish_operation();
    template <class Worker, class Connect>
    void start_worker(std::unique_ptr<Worker> worker, Operation operation, Connect connect_handlers);

    // Header and steps bar.
    QLabel* m_step1 = nullptr;
    QLabel* m_step2 = nullptr;
    QLabel* m_step3 = nullptr;

    // Card "Référence foncière".
    QLineEdit* m_service_edit = nullptr;
    QLineEdit* m_propriete_edit = nullptr;
    QLineEdit* m_nature_edit = nullptr;
    QLineEdit* m_requisition_edit = nullptr;
    QLineEdit* m_titre_edit = nullptr;
    QLineEdit* m_sd_edit = nullptr;
    QLineEdit* m_sd_numero_edit = nullptr;

    // Card ①.
    QComboBox* m_determination_combo = nullptr;
    QPushButton* m_btn_add_for_det = nullptr;

    // Card ②.
    HtmlDropZone* m_drop_zone = nullptr;
    QPushButton* m_btn_import = nullptr;
    QFrame* m_single_file_panel = nullptr;
    QLabel* m_single_file_label = nullptr;
    QComboBox* m_single_det_combo = nullptr;
    QPushButton* m_btn_clear_files = nullptr;
    QFrame* m_multi_file_panel = nullptr;
    QLabel* m_multi_file_count = nullptr;
    QPushButton* m_btn_add_files = nullptr;
    QPushButton* m_btn_clear_multi = nullptr;
    JobsList* m_jobs = nullptr;

    // Card ③.
    QCheckBox* m_same_dir_check = nullptr;
    QLabel* m_folder_auto_label = nullptr;
    QWidget* m_folder_manual_row = nullptr;
    QLineEdit* m_folder_manual_edit = nullptr;
    QPushButton* m_btn_choose_dir = nullptr;
    QLabel* m_pdf_name_label = nullptr;
    QLineEdit* m_pdf_path_edit = nullptr;
    QPushButton* m_btn_generate = nullptr;
    QPushButton* m_btn_batch = nullptr;
    QPushButton* m_btn_preview = nullptr;
    QPushButton* m_btn_open_dir = nullptr;

    // Progress panel.
    QFrame* m_progress_panel = nullptr;
    QLabel* m_busy_label = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_btn_cancel = nullptr;

    // Card "Aperçu des données".
    QFrame* m_table_card = nullptr;
    QLabel* m_table_info = nullptr;
    QTableWidget* m_table = nullptr;

    // Status bar.
    QLabel* m_status_label = nullptr;
    QLabel* m_engine_label = nullptr;

    QScrollArea* m_scroll = nullptr;

    std::filesystem::path m_html_path;
    std::optional<models::ParsedReport> m_report;
    std::filesystem::path m_output_dir;
    bool m_busy = false;
    QPointer<QObject> m_worker;
    QPointer<QThread> m_thread;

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
