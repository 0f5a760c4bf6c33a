/*
 * Replaces the window's file dialogs with functions that note what they were asked and return
 * answers set beforehand. The constructor installs them and keeps the set it replaced, which the
 * destructor puts back.
 */
#pragma once

#include "ui/file_dialogs.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace bornelle::testing {

// Every file dialog of the window, answered by a script.
class FileDialogScript {
public:
    FileDialogScript()
    {
        ui::FileDialogs d;
        d.open_files = [this](QWidget*, const QString& title, const QString&, const QString& filter) {
            titles.push_back(title);
            filters.push_back(filter);
            return next_files;
        };
        d.choose_dir = [this](QWidget*, const QString& title) {
            titles.push_back(title);
            return next_dir;
        };
        m_previous = ui::set_file_dialogs(std::move(d));
    }
    ~FileDialogScript() { ui::set_file_dialogs(std::move(m_previous)); }

    // Not used up by a dialog: later ones get the same answer until the test assigns another.
    QStringList next_files;
    QString next_dir;
    // Filled by both kinds of dialog, while filters grows only with open_files, so their indexes
    // need not match.
    std::vector<QString> titles;
    std::vector<QString> filters;

private:
    ui::FileDialogs m_previous;
};

} // namespace bornelle::testing
