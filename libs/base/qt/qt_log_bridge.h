#pragma once

namespace bornelle::services {

// Sends Qt's own messages (about the platform, the runtime folder, fonts)
// to the application log under the component "qt", at their level, instead
// of standard error where they would mix with a program's results. Call
// before the Qt application object is made.
void send_qt_messages_to_log();

} // namespace bornelle::services
