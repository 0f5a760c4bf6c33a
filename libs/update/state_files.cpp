#include "update/state_files.h"

#include "update/update_paths.h"

#include "base/core/logging.h"
#include "platform/atomic_file.h"
#include "platform/path_text.h"

#include <chrono>
#include <cstdio>
#include <system_error>

namespace bornelle::update {

namespace {

namespace fs = std::filesystem;

} // namespace

std::string state_file_text(const JsonObject& object)
{
    // A text that is not UTF-8 cannot reach JSON as it is; it is written
    // with replacement characters rather than failing the write.
    return object.dump(2, ' ', false, JsonObject::error_handler_t::replace);
}

std::optional<JsonObject> parse_state_file(std::string_view bytes)
{
    // The reader refuses a byte-order mark, bytes that are not UTF-8 inside
    // strings, anything outside strings that is not JSON, and a text too
    // long or nested too deep.
    try {
        JsonObject value = platform::parse_bounded_json<JsonObject>(bytes, STATE_FILE_BOUNDS);
        if (!value.is_object()) {
            return std::nullopt;
        }
        return value;
    } catch (const platform::JsonReadError&) {
        return std::nullopt;
    }
}

void write_json(const fs::path& path, const JsonObject& object)
{
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path());
    }
    platform::write_file_atomically(path, state_file_text(object));
}

std::optional<JsonObject> read_json(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return std::nullopt;
    }
    try {
        return parse_state_file(platform::read_json_file_bytes(path, STATE_FILE_BOUNDS));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<JsonObject> read_record(const fs::path& path)
{
    std::optional<JsonObject> object = read_json(path);
    if (object && object->empty()) {
        return std::nullopt;
    }
    return object;
}

void clear_path(const fs::path& path)
{
    std::error_code error;
    fs::remove(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        services::get_logger("update")->warn("clear {} : {}", platform::path_text(path), error.message());
    }
}

std::string text_field(const JsonObject& object, std::string_view key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return {};
    }
    return found->get<std::string>();
}

std::string utc_timestamp()
{
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

void record_last_good(std::string_view version, std::string_view setup_path, std::string_view sha256,
                      std::string_view install_dir)
{
    JsonObject object;
    object["version"] = version;
    object["setup_path"] = setup_path;
    object["sha256"] = sha256;
    object["install_dir"] = install_dir;
    object["recorded_at"] = utc_timestamp();
    write_json(last_good_path(), object);
}

std::optional<JsonObject> get_last_good()
{
    return read_record(last_good_path());
}

std::optional<JsonObject> get_pending_verify()
{
    return read_record(pending_verify_path());
}

std::optional<std::string> read_repair_request()
{
    const std::optional<JsonObject> object = read_record(repair_request_path());
    if (!object) {
        return std::nullopt;
    }
    std::string reason = text_field(*object, "reason");
    return reason.empty() ? std::string("repair_request") : reason;
}

} // namespace bornelle::update
