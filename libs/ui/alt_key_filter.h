#pragma once

#include <QObject>

namespace bornelle::ui {

// Keeps Alt+letter out of the text fields it watches: such a key is a menu
// mnemonic or nothing, never a character to type. Ctrl+Alt (AltGr on
// Windows, which types "@" or "€") passes.
class AltKeyFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace bornelle::ui
