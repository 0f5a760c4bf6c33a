/*
 * Installs a process-wide handler that passes Qt's messages to the "qt" logger, each at the
 * matching level.
 */
#include "base/qt/qt_log_bridge.h"

#include "base/core/logging.h"

#include <QString>
#include <QtGlobal>

namespace bornelle::services {

namespace {

void qt_message_to_log(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    static const auto logger = get_logger("qt");
    const std::string text = message.toStdString();
    switch (type) {
    case QtDebugMsg:
        logger->debug("{}", text);
        break;
    case QtInfoMsg:
        logger->info("{}", text);
        break;
    case QtWarningMsg:
        logger->warn("{}", text);
        break;
    // A fatal message is logged as critical; Qt still ends the program once the handler returns.
    case QtCriticalMsg:
    case QtFatalMsg:
        logger->critical("{}", text);
        break;
    }
}

} // namespace

void send_qt_messages_to_log()
{
    qInstallMessageHandler(qt_message_to_log);
}

} // namespace bornelle::services
