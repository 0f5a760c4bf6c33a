#pragma once

// What the announcement step shows: the due rule over the per-user
// seen-file, the fallback text, the first three, the media rule. No widgets:
// the dialogs only show what this decides.

#include "app/online/online_records.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bornelle::online {

inline constexpr std::size_t MAX_ANNOUNCEMENTS_SHOWN = 3;
// A last-seen time further ahead than this means the clock was set back.
inline constexpr double FUTURE_SEEN_LIMIT_SECONDS = 24.0 * 3600.0;

inline constexpr const char* DEFAULT_ANNOUNCEMENT_TITLE = "Annonce";
inline constexpr const char* MAINTENANCE_TITLE = "Maintenance";
inline constexpr const char* MAINTENANCE_TEXT =
    "Une maintenance est en cours. Certaines fonctions en ligne peuvent être limitées.";

// Seconds since 1 January 1970 UTC, with a fractional part.
using WallClock = std::function<double()>;
double system_wall_clock();

// announcement_seen.json in the online client's per-user folder (created).
std::filesystem::path seen_file_path();

// The announcements of `items` that are due, in order: non-objects and
// objects without an id are dropped, an id that is not a whole number is
// dropped with one INFO line; a frequency that is not one counts as 0. The
// seen-file is read once; a missing or damaged one reads as empty.
std::vector<Json> pick_announcements_to_show(const std::vector<Json>& items, const std::filesystem::path& seen_file,
                                             const WallClock& now);

// Records the current time for the id and writes the whole file back
// through the atomic writer. A file that cannot be written is one WARNING
// and false; the announcement then comes back at the next start.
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
