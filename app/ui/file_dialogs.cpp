/*
 * Keeps one shared set of file choosers, backed by QFileDialog until set_file_dialogs installs
 * another. file_dialogs() returns a reference to that set, so a reference kept across a
 * replacement sees the new choosers.
 */
#include "app/ui/file_dialogs.h"

#include <QFileDialog>

#include <utility>

namespace bornelle::ui {

namespace {

FileDialogs qt_dialogs()
{
    FileDialogs d;
    d.open_files = [](QWidget* parent, const QString& title, const QString& start_dir, const QString& filter) {
        return QFileDialog::getOpenFileNames(parent, title, start_dir, filter);
    };
    d.choose_dir = [](QWidget* parent, const QString& title) {
        return QFileDialog::getExistingDirectory(parent, title);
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
    // Gaps are filled before the swap, so the stored set has both members callable. They are
    // filled with Qt's choosers, not with those of the set being replaced.
    FileDialogs defaults = qt_dialogs();
    if (!dialogs.open_files) {
        dialogs.open_files = std::move(defaults.open_files);
    }
    if (!dialogs.choose_dir) {
        dialogs.choose_dir = std::move(defaults.choose_dir);
    }
    return std::exchange(current(), std::move(dialogs));
}

} // namespace bornelle::ui
