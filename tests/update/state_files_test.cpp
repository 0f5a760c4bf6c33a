#include "update/state_files.h"
#include "update/update_job.h"
#include "update/update_outcome.h"
#include "update/update_paths.h"

#include "tests/support/case_names.h"
#include "tests/support/child_process.h"
#include "tests/support/hostile_json.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::read_file;
using bornelle::testing::UserFolder;
using bornelle::testing::write_file;
using namespace bornelle::update;

// A per-user folder of its own for each test.
class StateFiles : public ::testing::Test {
protected:
    // record_last_good and the readers take no folder, so this member has to steer them to the
    // place updates() names. Being a fixture member, it is new for each test and lives until that
    // test ends.
    UserFolder m_dir;

    fs::path updates() const { return m_dir / "Bornelle" / "updates"; }
    // Lists one level only, subfolders included. The iterator throws when updates() does not
    // exist, so call this after something has been written there.
    std::vector<std::string> names_in_updates() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(updates())) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no promised order; sorting makes the list comparable with a
        // fixed one.
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::string without_time(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ")"), "\"<time>\"");
}

TEST_F(StateFiles, LastGoodHasTheFiveKeysInOrderInTheCommonForm)
{
    record_last_good("1.4.0", "C:\\Bornelle\\cache\\1.4.0\\Bornelle_Setup_1.4.0.exe", std::string(64, 'c'),
                     "C:\\Program Files\\G\u00e9om\u00e8tre");
    const std::string bytes = read_file(updates() / "last_good.json");
    EXPECT_EQ(without_time(bytes),
              "{\n"
              "  \"version\": \"1.4.0\",\n"
              "  \"setup_path\": \"C:\\\\Bornelle\\\\cache\\\\1.4.0\\\\Bornelle_Setup_1.4.0.exe\",\n"
              "  \"sha256\": \"" +
                  std::string(64, 'c') +
                  "\",\n"
                  "  \"install_dir\": \"C:\\\\Program Files\\\\G\u00e9om\u00e8tre\",\n"
                  "  \"recorded_at\": \"<time>\"\n"
                  "}");
    // Had the stamp another form, without_time would have replaced nothing and both texts would be
    // equal.
    EXPECT_NE(without_time(bytes), bytes) << "recorded_at is a UTC time stamp";
    EXPECT_EQ(names_in_updates(), std::vector<std::string>{"last_good.json"}) << "no temporary file left";
}

TEST_F(StateFiles, HashAndFolderDefaultToEmptyText)
{
    record_last_good("1.3.3", "setup.exe");
    const std::optional<JsonObject> record = get_last_good();
    ASSERT_TRUE(record);
    EXPECT_EQ(text_field(*record, "version"), "1.3.3");
    EXPECT_EQ(text_field(*record, "setup_path"), "setup.exe");
    // Compared directly because text_field also gives empty text for a missing key, which would
    // hide the difference between absent and empty.
    EXPECT_EQ((*record)["sha256"], "");
    EXPECT_EQ((*record)["install_dir"], "");
}

TEST_F(StateFiles, WriteJsonIndentsNestedValuesAndKeepsKeyOrder)
{
    // The keys are out of alphabetical order on purpose: a writer that sorted them would put "a"
    // before "z" and fail.
    JsonObject object;
    object["z"] = 1;
    object["a"] = JsonObject::array({true, nullptr});
    object["m"] = JsonObject::object();
    object["n"] = {{"k", "\u00e9"}};
    // Nothing has created "deep" before this call, so write_json has to make the parent folder
    // itself.
    write_json(m_dir / "deep" / "x.json", object);
    EXPECT_EQ(read_file(m_dir / "deep" / "x.json"), "{\n"
                                                    "  \"z\": 1,\n"
                                                    "  \"a\": [\n"
                                                    "    true,\n"
                                                    "    null\n"
                                                    "  ],\n"
                                                    "  \"m\": {},\n"
                                                    "  \"n\": {\n"
                                                    "    \"k\": \"\u00e9\"\n"
                                                    "  }\n"
                                                    "}");
}

TEST_F(StateFiles, WritingReplacesAnOlderFileWhole)
{
    // The 5000 bytes are far longer than the new record. Overwriting in place without cutting the
    // file would leave a tail of x after the closing brace, and the file would read as damaged.
    write_file(updates() / "last_good.json", std::string(5000, 'x'));
    record_last_good("2.0", "b.exe");
    EXPECT_EQ(text_field(*get_last_good(), "version"), "2.0");
    EXPECT_EQ(names_in_updates(), std::vector<std::string>{"last_good.json"});
}

TEST_F(StateFiles, AFolderInTheWayIsTheSystemsFileError)
{
    // The inner folder keeps the target from being empty, so no file can take its place by a
    // rename. The error must reach the caller, unlike a failed clear_path.
    fs::create_directories(updates() / "last_good.json" / "inside");
    EXPECT_THROW(record_last_good("2.0", "b.exe"), fs::filesystem_error);
}

struct DamagedCase {
    const char* rule;
    std::string bytes;
};

class DamagedStateFile : public StateFiles, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedStateFile, ReadsAsMissing)
{
    write_file(updates() / "last_good.json", GetParam().bytes);
    EXPECT_FALSE(read_json(updates() / "last_good.json"));
    EXPECT_FALSE(get_last_good());
    EXPECT_EQ(read_file(updates() / "last_good.json"), GetParam().bytes) << "reading changes nothing";
}

// The array and the text are valid JSON but not objects. The byte order mark stands before an
// otherwise good object, \xE9 lacks the continuation bytes UTF-8 demands, and the last row has a
// second object after a complete first one.
const DamagedCase DAMAGED[] = {
    {"empty_file", ""},
    {"not_json", "version = 1.4.0"},
    {"json_array", "[{\"version\": \"1.4.0\"}]"},
    {"json_text", "\"1.4.0\""},
    {"byte_order_mark", "\xEF\xBB\xBF{\"version\": \"1.4.0\"}"},
    {"truncated", "{\"version\": \"1.4.0\", \"setup_pa"},
    {"not_utf8", "{\"version\": \"1.4.0\xE9\"}"},
    {"two_objects", "{\"version\": \"1\"}{\"version\": \"2\"}"},
};

INSTANTIATE_TEST_SUITE_P(Table, DamagedStateFile, ::testing::ValuesIn(DAMAGED), bornelle::testing::RuleName());

class HostileStateFile : public StateFiles, public ::testing::WithParamInterface<bornelle::testing::HostileValue> {};

// Each state file, the job file and an outcome record, with a value nested
// too deep, too long or out of range under the key its reader looks at:
// absent, and the file stays as it was.
TEST_P(HostileStateFile, ReadsAsMissingAndStays)
{
    const JsonObject job{{"job_id", "j"}, {"to_version", "1.4.0"}, {"setup_path", "/s.exe"}};
    const struct {
        const char* name;
        JsonObject object;
        const char* key;
    } files[] = {
        {"last_good.json", {{"version", "1.3.3"}}, "setup_path"},
        {"pending_verify.json", {{"to_version", "1.4.0"}}, "job_id"},
        {"repair_request.json", {{"other", 1}}, "reason"},
        {"pending_job.json", job, "to_version"},
        {"pending_job.succeeded.json", job, "notes"},
    };
    for (const auto& file : files) {
        write_file(updates() / file.name, bornelle::testing::with_raw_value(file.object, file.key, GetParam().raw));
    }
    EXPECT_FALSE(get_last_good());
    EXPECT_FALSE(get_pending_verify());
    EXPECT_FALSE(read_repair_request());
    EXPECT_FALSE(read_pending_job(updates() / "pending_job.json"));
    EXPECT_FALSE(latest_outcome());
    for (const auto& file : files) {
        EXPECT_FALSE(read_json(updates() / file.name)) << file.name;
        EXPECT_EQ(read_file(updates() / file.name),
                  bornelle::testing::with_raw_value(file.object, file.key, GetParam().raw))
            << file.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileStateFile, ::testing::ValuesIn(bornelle::testing::hostile_values()),
                         bornelle::testing::RuleName());

TEST_F(StateFiles, MissingOrUnreadableFilesReadAsAbsent)
{
    // The updates folder itself does not exist yet, so this covers a missing parent as well as a
    // missing file.
    EXPECT_FALSE(read_json(updates() / "nothing.json"));
    fs::create_directories(updates() / "folder.json");
    EXPECT_FALSE(read_json(updates() / "folder.json"));
}

TEST_F(StateFiles, AnEmptyObjectIsNoRecordAndStaysInPlace)
{
    write_file(updates() / "last_good.json", "{}");
    write_file(updates() / "pending_verify.json", "{}");
    write_file(updates() / "repair_request.json", "{}");
    EXPECT_TRUE(read_json(updates() / "last_good.json")) << "read_json itself gives the object";
    EXPECT_FALSE(get_last_good());
    EXPECT_FALSE(get_pending_verify());
    EXPECT_FALSE(read_repair_request());
    for (const char* name : {"last_good.json", "pending_verify.json", "repair_request.json"}) {
        EXPECT_EQ(read_file(updates() / name), "{}") << name;
    }
}

TEST_F(StateFiles, AMissingKeyReadsAsEmptyText)
{
    // Three ways to have no text: sha256 is absent, setup_path is null and install_dir is a
    // number, which must not become "4". The record still counts, since it holds keys.
    write_file(updates() / "last_good.json", R"({"version": "1.3.3", "setup_path": null, "install_dir": 4})");
    const std::optional<JsonObject> record = get_last_good();
    ASSERT_TRUE(record);
    EXPECT_EQ(text_field(*record, "sha256"), "");
    EXPECT_EQ(text_field(*record, "setup_path"), "");
    EXPECT_EQ(text_field(*record, "install_dir"), "");
}

struct RepairCase {
    const char* rule;
    const char* bytes;
    // No value means no request at all, which differs from a request that gives no reason.
    std::optional<std::string> reason;
};

class RepairRequest : public StateFiles, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(RepairRequest, ReadsTheReason)
{
    write_file(updates() / "repair_request.json", GetParam().bytes);
    EXPECT_EQ(read_repair_request(), GetParam().reason);
    EXPECT_TRUE(fs::exists(updates() / "repair_request.json")) << "the caller deletes it";
}

// A request needs a readable object with at least one key. {"ticket": 12} has a key but no reason,
// so it yields the default "repair_request", as an empty reason does; {} and the cut text yield
// nothing.
const RepairCase REPAIRS[] = {
    {"reason_given", R"({"reason": "support : réinstallation"})", "support : réinstallation"},
    {"empty_reason_stands_for_repair_request", R"({"reason": ""})", "repair_request"},
    {"any_key_is_a_request", R"({"ticket": 12})", "repair_request"},
    {"empty_object_is_no_request", "{}", std::nullopt},
    {"damaged_file_is_no_request", "{\"reason\": ", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, RepairRequest, ::testing::ValuesIn(REPAIRS), bornelle::testing::RuleName());

TEST_F(StateFiles, PendingVerifyCountsWhenItHoldsAKey)
{
    EXPECT_FALSE(get_pending_verify());
    // One key is enough; the other fields of a real record are not required.
    write_file(updates() / "pending_verify.json", R"({"to_version": "1.4.0"})");
    EXPECT_TRUE(get_pending_verify());
}

TEST_F(StateFiles, ClearPathDeletesAndIgnoresAMissingFile)
{
    write_file(updates() / "pending_verify.json", "{\"a\": 1}");
    clear_path(updates() / "pending_verify.json");
    EXPECT_FALSE(fs::exists(updates() / "pending_verify.json"));
    // The file is already gone here, so a second call must pass quietly.
    clear_path(updates() / "pending_verify.json");
    // A failure to delete (here a folder that is not empty) is no error either.
    write_file(updates() / "full" / "x", "x");
    // The content must survive: clear_path does not delete a folder's tree.
    EXPECT_NO_THROW(clear_path(updates() / "full"));
    EXPECT_TRUE(fs::exists(updates() / "full" / "x"));
}

TEST(UtcTimestamp, HasTheStateFilesForm)
{
    // Checks the form, not the calendar: month 19 would pass. Seconds may start with 6, which
    // leaves room for a leap second.
    EXPECT_TRUE(std::regex_match(utc_timestamp(), std::regex(R"(20\d\d-[01]\d-[0-3]\dT[0-2]\d:[0-5]\d:[0-6]\dZ)")));
}

// A writer killed at each step of each state file's write leaves the old
// content or the new one, never a cut or empty file.
struct CrashCase {
    const char* rule;
    // Picks the write the child performs. "pending_job" and "repair_job" share the target
    // pending_job.json and differ in the id expected there.
    const char* file;
    const char* step;
    bool new_content; // whether the write had reached its rename
};

class KilledWriter : public StateFiles, public ::testing::WithParamInterface<CrashCase> {};

// Reads the field that tells old content from new: version for last_good, job_id for both kinds of
// job. An unreadable file gives no value, so a cut file can't match a marker.
std::optional<std::string> marker_of(const fs::path& path, const std::string& file)
{
    if (file == "last_good") {
        const std::optional<JsonObject> record = read_json(path);
        return record ? std::optional(text_field(*record, "version")) : std::nullopt;
    }
    const std::optional<JsonObject> job = read_json(path);
    return job ? std::optional(text_field(*job, "job_id")) : std::nullopt;
}

TEST_P(KilledWriter, LeavesTheOldOrTheNewFile)
{
    const CrashCase& c = GetParam();
    const std::string file = c.file;
    const fs::path target = file == "last_good" ? updates() / "last_good.json" : updates() / "pending_job.json";
    const std::string marker = file == "repair_job" ? "repair-new" : "new";
    JsonObject old_object;
    old_object[file == "last_good" ? "version" : "job_id"] = "old";
    write_json(target, old_object);
    const std::string old_bytes = read_file(target);

    const auto result = bornelle::testing::run_child(
        {bornelle::testing::built_program("state_write_child").string(), c.file, c.step, "new"},
        {{"LOCALAPPDATA", m_dir.path().string()}});
    EXPECT_EQ(result.exit_code, -1) << "the writer was killed at " << c.step << ": " << result.err;

    ASSERT_TRUE(fs::exists(target));
    if (c.new_content) {
        EXPECT_EQ(marker_of(target, file), marker);
    } else {
        EXPECT_EQ(read_file(target), old_bytes);
    }
    // A later write goes through whatever the dead writer left behind.
    write_json(target, old_object);
    EXPECT_EQ(read_file(target), old_bytes);
}

// Each of the three writes is stopped at the same four steps. The rename is the turning point: a
// temporary that is fully written and flushed still leaves the old content in place, and only
// "renamed" expects the new.
const CrashCase CRASHES[] = {
    {"last_good_before_the_temporary", "last_good", "started", false},
    {"last_good_after_the_temporary_is_written", "last_good", "written", false},
    {"last_good_after_the_folder_is_flushed", "last_good", "flushed", false},
    {"last_good_after_the_rename", "last_good", "renamed", true},
    {"job_before_the_temporary", "pending_job", "started", false},
    {"job_after_the_temporary_is_written", "pending_job", "written", false},
    {"job_after_the_folder_is_flushed", "pending_job", "flushed", false},
    {"job_after_the_rename", "pending_job", "renamed", true},
    {"repair_job_before_the_temporary", "repair_job", "started", false},
    {"repair_job_after_the_temporary_is_written", "repair_job", "written", false},
    {"repair_job_after_the_folder_is_flushed", "repair_job", "flushed", false},
    {"repair_job_after_the_rename", "repair_job", "renamed", true},
};

INSTANTIATE_TEST_SUITE_P(Table, KilledWriter, ::testing::ValuesIn(CRASHES), bornelle::testing::RuleName());

} // namespace
