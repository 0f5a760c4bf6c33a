#pragma once

#include <QTableWidget>

namespace bornelle::ui {

// A table that Tab, Shift+Tab and Ctrl+Tab leave for the next or previous
// control, with or without modifiers; the arrow keys move within it. Qt's
// own tables keep Tab for moving between cells and wrap around, which
// leaves a keyboard user no way past them.
class TabLeavingTable : public QTableWidget {
    Q_OBJECT
public:
    TabLeavingTable(int rows, int columns, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace bornelle::ui
