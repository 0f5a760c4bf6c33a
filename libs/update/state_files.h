#pragma once

#include "platform/bounded_json.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bornelle::update {

// Keys keep the order in which they were set: the files list them so.
using JsonObject = nlohmann::ordered_json;

// Every state file and the job file are small flat objects; a longer or
// deeper one is damaged.
inline constexpr platform::JsonBounds STATE_FILE_BOUNDS{.max_bytes = 1024 * 1024, .max_depth = 64};

// The common form of the state files: the object pretty-printed with two
// spaces per level, ": " after each key, characters outside ASCII as they
// are, no newline after the closing brace.
std::string state_file_text(const JsonObject& object);

// The object of a state file's bytes; absent for anything damaged: not
// UTF-8, a byte-order mark, not JSON, a value other than an object, longer
// or deeper than STATE_FILE_BOUNDS.
std::optional<JsonObject> parse_state_file(std::string_view bytes);

// Writes the object in the common form, creating the folder, through a
// temporary sibling renamed over `path` in one step. Throws
// std::filesystem::filesystem_error.
void write_json(const std::filesystem::path& path, const JsonObject& object);

// The object held by a state file, or absent when the file is missing,
// unreadable or damaged. Never throws.
std::optional<JsonObject> read_json(const std::filesystem::path& path);

// The object of a state file when it holds at least one key, or absent: an
// empty object is no record. Never throws.
std::optional<JsonObject> read_record(const std::filesystem::path& path);

// Deletes the file if it is there; any failure other than a missing file
// is logged as a warning and otherwise ignored.
void clear_path(const std::filesystem::path& path);

// A text value of a state file; a missing key, null or a value of another
// kind reads as empty text.
std::string text_field(const JsonObject& object, std::string_view key);

// The current UTC time as 2025-03-05T14:07:09Z.
std::string utc_timestamp();

// Writes last_good.json with the five keys, the values unchanged.
void record_last_good(std::string_view version, std::string_view setup_path, std::string_view sha256 = {},
                      std::string_view install_dir = {});

// The object of last_good.json, or absent. An empty object is no record:
// it reads as absent too. Callers that write a record only where none
// exists ask this rather than whether the file exists, so that a damaged
// file is replaced.
std::optional<JsonObject> get_last_good();

// The record of pending_verify.json, or absent: when there is one, a smoke
// test was running when the updater stopped.
std::optional<JsonObject> get_pending_verify();

// The reason of repair_request.json ("repair_request" when it has none or
// an empty one), or absent when the file holds no object with a key. The
// file is left in place.
std::optional<std::string> read_repair_request();

} // namespace bornelle::update
