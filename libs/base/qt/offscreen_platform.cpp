/*
 * Chooses Qt's offscreen platform when QT_QPA_PLATFORM is unset or empty, keeping any other value.
 */
#include "base/qt/offscreen_platform.h"

#include <QByteArray>
#include <QtGlobal>

namespace bornelle::services {

void use_offscreen_platform_by_default()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
}

} // namespace bornelle::services
