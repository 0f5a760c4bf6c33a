#pragma once

class QTranslator;

namespace bornelle::ui {

// Loads Qt's French texts (the file dialog's "Regarder dans", "Annuler" on
// standard buttons) from the resources' app/translations folder and installs
// them on the running application. Returns the installed translator (owned
// by the application), or null, with a warning in the log, when the file is
// missing or unreadable: Qt's dialogs then speak English.
QTranslator* install_qt_translation();

} // namespace bornelle::ui
