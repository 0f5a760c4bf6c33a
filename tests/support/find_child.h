#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <stdexcept>
#include <string>

namespace bornelle::testing {

// The one descendant of `root` of type T with object name `name` and, when
// `text` is given, showing that text (for the style names several buttons
// share). A name that is missing or matches more than one is an error that
// says which, thrown so that a test stops there and a benchmark ends.
template <class T> T* find_child(const QObject& root, const QString& name, const QString& text = {})
{
    QList<T*> found;
    for (T* child : root.template findChildren<T*>(name)) {
        if (text.isEmpty() || child->property("text").toString() == text) {
            found.append(child);
        }
    }
    if (found.size() == 1) {
        return found.front();
    }
    std::string what =
        std::to_string(found.size()) + " " + T::staticMetaObject.className() + " named \"" + name.toStdString() + "\"";
    if (!text.isEmpty()) {
        what += " showing \"" + text.toStdString() + "\"";
    }
    throw std::runtime_error(what + " in " + root.metaObject()->className() + " \"" + root.objectName().toStdString() +
                             "\", not one");
}

// The nearest ancestor of `widget` named `name`.
template <class T> T* enclosing(const QObject& widget, const QString& name)
{
    for (QObject* p = widget.parent(); p != nullptr; p = p->parent()) {
        if (auto* hit = qobject_cast<T*>(p); hit != nullptr && p->objectName() == name) {
            return hit;
        }
    }
    throw std::runtime_error(std::string("no ") + T::staticMetaObject.className() + " named \"" + name.toStdString() +
                             "\" around \"" + widget.objectName().toStdString() + "\"");
}

} // namespace bornelle::testing
