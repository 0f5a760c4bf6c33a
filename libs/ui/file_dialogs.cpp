/*
 * Supplies the file and folder choosers as a pair of functions that can be swapped. The built-in
 * pair configures a QFileDialog and runs it through run_file_dialog. The active pair sits in a
 * static value created on first use, which file_dialogs reads and set_file_dialogs exchanges.
 */
#include "ui/file_dialogs.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include <utility>

namespace bornelle::ui {

namespace {

// Qt's own file dialog (where the system gives none) opens with its detail
// columns cut to fit a narrow window; "Date de modification" and the sizes
// must read whole.
int run_file_dialog(QFileDialog& dialog)
{
    QSize size(900, 540);
    if (const QScreen* screen = dialog.screen()) {
        // Each dimension is limited separately: an available area of 800 by 600 gives 760 by 540.
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 60));
    }
    dialog.resize(size);
    for (QTreeView* details : dialog.findChildren<QTreeView*>()) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Must follow the call for all sections, which would otherwise override the stretch of the
        // name column.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    return dialog.exec();
}

FileDialogs qt_dialogs()
{
    FileDialogs d;
    d.open_files = [](QWidget* parent, const QString& title, const QString& start_dir, const QString& filter) {
        QFileDialog dialog(parent, title, start_dir, filter);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        return run_file_dialog(dialog) == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
    d.choose_dir = [](QWidget* parent, const QString& title) {
        QFileDialog dialog(parent, title);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // The emptiness test protects front(), which is undefined on an empty list.
        return run_file_dialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().front()
                   : QString();
    };
    return d;
}

FileDialogs& current()
{
    static FileDialogs dialogs = qt_dialogs();
    return dialogs;
}

} // namespace

const FileDialogs& file_dialogs()
{
    return current();
}

FileDialogs set_file_dialogs(FileDialogs dialogs)
{
    // Filling the gaps here means callers can invoke either member without testing it first.
    FileDialogs defaults = qt_dialogs();
    if (!dialogs.open_files) {
        dialogs.open_files = std::move(defaults.open_files);
    }
    if (!dialogs.choose_dir) {
        dialogs.choose_dir = std::move(defaults.choose_dir);
    }
    // References obtained earlier from file_dialogs() see the new set, because the static object
    // itself is overwritten.
    return std::exchange(current(), std::move(dialogs));
}

} // namespace bornelle::ui
