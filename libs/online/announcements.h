#pragma once

// What the announcement step shows: the due rule over the per-user
// seen-file, the fallback text, the first three, the media rule. No widgets:
// the dialogs only show what this decides.

#include "online/online_records.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bornelle::online {

inline constexpr std::size_t MAX_ANNOUNCEMENTS_SHOWN = 3;
// A last-seen time further ahead than this means the clock was set back.
inline constexpr double FUTURE_SEEN_LIMIT_SECONDS = 24.0 * 3600.0;
// Tens of thousands of announcements fit; a larger seen-file counts as
// damaged, so a huge file neither blocks the window nor fills its memory.
inline constexpr std::size_t MAX_SEEN_FILE_BYTES = 1024 * 1024;
// How long a confirmation waits for another window's to end.
inline constexpr std::chrono::milliseconds SEEN_LOCK_PATIENCE{2000};

inline constexpr const char* DEFAULT_ANNOUNCEMENT_TITLE = "Annonce";
inline constexpr const char* MAINTENANCE_TITLE = "Maintenance";
inline constexpr const char* MAINTENANCE_TEXT =
    "Une maintenance est en cours. Certaines fonctions en ligne peuvent être limitées.";

// Seconds since 1 January 1970 UTC, with a fractional part.
using WallClock = std::function<double()>;
double system_wall_clock();

// announcement_seen.json in the online client's per-user folder (created).
std::filesystem::path seen_file_path();
// The lock file beside the seen-file that confirmations take turns on.
std::filesystem::path seen_lock_path(const std::filesystem::path& seen_file);

// The announcements of `items` that are due, in order: non-objects and
// objects without an id are dropped, an id that is not a whole number is
// dropped with one INFO line; a frequency that is not one counts as 0. The
// seen-file is read once; a missing or damaged one reads as empty, and so
// does one over MAX_SEEN_FILE_BYTES (with one INFO line) or nested too deep.
std::vector<Json> pick_announcements_to_show(const std::vector<Json>& items, const std::filesystem::path& seen_file,
                                             const WallClock& now);

// Records the current time for the id and writes the whole file back
// through the atomic writer, all under the lock of seen_lock_path, so that
// processes confirming at once lose no entry; a damaged file is rewritten
// with this entry alone. A lock not had within SEEN_LOCK_PATIENCE or a file
// that cannot be written is one WARNING and false; the announcement then
// comes back at the next start.
bool mark_shown(long long id, const std::filesystem::path& seen_file, const WallClock& now);

// One announcement as the dialogs show it, defaults applied; its title and
// body without invisible formatting (visible_text), the title shortened to
// MAX_TITLE_CHARS characters.
struct ShownAnnouncement {
    long long id = 0; // 0 or less: a plain message, never recorded or reported
    std::string title;
    std::string body;
    std::string media_url;  // trimmed
    std::string media_type; // "none" when absent
    // media_url passes platform::is_web_address and media_type is exactly "image" or "video".
    bool has_media = false;
};

ShownAnnouncement shown_announcement(const Json& item);

struct AnnouncementPlan {
    bool maintenance = false;
    std::vector<ShownAnnouncement> items; // at most MAX_ANNOUNCEMENTS_SHOWN, in order
};

// The due announcements of the policy, or its single text when none is due.
AnnouncementPlan plan_announcements(const PolicyInfo& policy, const std::filesystem::path& seen_file,
                                    const WallClock& now);

} // namespace bornelle::online
