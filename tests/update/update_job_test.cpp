/*
 * Checks how a pending update job is built, written as JSON and read back. Most tests take the
 * path of a real update: arguments go through new_job, then write_pending_job, then
 * read_pending_job, and the result is compared with the job that went in. The table near the end
 * skips the writer and feeds raw bytes to the reader, to fix which contents are repaired with
 * defaults and which make the whole job unreadable. The tests share one fixture, whose per-user
 * folder is a temporary one, so the default job path lands there as well.
 */
#include "update/update_job.h"

#include "platform/process_id.h"
#include "tests/support/case_names.h"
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

// The default job path must fall inside m_dir, because some tests write and clear the job without
// naming a path.
class JobFile : public ::testing::Test {
protected:
    UserFolder m_dir;

    NewJob args() const
    {
        // The values are untidy on purpose, so that a test can tell whether new_job tidied them.
        // Options not set here keep the defaults of NewJob, which the first test checks.
        NewJob a;
        a.from_version = "1.3.3";
        a.to_version = "1.4.0";
        // The detour "1.4.0/../1.4.0" has to be gone from the job's path.
        a.setup_path = m_dir / "cache" / "1.4.0" / ".." / "1.4.0" / "setup.exe";
        // Blanks on both sides and capital letters: new_job must trim the hash and put it in lower
        // case.
        a.sha256 = "  " + std::string(64, 'A') + "\t";
        a.install_dir = m_dir / "install";
        a.main_exe = m_dir / "install" / "Bornelle.exe";
        return a;
    }
};

// Returns the keys in the order the object holds them. The expected list is not alphabetical, so
// this works only while JsonObject keeps the order of the file; a type that sorted its keys would
// fail the comparison.
std::vector<std::string> keys_of(const JsonObject& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

// The order counts as well as the names. A field added to the job has to be added here and in the
// exact text expected by AJobFileHasExactlyTheCommonForm.
const std::vector<std::string> SEVENTEEN_KEYS = {
    "schema_version",      "job_id",          "created_at",    "from_version", "to_version", "setup_path", "sha256",
    "package_type",        "app_pid",         "install_dir",   "main_exe",     "relaunch",   "mandatory",  "notes",
    "previous_setup_path", "previous_sha256", "run_smoke_test"};

TEST_F(JobFile, NewJobFillsTheFieldsByTheRules)
{
    const UpdateJob job = new_job(args());
    EXPECT_EQ(job.schema_version, JOB_SCHEMA_VERSION);
    EXPECT_EQ(JOB_SCHEMA_VERSION, 2);
    // The form of a random UUID (version 4): the third group starts with 4 and the fourth with 8,
    // 9, a or b.
    EXPECT_TRUE(
        std::regex_match(job.job_id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << job.job_id;
    // The same arguments give another id on each call, so an id cannot be derived from the
    // arguments alone.
    EXPECT_NE(new_job(args()).job_id, job.job_id);
    EXPECT_TRUE(std::regex_match(job.created_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    // The temporary folder may itself be reached through a link, so the expected path is resolved
    // too. weakly_canonical is used because it accepts a path whose last parts do not exist, and
    // setup.exe is never created here.
    EXPECT_EQ(job.setup_path, (fs::weakly_canonical(m_dir.path()) / "cache" / "1.4.0" / "setup.exe").string());
    EXPECT_EQ(job.sha256, std::string(64, 'a'));
    // args() leaves the process id unset, and the job then names the process that builds it.
    EXPECT_EQ(job.app_pid, static_cast<std::int64_t>(platform::current_process_id()));
    EXPECT_EQ(job.package_type, "innosetup");
    EXPECT_TRUE(job.relaunch);
    EXPECT_FALSE(job.mandatory);
    EXPECT_EQ(job.notes, "");
    EXPECT_EQ(job.previous_setup_path, "");
    EXPECT_EQ(job.previous_sha256, "");
    EXPECT_TRUE(job.run_smoke_test);
}

TEST_F(JobFile, NewJobTakesTheGivenOptions)
{
    NewJob a = args();
    a.app_pid = 4242;
    a.mandatory = true;
    a.notes = "Corrections";
    a.previous_setup_path = m_dir / "cache" / "1.3.3" / "old.exe";
    // The hash of the previous installer gets the same treatment as the main one: trimmed and in
    // lower case.
    a.previous_sha256 = " " + std::string(64, 'F');
    a.run_smoke_test = false;
    const UpdateJob job = new_job(a);
    EXPECT_EQ(job.app_pid, 4242);
    EXPECT_TRUE(job.mandatory);
    EXPECT_EQ(job.notes, "Corrections");
    EXPECT_EQ(job.previous_setup_path, (fs::weakly_canonical(m_dir.path()) / "cache" / "1.3.3" / "old.exe").string());
    EXPECT_EQ(job.previous_sha256, std::string(64, 'f'));
    EXPECT_FALSE(job.run_smoke_test);

    a.previous_setup_path = fs::path();
    EXPECT_EQ(new_job(a).previous_setup_path, "") << "an empty path stays empty, not the current folder";
}

TEST_F(JobFile, WrittenJobHasTheSeventeenKeysInOrder)
{
    UpdateJob job = new_job(args());
    job.notes = "Nouveaut\u00e9s";
    const fs::path written = write_pending_job(job);
    EXPECT_EQ(written, m_dir / "Bornelle" / "updates" / "pending_job.json");
    const std::string bytes = read_file(written);
    const JsonObject object = JsonObject::parse(bytes);
    EXPECT_EQ(keys_of(object), SEVENTEEN_KEYS);
    // Fixes the two-space indent and the place of the first two keys, as text and not as parsed
    // values.
    EXPECT_TRUE(bytes.starts_with("{\n  \"schema_version\": 2,\n  \"job_id\": \""));
    EXPECT_NE(bytes.find("\"app_pid\": " + std::to_string(job.app_pid) + ",\n"), std::string::npos);
    EXPECT_NE(bytes.find("\"notes\": \"Nouveaut\u00e9s\""), std::string::npos) << "written as it is";
    // The file ends with the closing brace: a newline after it would fail here.
    EXPECT_TRUE(bytes.ends_with("\"run_smoke_test\": true\n}"));
    // Neither call names a path, so this also shows that the writer and the reader agree on the
    // default one.
    EXPECT_EQ(read_pending_job(), job) << "round trip";
}

TEST_F(JobFile, AJobFileHasExactlyTheCommonForm)
{
    // Filled by hand because new_job gives a new id and time on each call, and the whole text is
    // compared. Fields left out, such as package_type, relaunch and run_smoke_test, show the
    // defaults of UpdateJob in the file.
    UpdateJob job;
    job.job_id = "6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b";
    job.created_at = "2025-03-05T14:07:09Z";
    job.from_version = "1.3.3";
    job.to_version = "1.4.0";
    job.setup_path = "C:\\Bornelle\\S\u00e9tup.exe";
    job.sha256 = std::string(64, 'e');
    job.app_pid = 4242;
    job.install_dir = "C:\\Bornelle";
    job.main_exe = "C:\\Bornelle\\Bornelle.exe";
    job.mandatory = true;
    job.notes = "Corrections";
    const fs::path written = write_pending_job(job, m_dir / "pending_job.json");
    // Backslashes are escaped twice here, once for C++ and once for JSON: four in this source are
    // two in the file and one in the path.
    EXPECT_EQ(read_file(written), "{\n"
                                  "  \"schema_version\": 2,\n"
                                  "  \"job_id\": \"6f1c2a9e-3b4d-4e5f-8a7b-9c0d1e2f3a4b\",\n"
                                  "  \"created_at\": \"2025-03-05T14:07:09Z\",\n"
                                  "  \"from_version\": \"1.3.3\",\n"
                                  "  \"to_version\": \"1.4.0\",\n"
                                  "  \"setup_path\": \"C:\\\\Bornelle\\\\S\u00e9tup.exe\",\n"
                                  "  \"sha256\": \"" +
                                      std::string(64, 'e') +
                                      "\",\n"
                                      "  \"package_type\": \"innosetup\",\n"
                                      "  \"app_pid\": 4242,\n"
                                      "  \"install_dir\": \"C:\\\\Bornelle\",\n"
                                      "  \"main_exe\": \"C:\\\\Bornelle\\\\Bornelle.exe\",\n"
                                      "  \"relaunch\": true,\n"
                                      "  \"mandatory\": true,\n"
                                      "  \"notes\": \"Corrections\",\n"
                                      "  \"previous_setup_path\": \"\",\n"
                                      "  \"previous_sha256\": \"\",\n"
                                      "  \"run_smoke_test\": true\n"
                                      "}");
}

TEST_F(JobFile, WindowsPathsAreEscapedAndReadBack)
{
    UpdateJob job;
    job.job_id = "j";
    job.to_version = "1.4.0";
    job.setup_path = "C:\\Users\\Ga\u00ebl\\AppData\\Local\\Bornelle\\updates\\cache\\1.4.0\\setup.exe";
    const fs::path written = write_pending_job(job, m_dir / "job.json");
    // The raw string holds the doubled backslashes as they stand in the file. It stops before the
    // accented letter, so that this check is about backslashes alone.
    EXPECT_NE(read_file(written).find(R"("C:\\Users\\Ga)"), std::string::npos);
    EXPECT_EQ(read_pending_job(written)->setup_path, job.setup_path);
}

TEST_F(JobFile, ANewJobReplacesAnOlderOneWhole)
{
    const fs::path path = m_dir / "Bornelle" / "updates" / "pending_job.json";
    // The old content is longer than the new job and is not JSON. A writer that overwrote it in
    // place without cutting the rest would leave braces after the job, and the read below would
    // fail.
    write_file(path, std::string(10000, '{'));
    const UpdateJob job = new_job(args());
    write_pending_job(job);
    EXPECT_EQ(read_pending_job(), job);
    // The one entry counted is pending_job.json itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file left";
}

TEST_F(JobFile, ClearDeletesAndIgnoresAMissingFile)
{
    write_pending_job(new_job(args()));
    clear_pending_job();
    EXPECT_FALSE(fs::exists(pending_job_path()));
    // The file is already gone at this point, so the second call meets a missing file.
    EXPECT_NO_THROW(clear_pending_job());
}

// What read_pending_job makes of a job file's bytes.
struct ReadCase {
    // Names the case in the test's output.
    const char* rule;
    std::string bytes;
    // Empty when the bytes must be refused as a whole; there is no partly read job.
    std::optional<UpdateJob> job;
};

// The smallest job the reader accepts: the table shows that leaving out any one of these three
// keys refuses it. The other fields keep their defaults.
UpdateJob minimal()
{
    UpdateJob job;
    job.job_id = "j1";
    job.to_version = "1.4.0";
    job.setup_path = "C:\\s.exe";
    return job;
}

// Builds an expected job that differs from minimal() just by what the change sets, so a case also
// proves that the other fields were left alone.
UpdateJob with(const std::function<void(UpdateJob&)>& change)
{
    UpdateJob job = minimal();
    change(job);
    return job;
}

// Must say the same as minimal(), or the table's accepted cases fail. In the raw string the
// doubled backslash is JSON's own escape and reads back as one.
const std::string BASE = R"("job_id": "j1", "to_version": "1.4.0", "setup_path": "C:\\s.exe")";

// Puts more keys after the three required ones: "app_pid": true gives {BASE, "app_pid": true}.
// With an empty argument no comma is added, since a trailing one would not be valid JSON.
std::string job_with(const std::string& more)
{
    return "{" + BASE + (more.empty() ? "" : ", " + more) + "}";
}

class ReadPendingJob : public JobFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadPendingJob, AppliesEveryCheck)
{
    const fs::path path = m_dir / "pending_job.json";
    write_file(path, GetParam().bytes);
    EXPECT_EQ(read_pending_job(path), GetParam().job);
    // The same bytes must give the same answer whether they come from a file or from memory.
    EXPECT_EQ(parse_pending_job(GetParam().bytes), GetParam().job);
}

// Zero, null or empty text counts as not given for schema_version, while a value of the wrong kind
// refuses the whole job. The process id has to fit 32 bits: 4294967296 is 2^32, one more than the
// largest value that does.
const ReadCase READS[] = {
    {"defaults_for_missing_keys", job_with(""), minimal()},
    {"schema_version_zero_reads_as_two", job_with(R"("schema_version": 0)"), minimal()},
    {"schema_version_null_reads_as_two", job_with(R"("schema_version": null)"), minimal()},
    {"schema_version_empty_reads_as_two", job_with(R"("schema_version": "")"), minimal()},
    {"schema_version_kept", job_with(R"("schema_version": 7)"), with([](UpdateJob& j) { j.schema_version = 7; })},
    {"schema_version_word_refused", job_with(R"("schema_version": "deux")"), std::nullopt},
    {"schema_version_fraction_refused", job_with(R"("schema_version": 2.5)"), std::nullopt},
    {"app_pid_digits_in_text", job_with(R"("app_pid": " 4242 ")"), with([](UpdateJob& j) { j.app_pid = 4242; })},
    {"app_pid_whole_float", job_with(R"("app_pid": 4242.0)"), with([](UpdateJob& j) { j.app_pid = 4242; })},
    {"app_pid_empty_is_zero", job_with(R"("app_pid": "")"), minimal()},
    {"app_pid_word_refused", job_with(R"("app_pid": "douze")"), std::nullopt},
    {"app_pid_boolean_refused", job_with(R"("app_pid": true)"), std::nullopt},
    {"app_pid_negative_refused", job_with(R"("app_pid": -5)"), std::nullopt},
    {"app_pid_past_32_bits_refused", job_with(R"("app_pid": 4294967296)"), std::nullopt},
    {"flags_by_their_truth", job_with(R"("relaunch": 0, "run_smoke_test": "", "mandatory": "oui")"),
     with([](UpdateJob& j) {
         // The first two flags are true by default, so false must come from the 0 and the empty
         // text. mandatory is false by default and becomes true because its text is not empty.
         j.relaunch = false;
         j.run_smoke_test = false;
         j.mandatory = true;
     })},
    {"null_flag_is_false", job_with(R"("relaunch": null)"), with([](UpdateJob& j) { j.relaunch = false; })},
    {"empty_package_type_is_innosetup", job_with(R"("package_type": "")"), minimal()},
    {"unknown_and_repair_keys_ignored", job_with(R"("rollback_only": true, "skip_sha": true, "x": [1])"), minimal()},
    {"texts_read_as_written",
     job_with(R"("sha256": "ABC", "notes": "Note", "previous_setup_path": "C:\\old.exe", "from_version": "1.3")"),
     with([](UpdateJob& j) {
         // The reader does not tidy as new_job does: the hash stays in capitals, and its length of
         // three is not refused here.
         j.sha256 = "ABC";
         j.notes = "Note";
         j.previous_setup_path = "C:\\old.exe";
         j.from_version = "1.3";
     })},
    {"missing_setup_path_refused", R"({"job_id": "j1", "to_version": "1.4.0"})", std::nullopt},
    {"missing_job_id_refused", R"({"to_version": "1.4.0", "setup_path": "s"})", std::nullopt},
    {"missing_to_version_refused", R"({"job_id": "j1", "setup_path": "s"})", std::nullopt},
    {"null_setup_path_refused", R"({"job_id": "j1", "to_version": "1.4.0", "setup_path": null})", std::nullopt},
    {"text_key_holding_a_number_refused", job_with(R"("main_exe": 12)"), std::nullopt},
    {"array_refused", "[" + job_with("") + "]", std::nullopt},
    {"byte_order_mark_refused", "\xEF\xBB\xBF" + job_with(""), std::nullopt},
    {"not_json_refused", "job_id=j1", std::nullopt},
    {"not_utf8_refused", job_with("\"notes\": \"\xFF\""), std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Table, ReadPendingJob, ::testing::ValuesIn(READS), bornelle::testing::RuleName());

TEST_F(JobFile, MissingOrOversizedFilesReadAsAbsent)
{
    EXPECT_FALSE(read_pending_job(m_dir / "none.json"));
    // The notes alone fill 2 MiB (2,097,152 bytes) and the rest comes on top. The text is
    // otherwise a valid job, so it is the size that makes it read as absent.
    write_file(m_dir / "big.json", job_with("\"notes\": \"" + std::string(2 * 1024 * 1024, 'n') + "\""));
    EXPECT_FALSE(read_pending_job(m_dir / "big.json"));
}

} // namespace
