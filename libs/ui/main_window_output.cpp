#include "ui/main_window.h"

#include "base/core/failure_text.h"
#include "base/qt/qt_text.h"
#include "platform/desktop.h"
#include "platform/path_text.h"
#include "reports/output/pdf_naming.h"
#include "ui/dialogs.h"
#include "ui/file_dialogs.h"
#include "ui/jobs_list.h"
#include "ui/window_shared.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <system_error>
#include <variant>

// Card ③: the output folder, the proposed PDF name and opening the results.
namespace bornelle::ui {

namespace {

namespace fs = std::filesystem;
using services::qt_path;
using services::qt_text;
using services::utf8_text;
using window::file_name;
using window::logger;

} // namespace

fs::path MainWindow::resolved_output_dir() const
{
    if (m_same_dir_check->isChecked()) {
        if (!m_jobs->empty()) {
            return m_jobs->front().html_path.parent_path();
        }
        if (!m_html_path.empty()) {
            return m_html_path.parent_path();
        }
        return {};
    }
    return m_output_dir;
}

bool MainWindow::folder_known() const
{
    return m_same_dir_check->isChecked() || !m_output_dir.empty();
}

bool MainWindow::pdf_ready() const
{
    const QString path = m_pdf_path_edit->text();
    std::error_code ec;
    return !path.isEmpty() && fs::exists(platform::path_from_text(utf8_text(path)), ec);
}

void MainWindow::refresh_output_ui()
{
    const bool same = m_same_dir_check->isChecked();
    m_folder_auto_label->setVisible(same);
    m_folder_manual_row->setVisible(!same);
    const fs::path folder = resolved_output_dir();
    const std::size_t n = m_jobs->size();
    const bool batch_mode = n > 1;
    if (same) {
        m_folder_auto_label->setText(folder.empty() ? QStringLiteral("Dossier : sera celui du HTML sélectionné")
                                                    : QStringLiteral("Dossier : %1").arg(qt_path(folder)));
    } else if (!m_output_dir.empty()) {
        m_folder_manual_edit->setText(qt_path(m_output_dir));
    } else {
        m_folder_manual_edit->clear();
        m_folder_manual_edit->setPlaceholderText(QStringLiteral("Obligatoire — choisissez un dossier de sortie"));
    }
    m_btn_generate->setVisible(!batch_mode);
    m_btn_preview->setVisible(!batch_mode);
    m_btn_batch->setVisible(batch_mode);
    if (batch_mode) {
        m_pdf_name_label->setText(QStringLiteral("%1 PDF (chacun selon sa détermination)").arg(n) +
                                  (folder.empty() ? QStringLiteral(" — choisissez un dossier")
                                                  : QStringLiteral(" → %1").arg(qt_path(folder))));
        m_btn_batch->setEnabled(!m_busy && folder_known());
        m_btn_generate->setEnabled(false);
    } else if (m_report && !m_html_path.empty()) {
        refresh_output_path();
        m_btn_generate->setEnabled(!m_busy && folder_known() && !m_pdf_path_edit->text().isEmpty());
    } else {
        m_pdf_name_label->setText(QStringLiteral("PDF proposé : —"));
        m_pdf_path_edit->clear();
        m_btn_generate->setEnabled(false);
    }
    const bool ready = pdf_ready();
    m_btn_preview->setEnabled(ready && !m_busy && !batch_mode);
    m_btn_open_dir->setEnabled(!folder.empty() || ready);
}

void MainWindow::refresh_output_path()
{
    if (m_html_path.empty() || !m_report) {
        return;
    }
    const models::CadastreInfo cadastre = cadastre_from_ui();
    std::visit([&](auto& r) { r.cadastre = cadastre; }, *m_report);
    const std::optional<fs::path> chosen = m_output_dir.empty() ? std::nullopt : std::optional<fs::path>(m_output_dir);
    fs::path path;
    try {
        path = services::proposed_output_path(m_html_path, chosen, *m_report, m_same_dir_check->isChecked());
    } catch (const std::exception& e) {
        // A bad file-name pattern in the user's settings: said, never fatal.
        m_pdf_path_edit->clear();
        m_pdf_name_label->setText(QStringLiteral("PDF proposé : —"));
        m_name_error = qt_text(services::failure_text(e));
        update_status(m_name_error, false);
        return;
    }
    m_name_error.clear();
    m_pdf_path_edit->setText(qt_path(path));
    m_pdf_name_label->setText(QStringLiteral("PDF proposé : %1").arg(file_name(path)));
    if (m_same_dir_check->isChecked()) {
        m_folder_auto_label->setText(QStringLiteral("Dossier : %1").arg(qt_path(path.parent_path())));
    }
}

void MainWindow::set_actions_enabled(bool enabled)
{
    refresh_output_ui();
    if (!enabled) {
        m_btn_generate->setEnabled(false);
    }
}

void MainWindow::on_same_dir_toggled()
{
    refresh_output_ui();
}

void MainWindow::on_choose_output_dir()
{
    const QString chosen = file_dialogs().choose_dir(this, QStringLiteral("Choisir le dossier de sortie"));
    if (chosen.isEmpty()) {
        return;
    }
    m_output_dir = platform::path_from_text(utf8_text(chosen));
    {
        const QSignalBlocker block(m_same_dir_check);
        m_same_dir_check->setChecked(false);
    }
    refresh_output_ui();
    update_status(QStringLiteral("Dossier de sortie : %1").arg(qt_path(m_output_dir)));
}

void MainWindow::on_open_pdf()
{
    // Same rule as its button: nothing while a PDF is written or in batch mode.
    if (m_busy || m_jobs->size() > 1) {
        return;
    }
    const QString path = m_pdf_path_edit->text();
    if (path.isEmpty()) {
        information(this, QStringLiteral("PDF"), QStringLiteral("Aucun chemin PDF défini."));
        return;
    }
    if (!pdf_ready()) {
        warning(this, QStringLiteral("PDF introuvable"), QStringLiteral("Générez d'abord le rapport."));
        return;
    }
    open_path(platform::path_from_text(utf8_text(path)));
}

void MainWindow::on_open_output_dir()
{
    fs::path folder = resolved_output_dir();
    if (folder.empty() && !m_pdf_path_edit->text().isEmpty()) {
        folder = platform::path_from_text(utf8_text(m_pdf_path_edit->text())).parent_path();
    }
    if (folder.empty()) {
        information(this, QStringLiteral("Dossier"), QStringLiteral("Aucun dossier de sortie."));
        return;
    }
    open_path(folder);
}

bool MainWindow::open_path(const fs::path& path)
{
    const std::error_code error = platform::desktop().open_path(path);
    if (!error) {
        return true;
    }
    logger()->warn("Ouverture impossible : {} ({})", platform::path_text(path), error.message());
    std::error_code ec;
    const QString reason =
        !platform::is_missing_opener(error) ? qt_text(services::failure_text(std::system_error(error)))
        : fs::is_directory(path, ec) ? QStringLiteral("Aucun programme n’a été trouvé pour ouvrir ce dossier.")
                                     : QStringLiteral("Aucun programme n’a été trouvé pour ouvrir ce fichier.");
    warning(this, QStringLiteral("Ouverture impossible"), QStringLiteral("%1\n\n%2").arg(qt_path(path), reason));
    return false;
}

} // namespace bornelle::ui
