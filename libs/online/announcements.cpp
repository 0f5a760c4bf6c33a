/*
 * Chooses which announcements to show, prepares their texts and records when each was shown.
 * plan_announcements filters the policy's items by their frequency against the seen file, turns to
 * the single announcement text when none is due, and limits the list. mark_shown later stores the
 * time under the announcement's id, where the next filtering finds it. Filtering reads the file
 * without the lock; mark_shown holds it while it reads, changes and writes, so that no entry is
 * lost between two windows.
 */
#include "online/announcements.h"

#include "base/core/logging.h"
#include "base/core/settings_json.h"
#include "base/core/white_space.h"
#include "online/json_answer.h"
#include "online/log_text.h"
#include "online/machine_id.h"
#include "online/service_text.h"
#include "online/web_url.h"
#include "platform/atomic_file.h"
#include "platform/bounded_json.h"
#include "platform/file_lock.h"
#include "platform/path_text.h"
#include "platform/web_address.h"

#include <chrono>
#include <memory>
#include <optional>

namespace bornelle::online {

namespace {

constexpr long long FALLBACK_FREQUENCY_HOURS = 24;

// One short line per announcement ever confirmed: a mebibyte is tens of
// thousands of them.
constexpr platform::JsonBounds SEEN_FILE_BOUNDS{.max_bytes = MAX_SEEN_FILE_BYTES, .max_depth = 64};

// Gives an empty object for whatever cannot be used, so callers need no error path. As mark_shown
// starts from this result too, its next write replaces a damaged file with a new one.
Json read_seen(const std::filesystem::path& seen_file)
{
    try {
        Json seen = platform::read_bounded_json<Json>(seen_file, SEEN_FILE_BOUNDS);
        if (seen.is_object()) {
            return seen;
        }
    } catch (const platform::JsonReadError& error) {
        if (error.kind() == platform::JsonReadError::Kind::too_large) {
            services::get_logger("online")->info("Fichier des annonces vues de plus de {} octets, ignoré : {}",
                                                 MAX_SEEN_FILE_BYTES, platform::path_text(seen_file));
        }
    } catch (const std::exception&) {
        // Missing or damaged: every announcement counts as never seen.
    }
    return Json::object();
}

std::string id_key(long long id)
{
    return std::to_string(id);
}

// The whole-number reading of the settings applied to an announcement field.
std::optional<long long> whole_field(const Json& item, std::string_view key)
{
    const Json* value = find_field(item, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return services::whole_number_value(*value);
}

// Separates an item without an id, skipped silently, from one whose id is present but unreadable,
// which is logged.
bool id_missing_or_empty(const Json& item)
{
    const Json* id = find_field(item, "id");
    return id == nullptr || id->is_null() || (id->is_string() && id->get_ref<const std::string&>().empty());
}

// 0.0 means never seen: counted from 1970, the elapsed time then exceeds any ordinary frequency.
double last_seen(const Json& seen, long long id, double now)
{
    const Json* value = find_field(seen, id_key(id));
    if (value == nullptr || !value->is_number()) {
        return 0.0;
    }
    const double last = value->get<double>();
    // A time far in the future (a clock set back) would hide it for good.
    return last > now + FUTURE_SEEN_LIMIT_SECONDS ? 0.0 : last;
}

// Blanks are trimmed only for the test; a text that has content is returned with its own spacing.
std::string text_or(const Json& item, std::string_view key, const std::string& fallback)
{
    const Json* value = find_field(item, key);
    if (value == nullptr) {
        return fallback;
    }
    auto text = services::text_value(*value);
    if (!text || services::trim_white_space(*text).empty()) {
        return fallback;
    }
    return *text;
}

// A text to show: without invisible formatting, the fallback when nothing
// visible is left.
std::string visible_or(const Json& item, std::string_view key, const std::string& fallback)
{
    std::string text = visible_text(text_or(item, key, fallback));
    // A second test is needed because a text made only of invisible characters can pass text_or
    // and be emptied by visible_text.
    return services::trim_white_space(text).empty() ? fallback : text;
}

} // namespace

double system_wall_clock()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::filesystem::path seen_file_path()
{
    return online_dir() / "announcement_seen.json";
}

std::filesystem::path seen_lock_path(const std::filesystem::path& seen_file)
{
    std::filesystem::path lock = seen_file;
    // += extends the file name itself, giving "announcement_seen.json.lock" in the same folder,
    // where / would add a path level.
    lock += ".lock";
    return lock;
}

std::vector<Json> pick_announcements_to_show(const std::vector<Json>& items, const std::filesystem::path& seen_file,
                                             const WallClock& now)
{
    // The file and the clock are read once, so all items are judged against the same state and
    // moment.
    const Json seen = read_seen(seen_file);
    const double current = now();
    std::vector<Json> due;
    for (const Json& item : items) {
        if (!item.is_object() || id_missing_or_empty(item)) {
            continue;
        }
        const auto id = whole_field(item, "id");
        if (!id) {
            services::get_logger("online")->info("Annonce ignorée : identifiant illisible {}",
                                                 log_safe(find_field(item, "id")->dump()));
            continue;
        }
        // A missing, unreadable, zero or negative frequency means the item is due each time,
        // whatever the seen file says.
        long long frequency = whole_field(item, "frequency_hours").value_or(0);
        if (frequency <= 0) {
            due.push_back(item);
            continue;
        }
        // Converted to double before the multiplication, so a huge frequency cannot overflow. 24
        // hours make 86400 seconds: an item seen 90000 seconds ago is due, one seen 80000 seconds
        // ago is not.
        const double wait = static_cast<double>(frequency) * 3600.0;
        if (current - last_seen(seen, *id, current) >= wait) {
            due.push_back(item);
        }
    }
    return due;
}

// Failures end in a logged warning and false, not an exception; the earlier time, if any, then
// still counts.
bool mark_shown(long long id, const std::filesystem::path& seen_file, const WallClock& now)
{
    try {
        // The folder must exist first, since the lock file is placed in it too.
        std::filesystem::create_directories(seen_file.parent_path());
        // Two windows confirming at once: the second reads what the first wrote.
        std::error_code error;
        const std::unique_ptr<platform::FileLock> turn =
            platform::lock_file(seen_lock_path(seen_file), SEEN_LOCK_PATIENCE, error);
        if (!turn) {
            services::get_logger("online")->warn("Impossible d'enregistrer l'annonce vue dans {} : verrou {}",
                                                 platform::path_text(seen_file), error.message());
            return false;
        }
        Json seen = read_seen(seen_file);
        seen[id_key(id)] = now();
        // Output is pure ASCII, and invalid UTF-8 in an old key is replaced instead of making dump
        // throw.
        platform::write_file_atomically(seen_file, seen.dump(2, ' ', true, Json::error_handler_t::replace) + "\n");
        return true;
    } catch (const std::exception& e) {
        services::get_logger("online")->warn("Impossible d'enregistrer l'annonce vue dans {} : {}",
                                             platform::path_text(seen_file), e.what());
    } catch (...) {
        services::get_logger("online")->warn("Impossible d'enregistrer l'annonce vue dans {}",
                                             platform::path_text(seen_file));
    }
    return false;
}

ShownAnnouncement shown_announcement(const Json& item)
{
    ShownAnnouncement shown;
    shown.id = whole_field(item, "id").value_or(0);
    shown.title = shortened_text(visible_or(item, "title", DEFAULT_ANNOUNCEMENT_TITLE), MAX_TITLE_CHARS);
    shown.body = visible_or(item, "body", "");
    shown.media_url = std::string(services::trim_white_space(text_or(item, "media_url", "")));
    shown.media_type = text_or(item, "media_type", "none");
    // The type is compared case-sensitively, so "Image" shows no medium. media_url and media_type
    // stay filled even when this is false, so has_media is the field to test before using them.
    shown.has_media = !shown.media_url.empty() && (shown.media_type == "image" || shown.media_type == "video") &&
                      platform::is_web_address(shown.media_url);
    return shown;
}

AnnouncementPlan plan_announcements(const PolicyInfo& policy, const std::filesystem::path& seen_file,
                                    const WallClock& now)
{
    AnnouncementPlan plan;
    plan.maintenance = policy.maintenance;
    std::vector<Json> due = pick_announcements_to_show(policy.announcements, seen_file, now);
    const std::string single(services::trim_white_space(policy.announcement));
    // The single text is wrapped as an item so that it goes through shown_announcement like the
    // others. When it is blank too, the plan has no items.
    if (due.empty() && !single.empty()) {
        due.push_back(Json{{"id", 0},
                           {"title", DEFAULT_ANNOUNCEMENT_TITLE},
                           {"body", single},
                           {"media_url", ""},
                           {"media_type", "none"},
                           {"frequency_hours", FALLBACK_FREQUENCY_HOURS}});
    }
    for (const Json& item : due) {
        // The limit applies after the filter and in the order received. Nothing is marked as seen
        // here, so items cut off keep their recorded times.
        if (plan.items.size() == MAX_ANNOUNCEMENTS_SHOWN) {
            break;
        }
        plan.items.push_back(shown_announcement(item));
    }
    return plan;
}

} // namespace bornelle::online
