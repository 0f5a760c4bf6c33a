#pragma once

#include "online/online_records.h"

class QWidget;

namespace bornelle::ui {

// The two online steps that the start-up runs once the window is shown, on
// one-shot timers (announcements first, then the update offer). Each returns
// at once: its request runs on a thread of its own, owned by the window, and
// its answer comes back to the window's thread; closing the window ends it.
// Neither ever fails towards its caller.
void maybe_show_announcement(QWidget& window);
void maybe_offer_update(QWidget& window);

// What each step does with its answer, on the window's thread.
void show_announcements(QWidget& window, const online::PolicyInfo& policy);
void offer_update(QWidget& window, const online::UpdateInfo& offer);

} // namespace bornelle::ui
