#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace quillo::testing {

// The descendant of `parent` with that object name; a test that looks for a widget that is not
// there stops at once, naming it.
template <typename T> T* child(const QObject& parent, const QString& name)
{
    T* found = parent.findChild<T*>(name);
    if (found == nullptr) {
        qFatal("no widget named %s", qPrintable(name));
    }
    return found;
}

}  // namespace quillo::testing
