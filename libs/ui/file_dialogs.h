#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace bornelle::ui {

// The two file choosers of the window. Tests replace them with scripted
// answers; the real ones are Qt's dialogs.
struct FileDialogs {
    // Returns the chosen files, empty when cancelled.
    std::function<QStringList(QWidget* parent, const QString& title, const QString& start_dir, const QString& filter)>
        open_files;
    // Returns the chosen folder, empty when cancelled.
    std::function<QString(QWidget* parent, const QString& title)> choose_dir;
};

// The choosers in use: Qt's unless replaced.
const FileDialogs& file_dialogs();
// Replaces them (members left empty keep Qt's); returns the previous set.
FileDialogs set_file_dialogs(FileDialogs dialogs);

} // namespace bornelle::ui
