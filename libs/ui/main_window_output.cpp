/*
 * Keeps the output card in step with the window's state: where the PDF goes, which name is
 * proposed and which buttons may be pressed. The handlers lead to _refresh_output_ui, which
 * derives the widgets from the same-folder box, _output_dir, the batch list, the loaded report and
 * the busy flag, and calls _refresh_output_path for the name of a single report. That path lands
 * in pdf_path_edit, which the readiness test and the open actions read back. Opening ends in
 * _open_path, which turns a desktop error into a log line and a warning.
 */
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

// With the box ticked the folder follows the source, and the first batch job wins over the single
// HTML file: a first job /a/x.html gives /a even if later jobs lie in /b. An empty path means no
// folder is known yet.
fs::path MainWindow::_resolved_output_dir() const
{
    if (same_dir_check->isChecked()) {
        if (!_batch_jobs->empty()) {
            return _batch_jobs->front().html_path.parent_path();
        }
        if (!_html_path.empty()) {
            return _html_path.parent_path();
        }
        return {};
    }
    return _output_dir;
}

// True with the box ticked even before an HTML is selected, so it does not promise that
// _resolved_output_dir returns a path. Its callers here also require a batch or a loaded report.
bool MainWindow::folder_known() const
{
    return same_dir_check->isChecked() || !_output_dir.empty();
}

// Asks the disk at each call, so a PDF left at that path by an earlier run counts too. With the
// error_code overload a path that cannot be examined gives false instead of an exception.
bool MainWindow::pdf_ready() const
{
    const QString path = pdf_path_edit->text();
    std::error_code ec;
    return !path.isEmpty() && fs::exists(platform::path_from_text(utf8_text(path)), ec);
}

void MainWindow::_refresh_output_ui()
{
    const bool same = same_dir_check->isChecked();
    folder_auto_label->setVisible(same);
    folder_manual_row->setVisible(!same);
    const fs::path folder = _resolved_output_dir();
    const std::size_t n = _batch_jobs->size();
    // Batch mode starts at two jobs; a list of one job keeps the single-report buttons.
    const bool batch_mode = n > 1;
    if (same) {
        folder_auto_label->setText(folder.empty() ? QStringLiteral("Dossier : sera celui du HTML sélectionné")
                                                  : QStringLiteral("Dossier : %1").arg(qt_path(folder)));
    } else if (!_output_dir.empty()) {
        folder_manual_edit->setText(qt_path(_output_dir));
    } else {
        folder_manual_edit->clear();
        folder_manual_edit->setPlaceholderText(QStringLiteral("Obligatoire — choisissez un dossier de sortie"));
    }
    btn_generate->setVisible(!batch_mode);
    btn_preview->setVisible(!batch_mode);
    btn_batch->setVisible(batch_mode);
    if (batch_mode) {
        pdf_name_label->setText(QStringLiteral("%1 PDF (chacun selon sa détermination)").arg(n) +
                                (folder.empty() ? QStringLiteral(" — choisissez un dossier")
                                                : QStringLiteral(" → %1").arg(qt_path(folder))));
        btn_batch->setEnabled(!_busy && folder_known());
        btn_generate->setEnabled(false);
    } else if (_report && !_html_path.empty()) {
        // Must run before the next line, which reads the path it fills in. When the naming fails
        // the path is cleared, and the generate button stays disabled.
        _refresh_output_path();
        btn_generate->setEnabled(!_busy && folder_known() && !pdf_path_edit->text().isEmpty());
    } else {
        pdf_name_label->setText(QStringLiteral("PDF proposé : —"));
        pdf_path_edit->clear();
        btn_generate->setEnabled(false);
    }
    // Read after the branches above, because they rewrite the path it tests. Batch mode leaves
    // pdf_path_edit alone, so a single report's earlier path may still be ready there; the preview
    // button therefore checks the mode as well.
    const bool ready = pdf_ready();
    btn_preview->setEnabled(ready && !_busy && !batch_mode);
    btn_open_dir->setEnabled(!folder.empty() || ready);
}

void MainWindow::_refresh_output_path()
{
    if (_html_path.empty() || !_report) {
        return;
    }
    const models::CadastreInfo cadastre = _cadastre_from_ui();
    // The report is a variant, so the visit writes the same field whichever kind it holds. It
    // comes before the naming call, which then gets a report carrying what the fields show now.
    std::visit([&](auto& r) { r.cadastre = cadastre; }, *_report);
    const std::optional<fs::path> chosen = _output_dir.empty() ? std::nullopt : std::optional<fs::path>(_output_dir);
    fs::path path;
    try {
        path = services::proposed_output_path(_html_path, chosen, *_report, same_dir_check->isChecked());
    } catch (const std::exception& e) {
        // A bad file-name pattern in the user's settings: said, never fatal.
        pdf_path_edit->clear();
        pdf_name_label->setText(QStringLiteral("PDF proposé : —"));
        // Kept until a later naming succeeds and clears it.
        m_name_error = qt_text(services::failure_text(e));
        _update_status(m_name_error, false);
        return;
    }
    m_name_error.clear();
    pdf_path_edit->setText(qt_path(path));
    pdf_name_label->setText(QStringLiteral("PDF proposé : %1").arg(file_name(path)));
    if (same_dir_check->isChecked()) {
        folder_auto_label->setText(QStringLiteral("Dossier : %1").arg(qt_path(path.parent_path())));
    }
}

void MainWindow::_set_actions_enabled(bool enabled)
{
    // Passing true forces nothing on: the refresh decides from the state. Passing false overrides
    // the generate button, and only after the refresh, which could otherwise enable it again.
    _refresh_output_ui();
    if (!enabled) {
        btn_generate->setEnabled(false);
    }
}

void MainWindow::_on_same_dir_toggled()
{
    _refresh_output_ui();
}

void MainWindow::_on_choose_output_dir()
{
    const QString chosen = file_dialogs().choose_dir(this, QStringLiteral("Choisir le dossier de sortie"));
    // An empty answer leaves the folder and the box as they were.
    if (chosen.isEmpty()) {
        return;
    }
    _output_dir = platform::path_from_text(utf8_text(chosen));
    {
        // The box must be unticked, or _resolved_output_dir would ignore the folder just chosen.
        // Its signals are held back meanwhile, and the one refresh below brings the card up to
        // date.
        const QSignalBlocker block(same_dir_check);
        same_dir_check->setChecked(false);
    }
    _refresh_output_ui();
    _update_status(QStringLiteral("Dossier de sortie : %1").arg(qt_path(_output_dir)));
}

void MainWindow::_on_open_pdf()
{
    // Same rule as its button: nothing while a PDF is written or in batch mode.
    if (_busy || _batch_jobs->size() > 1) {
        return;
    }
    const QString path = pdf_path_edit->text();
    if (path.isEmpty()) {
        information(this, QStringLiteral("PDF"), QStringLiteral("Aucun chemin PDF défini."));
        return;
    }
    if (!pdf_ready()) {
        warning(this, QStringLiteral("PDF introuvable"), QStringLiteral("Générez d'abord le rapport."));
        return;
    }
    _open_path(platform::path_from_text(utf8_text(path)));
}

void MainWindow::_on_open_output_dir()
{
    fs::path folder = _resolved_output_dir();
    // Matches the button's rule in _refresh_output_ui: with no known folder, the PDF's own parent
    // folder serves.
    if (folder.empty() && !pdf_path_edit->text().isEmpty()) {
        folder = platform::path_from_text(utf8_text(pdf_path_edit->text())).parent_path();
    }
    if (folder.empty()) {
        information(this, QStringLiteral("Dossier"), QStringLiteral("Aucun dossier de sortie."));
        return;
    }
    _open_path(folder);
}

bool MainWindow::_open_path(const fs::path& path)
{
    const std::error_code error = platform::desktop().open_path(path);
    if (!error) {
        return true;
    }
    logger()->warn("Ouverture impossible : {} ({})", platform::path_text(path), error.message());
    std::error_code ec;
    // A missing opener gets its own wording, for a folder or a file; other errors get the general
    // failure text. If is_directory itself fails it returns false, and the file wording is used.
    const QString reason =
        !platform::is_missing_opener(error) ? qt_text(services::failure_text(std::system_error(error)))
        : fs::is_directory(path, ec) ? QStringLiteral("Aucun programme n’a été trouvé pour ouvrir ce dossier.")
                                     : QStringLiteral("Aucun programme n’a été trouvé pour ouvrir ce fichier.");
    warning(this, QStringLiteral("Ouverture impossible"), QStringLiteral("%1\n\n%2").arg(qt_path(path), reason));
    return false;
}

} // namespace bornelle::ui
