#include "trellin/job.h"

#include "trellin/text.h"

#include "platform/ascii_case.h"
#include "platform/bounded_json.h"
#include "platform/executable_name.h"
#include "platform/path_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace trellin {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A job is a flat object of a few hundred bytes.
constexpr platform::JsonBounds JOB_BOUNDS{.max_bytes = 1024 * 1024, .max_depth = 64};

// The keys read as text. A number stands for its decimal text; any other
// kind of value is refused, never printed: a value nested deep enough would
// overflow the stack of the printer.
constexpr std::array<const char*, 11> TEXT_KEYS = {
    "job_id",      "from_version", "to_version", "setup_path",          "sha256",          "package_type",
    "install_dir", "main_exe",     "notes",      "previous_setup_path", "previous_sha256",
};

// Refuses a text key that holds neither a text, a number nor null, and a
// text with a NUL character in any key that the updater acts on (a path cut
// at the NUL would be checked and used as another one). The notes are only
// carried.
Result<void> check_text_keys(const Json& object)
{
    for (const char* key : TEXT_KEYS) {
        auto it = object.find(key);
        if (it == object.end() || it->is_null() || it->is_number()) {
            continue;
        }
        if (!it->is_string()) {
            return Failure{"Job JSON invalide : " + std::string(key) + " n'est pas un texte"};
        }
        if (std::string_view(key) != "notes" && it->get_ref<const std::string&>().find('\0') != std::string::npos) {
            return Failure{"Job JSON invalide : caractere NUL dans " + std::string(key)};
        }
    }
    return {};
}

// A text key after check_text_keys: a JSON null or a missing key reads as
// "", a number as its JSON text.
std::string text_of(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return {};
    }
    if (it->is_string()) {
        return it->get<std::string>();
    }
    return it->is_number() ? it->dump() : std::string();
}

// A flag: only a missing key takes the default; a present value counts by
// its truth, so 0, "", null, [], {} and false are all false.
bool truth_of(const Json& object, const char* key, bool missing)
{
    auto it = object.find(key);
    if (it == object.end()) {
        return missing;
    }
    const Json& v = *it;
    if (v.is_boolean()) {
        return v.get<bool>();
    }
    if (v.is_number_float()) {
        return v.get<double>() != 0.0;
    }
    if (v.is_number()) {
        return v.get<std::int64_t>() != 0;
    }
    if (v.is_string() || v.is_array() || v.is_object()) {
        return !v.empty() && !(v.is_string() && v.get<std::string>().empty());
    }
    return false;
}

// A whole number: missing, null, 0 and "" give `missing`.
Result<std::int64_t> integer_of(const Json& object, const char* key, std::int64_t missing)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return missing;
    }
    const Json& v = *it;
    std::int64_t value = 0;
    if (v.is_boolean()) {
        value = v.get<bool>() ? 1 : 0;
    } else if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return Failure{"Job : " + std::string(key) + " hors limites : " + v.dump()};
        }
        value = v.get<std::int64_t>();
    } else if (v.is_number_integer()) {
        value = v.get<std::int64_t>();
    } else if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15) {
            return Failure{"Job : " + std::string(key) + " n'est pas un nombre entier : " + v.dump()};
        }
        value = static_cast<std::int64_t>(d);
    } else if (v.is_string()) {
        std::string text = trimmed(v.get<std::string>());
        if (text.empty()) {
            return missing;
        }
        std::string_view digits = text;
        if (digits.starts_with('+')) {
            digits.remove_prefix(1);
        }
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size()) {
            return Failure{"Job : " + std::string(key) + " n'est pas un nombre entier : '" + text + "'"};
        }
    } else {
        return Failure{"Job : " + std::string(key) + " n'est pas un nombre entier : " + v.type_name()};
    }
    return value == 0 ? missing : value;
}

// Absolute with links resolved when it exists; as written otherwise.
fs::path resolved_if_present(const fs::path& path)
{
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    return ec ? path : real;
}

std::optional<std::string> current_job_id(const fs::path& path)
{
    try {
        const Json data = platform::read_bounded_json<Json>(path, JOB_BOUNDS);
        if (!data.is_object() || !check_text_keys(data)) {
            return std::nullopt;
        }
        return trimmed(text_of(data, "job_id"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Only the application's own repair jobs ("repair-" ids, rollback_only)
// carry an installer without a known hash, and only a JSON true asks to
// skip it: any other job that asks is held to its hash.
bool may_skip_sha(const Json& object, const std::string& job_id, Log& log)
{
    auto it = object.find("skip_sha");
    if (it == object.end() || !truth_of(object, "skip_sha", false)) {
        return false;
    }
    const auto rollback_only = object.find("rollback_only");
    if (it->is_boolean() && job_id.starts_with("repair-") && rollback_only != object.end() &&
        rollback_only->is_boolean() && rollback_only->get<bool>()) {
        return true;
    }
    log.warning("skip_sha ignore : reserve aux jobs de reparation (valeur " + it->dump() + ")");
    return false;
}

} // namespace

bool is_sha256_text(const std::string& text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

namespace {

Result<Job> read_job(const fs::path& path, Log& log)
{
    const std::string shown = platform::path_text(path);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return Failure{"Job introuvable : " + shown};
    }

    Json data;
    try {
        data = platform::read_bounded_json<Json>(path, JOB_BOUNDS);
    } catch (const platform::JsonReadError& e) {
        return Failure{std::string("Job JSON invalide : ") + e.what()};
    } catch (const fs::filesystem_error& e) {
        return Failure{std::string("Job JSON invalide : ") + e.what()};
    }
    if (!data.is_object()) {
        return Failure{"Job : objet JSON attendu."};
    }
    if (Result<void> keys = check_text_keys(data); !keys) {
        return keys.failure();
    }

    Job job;
    job.job_id = trimmed(text_of(data, "job_id"));
    if (job.job_id.empty()) {
        return Failure{"Job : job_id manquant."};
    }
    job.to_version = trimmed(text_of(data, "to_version"));
    if (job.to_version.empty()) {
        return Failure{"Job : to_version manquant."};
    }
    const std::string setup = text_of(data, "setup_path");
    if (setup.empty() || !fs::is_regular_file(platform::path_from_text(setup), ec)) {
        return Failure{"Job : setup introuvable : " + setup};
    }
    job.skip_sha = may_skip_sha(data, job.job_id, log);
    job.sha256 = platform::ascii_lower(trimmed(text_of(data, "sha256")));
    if (!job.skip_sha && !is_sha256_text(job.sha256)) {
        return Failure{"Job : sha256 invalide."};
    }
    const std::string package = platform::ascii_lower(trimmed(text_of(data, "package_type")));
    job.package_type = package.empty() ? "innosetup" : package;
    if (job.package_type != "innosetup") {
        return Failure{"Job : package_type non supporté : " + package};
    }
    // A double quote cannot be passed inside /DIR= safely to every
    // installer's own command-line reader; no Windows folder holds one.
    const std::string install_dir = text_of(data, "install_dir");
    const fs::path install_path = platform::path_from_text(install_dir);
    if (install_dir.empty() || install_dir.find('"') != std::string::npos ||
        !(fs::is_directory(install_path, ec) || fs::is_directory(install_path.parent_path(), ec))) {
        return Failure{"Job : install_dir invalide : " + install_dir};
    }
    const std::string main_exe = text_of(data, "main_exe");
    if (main_exe.empty()) {
        return Failure{"Job : main_exe manquant."};
    }

    const std::string previous = trimmed(text_of(data, "previous_setup_path"));
    if (!previous.empty()) {
        const fs::path previous_path = platform::path_from_text(previous);
        if (fs::is_regular_file(previous_path, ec)) {
            job.previous_setup_path = fs::canonical(previous_path);
        } else {
            log.warning("previous_setup_path absent : " + previous);
        }
    }

    const Result<std::int64_t> schema = integer_of(data, "schema_version", 1);
    if (!schema) {
        return schema.failure();
    }
    const Result<std::int64_t> pid = integer_of(data, "app_pid", 0);
    if (!pid) {
        return pid.failure();
    }
    job.schema_version = schema.value();
    job.app_pid = pid.value();
    job.from_version = text_of(data, "from_version");
    job.setup_path = fs::canonical(platform::path_from_text(setup));
    job.install_dir = resolved_if_present(install_path);
    job.main_exe = resolved_if_present(platform::path_from_text(main_exe));
    job.relaunch = truth_of(data, "relaunch", true);
    job.mandatory = truth_of(data, "mandatory", false);
    job.notes = text_of(data, "notes");
    job.raw_path = fs::absolute(path);
    job.previous_sha256 = platform::ascii_lower(trimmed(text_of(data, "previous_sha256")));
    job.run_smoke_test = truth_of(data, "run_smoke_test", true);
    job.rollback_only = truth_of(data, "rollback_only", false);

    log.info("Job OK " + job.job_id + " : " + job.from_version + " -> " + job.to_version +
             " setup=" + platform::path_text(job.setup_path) + " rollback_only=" + flag_text(job.rollback_only) +
             " prev=" + (job.previous_setup_path ? platform::path_text(*job.previous_setup_path) : "None"));
    return job;
}

} // namespace

Result<Job> load_job(const fs::path& path, Log& log)
{
    return catching_file_errors([&] { return read_job(path, log); });
}

namespace {

// Both the folder and its updater folder are compared: a link named
// "updater" would bring the real updater folder into any folder.
bool is_installation_of(const fs::path& install_dir, const fs::path& own_dir)
{
    std::error_code ec;
    const fs::path own = fs::canonical(own_dir, ec);
    if (ec) {
        return false;
    }
    return fs::equivalent(install_dir / "updater", own, ec) && fs::equivalent(install_dir, own.parent_path(), ec);
}

} // namespace

Result<void> check_job_for_elevation(const Job& job, const fs::path& raw_job_path, const fs::path& own_dir)
{
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(raw_job_path, ec))) {
        return Failure{"Job refuse (eleve) : le fichier job est un lien : " + platform::path_text(raw_job_path)};
    }
    const fs::path app = job.install_dir / platform::executable_name("Bornelle");
    const fs::path updater = job.install_dir / "updater" / platform::executable_name("Trellin");
    if (!fs::is_regular_file(app, ec) || !fs::is_regular_file(updater, ec)) {
        return Failure{"Job refuse (eleve) : install_dir n'est pas une installation Bornelle : " +
                       platform::path_text(job.install_dir)};
    }
    if (!is_installation_of(job.install_dir, own_dir)) {
        return Failure{"Job refuse (eleve) : install_dir n'est pas l'installation de ce Trellin (" +
                       platform::path_text(own_dir) + ") : " + platform::path_text(job.install_dir)};
    }
    if (!fs::equivalent(job.main_exe, app, ec) || ec) {
        return Failure{"Job refuse (eleve) : main_exe n'est pas " + platform::path_text(app) + " : " +
                       platform::path_text(job.main_exe)};
    }
    return {};
}

void mark_job_done(const Job& job, const std::string& status, Log& log)
{
    const std::string record_name = "pending_job." + status + ".json";
    const fs::path record = job.raw_path.parent_path() / record_name;
    std::error_code ec;
    if (!fs::exists(job.raw_path, ec)) {
        log.warning("Job deja absent, rien a marquer : " + platform::path_text(job.raw_path));
        return;
    }
    if (current_job_id(job.raw_path) != job.job_id) {
        log.warning("Job remplace entre-temps, laisse en attente : " + platform::path_text(job.raw_path));
        return;
    }
    // The rename replaces an older record in one step.
    fs::rename(job.raw_path, record, ec);
    if (ec) {
        log.warning("Impossible de marquer le job : " + ec.message());
        return;
    }
    log.info("Job marque : " + record_name);
}

} // namespace trellin
