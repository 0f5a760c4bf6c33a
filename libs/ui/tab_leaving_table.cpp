#include "ui/tab_leaving_table.h"

#include <QKeyEvent>

namespace bornelle::ui {

TabLeavingTable::TabLeavingTable(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent)
{
    setTabKeyNavigation(false);
}

void TabLeavingTable::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Ctrl+Tab reaches here too: the widget's own Tab handling skips it.
        const bool forward = key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        focusNextPrevChild(forward);
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

} // namespace bornelle::ui
