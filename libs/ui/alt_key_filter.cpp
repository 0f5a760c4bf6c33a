#include "ui/alt_key_filter.h"

#include <QKeyEvent>

namespace bornelle::ui {

bool AltKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !key->text().isEmpty() &&
            key->text().at(0).isPrint()) {
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace bornelle::ui
