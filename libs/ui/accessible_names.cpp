#include "ui/accessible_names.h"

#include <QComboBox>
#include <QLabel>

namespace bornelle::ui {

void name_control(QWidget* control, const QString& name)
{
    control->setAccessibleName(name);
    QWidget* parent = control->parentWidget();
    if (qobject_cast<QComboBox*>(control) == nullptr || parent == nullptr) {
        return;
    }
    // A sibling: Qt looks for the labels of a control among its siblings.
    auto* label = new QLabel(name, parent);
    label->setObjectName(QStringLiteral("screenReaderLabel"));
    label->setBuddy(control);
    label->hide();
    QObject::connect(control, &QObject::destroyed, label, &QObject::deleteLater);
}

} // namespace bornelle::ui
