#include "update/update_job.h"

#include "base/core/logging.h"
#include "base/core/white_space.h"
#include "platform/bounded_json.h"
#include "platform/path_text.h"
#include "platform/process_id.h"
#include "update/verification.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <system_error>

namespace bornelle::update {

namespace {

namespace fs = std::filesystem;

std::string normalised(const fs::path& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) {
        return platform::path_text(path.lexically_normal());
    }
    fs::path resolved = fs::weakly_canonical(absolute, error);
    return platform::path_text(error ? absolute.lexically_normal() : resolved);
}

// A key of the file read as text: absent when missing or null, a refusal
// (nothing) when it holds another kind of value.
struct TextKey {
    bool ok = true;
    std::optional<std::string> value;
};

TextKey text_key(const JsonObject& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return {};
    }
    if (!found->is_string()) {
        return {false, std::nullopt};
    }
    return {true, found->get<std::string>()};
}

// A whole number as Python's int() reads a JSON value: an integer, a
// number with no fraction, or digits with an optional sign and blanks.
// Missing, null and "" give the default. Booleans are refused.
std::optional<std::int64_t> whole_number(const JsonObject& object, const char* key, std::int64_t missing)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return missing;
    }
    if (found->is_number_integer()) {
        if (found->is_number_unsigned() &&
            found->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return found->get<std::int64_t>();
    }
    if (found->is_number_float()) {
        const double value = found->get<double>();
        if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) > 9.0e15) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    if (!found->is_string()) {
        return std::nullopt;
    }
    std::string_view text = services::trim_white_space(found->get_ref<const std::string&>());
    if (found->get_ref<const std::string&>().empty()) {
        return missing;
    }
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// A flag: missing takes the default; a present value counts by its truth.
bool flag(const JsonObject& object, const char* key, bool missing)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        return missing;
    }
    switch (found->type()) {
    case JsonObject::value_t::null:
        return false;
    case JsonObject::value_t::boolean:
        return found->get<bool>();
    case JsonObject::value_t::number_integer:
    case JsonObject::value_t::number_unsigned:
    case JsonObject::value_t::number_float:
        return found->get<double>() != 0.0;
    case JsonObject::value_t::string:
        return !found->get_ref<const std::string&>().empty();
    case JsonObject::value_t::array:
    case JsonObject::value_t::object:
        return !found->empty();
    case JsonObject::value_t::binary:
        return true;
    case JsonObject::value_t::discarded:
        break;
    }
    return false;
}

} // namespace

JsonObject UpdateJob::to_dict() const
{
    JsonObject object;
    object["schema_version"] = schema_version;
    object["job_id"] = job_id;
    object["created_at"] = created_at;
    object["from_version"] = from_version;
    object["to_version"] = to_version;
    object["setup_path"] = setup_path;
    object["sha256"] = sha256;
    object["package_type"] = package_type;
    object["app_pid"] = app_pid;
    object["install_dir"] = install_dir;
    object["main_exe"] = main_exe;
    object["relaunch"] = relaunch;
    object["mandatory"] = mandatory;
    object["notes"] = notes;
    object["previous_setup_path"] = previous_setup_path;
    object["previous_sha256"] = previous_sha256;
    object["run_smoke_test"] = run_smoke_test;
    return object;
}

std::string new_uuid4()
{
    static thread_local std::mt19937_64 random{[] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }()};
    unsigned char bytes[16];
    for (int half = 0; half < 2; ++half) {
        std::uint64_t word = random();
        for (int i = 0; i < 8; ++i) {
            bytes[half * 8 + i] = static_cast<unsigned char>(word >> (8 * i));
        }
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += DIGITS[bytes[i] >> 4];
        text += DIGITS[bytes[i] & 0x0F];
    }
    return text;
}

UpdateJob new_job(const NewJob& args)
{
    UpdateJob job;
    job.schema_version = JOB_SCHEMA_VERSION;
    job.job_id = new_uuid4();
    job.created_at = utc_timestamp();
    job.from_version = args.from_version;
    job.to_version = args.to_version;
    job.setup_path = normalised(args.setup_path);
    job.sha256 = normalised_hash_text(args.sha256);
    job.package_type = args.package_type;
    job.app_pid = args.app_pid ? *args.app_pid : static_cast<std::int64_t>(platform::current_process_id());
    job.install_dir = normalised(args.install_dir);
    job.main_exe = normalised(args.main_exe);
    job.relaunch = true;
    job.mandatory = args.mandatory;
    job.notes = args.notes;
    job.previous_setup_path =
        args.previous_setup_path && !args.previous_setup_path->empty() ? normalised(*args.previous_setup_path) : "";
    job.previous_sha256 = normalised_hash_text(args.previous_sha256);
    job.run_smoke_test = args.run_smoke_test;
    return job;
}

fs::path write_pending_job(const UpdateJob& job, const fs::path& path)
{
    write_json(path, job.to_dict());
    services::get_logger("update")->info("pending_job ecrit : {} ({})", platform::path_text(path), job.job_id);
    return path;
}

std::optional<UpdateJob> parse_pending_job(std::string_view bytes)
{
    const std::optional<JsonObject> parsed = parse_state_file(bytes);
    if (!parsed) {
        return std::nullopt;
    }
    const JsonObject& object = *parsed;

    UpdateJob job;
    struct Text {
        const char* key;
        std::string* field;
        bool required;
    };
    const Text texts[] = {
        {"job_id", &job.job_id, true},
        {"created_at", &job.created_at, false},
        {"from_version", &job.from_version, false},
        {"to_version", &job.to_version, true},
        {"setup_path", &job.setup_path, true},
        {"sha256", &job.sha256, false},
        {"package_type", &job.package_type, false},
        {"install_dir", &job.install_dir, false},
        {"main_exe", &job.main_exe, false},
        {"notes", &job.notes, false},
        {"previous_setup_path", &job.previous_setup_path, false},
        {"previous_sha256", &job.previous_sha256, false},
    };
    for (const Text& text : texts) {
        const TextKey value = text_key(object, text.key);
        if (!value.ok || (text.required && !value.value)) {
            return std::nullopt;
        }
        *text.field = value.value.value_or("");
    }
    if (job.package_type.empty()) {
        job.package_type = "innosetup";
    }

    const std::optional<std::int64_t> schema = whole_number(object, "schema_version", 0);
    const std::optional<std::int64_t> pid = whole_number(object, "app_pid", 0);
    if (!schema || !pid || *schema < std::numeric_limits<int>::min() || *schema > std::numeric_limits<int>::max() ||
        *pid < 0 || *pid > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    job.schema_version = *schema == 0 ? JOB_SCHEMA_VERSION : static_cast<int>(*schema);
    job.app_pid = *pid;

    job.relaunch = flag(object, "relaunch", true);
    job.mandatory = flag(object, "mandatory", false);
    job.run_smoke_test = flag(object, "run_smoke_test", true);
    return job;
}

std::optional<UpdateJob> read_pending_job(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return std::nullopt;
    }
    try {
        return parse_pending_job(platform::read_json_file_bytes(path, STATE_FILE_BOUNDS));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void clear_pending_job(const fs::path& path)
{
    std::error_code error;
    fs::remove(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        services::get_logger("update")->warn("Impossible de supprimer pending_job : {}", error.message());
    }
}

} // namespace bornelle::update
