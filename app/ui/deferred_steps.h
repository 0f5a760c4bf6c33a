#pragma once

class QWidget;

namespace bornelle::ui {

// The two online steps that the start-up runs once the window is shown, on
// one-shot timers (announcements first, then the update offer). Neither ever
// fails towards its caller.
void maybe_show_announcement(QWidget& window);
void maybe_offer_update(QWidget& window);

} // namespace bornelle::ui
