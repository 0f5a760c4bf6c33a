#pragma once

#include <QString>

class QWidget;

namespace bornelle::ui {

// Names a control for screen readers on every system: its accessible name
// and, for a list, a hidden label beside it that names it. Qt on Linux
// gives AT-SPI a list's current entry as its name and tells which list it
// is only through the label that points to it.
void name_control(QWidget* control, const QString& name);

} // namespace bornelle::ui
