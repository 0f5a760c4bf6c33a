/*
 * Checks how an update job file is read, what an elevated run demands on top, and how a finished
 * job is recorded. JobFolder builds an update folder and an installation on disk, together with a
 * valid job naming them; the table tests change that JSON, write it and load it. A loaded job then
 * goes to check_job_for_elevation or mark_job_done, which also look at the files on disk. The
 * tables hold the refusals with their French messages, and the log of a JobFolder shows the
 * warnings.
 */
#include "trellin/job.h"

#include "tests/support/case_names.h"
#include "tests/support/hostile_json.h"
#include "tests/trellin/trellin_support.h"

#include "platform/executable_name.h"
#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::read_file;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using Json = nlohmann::ordered_json;
using trellin::Job;

// Right in form only: loading checks for 64 hexadecimal digits and does not compare them with the
// installer's content, so this value passes for "new installer".
const std::string HASH(64, 'a');

// A folder with an update folder (job file, cache with two installers) and
// an installation, and the job that names them.
struct JobFolder {
    // Members are initialised in this order, so dir has to come before the paths built from it.
    TempDir dir;
    fs::path updates = dir / "updates";
    fs::path install = dir / "install";
    fs::path setup = updates / "cache" / "1.4.0" / "setup.exe";
    fs::path previous = updates / "cache" / "1.3.3" / "old.exe";
    fs::path job_path = updates / "pending_job.json";

    JobFolder()
    {
        // Loading needs the new installer on disk; the elevation check also needs the application
        // and the updater in the installation.
        write_file(setup, "new installer");
        write_file(previous, "old installer");
        write_file(install / platform::executable_name("Bornelle"), "app");
        write_file(install / "updater" / platform::executable_name("Trellin"), "updater");
    }

    Json job() const
    {
        // Made anew at each call, so a test may edit its copy freely. Unchanged, it passes both
        // the load and the elevation check.
        return Json{{"schema_version", 2},
                    {"job_id", "6f1c2f0e-8a53-4a4b-9d50-0c4f3a1e2b7d"},
                    {"created_at", "2025-03-05T14:07:09Z"},
                    {"from_version", "1.3.3"},
                    {"to_version", "1.4.0"},
                    {"setup_path", platform::path_text(setup)},
                    {"sha256", HASH},
                    {"package_type", "innosetup"},
                    {"app_pid", 4242},
                    {"install_dir", platform::path_text(install)},
                    {"main_exe", platform::path_text(install / platform::executable_name("Bornelle"))},
                    {"relaunch", true},
                    {"mandatory", false},
                    {"notes", ""},
                    {"previous_setup_path", platform::path_text(previous)},
                    {"previous_sha256", ""},
                    {"run_smoke_test", true}};
    }

    // The bytes go to disk as they are, so a test can also load text that is not JSON. The file
    // stays there for mark_job_done.
    trellin::Result<Job> load(const std::string& bytes)
    {
        write_file(job_path, bytes);
        return trellin::load_job(job_path, log.log);
    }

    trellin::testing::LogFile log;
};

// change gets the valid job before it is written, and the folder for the paths it needs. message
// is compared whole, not as a part, so a path in it counts too.
struct RefusalCase {
    const char* rule;
    std::function<void(Json&, JobFolder&)> change;
    const char* message; // "" when the job is taken
};
using bornelle::testing::PrintTo;

class JobChecks : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(JobChecks, RefuseWithTheirMessageOrTakeTheJob)
{
    const RefusalCase& c = GetParam();
    JobFolder folder;
    Json job = folder.job();
    c.change(job, folder);
    auto loaded = folder.load(job.dump(2));
    // message is a C string: comparing it with "" directly would compare pointers, not text.
    if (std::string(c.message).empty()) {
        ASSERT_TRUE(loaded.ok()) << loaded.failure().message;
    } else {
        ASSERT_TRUE(!loaded.ok());
        EXPECT_EQ(loaded.failure().message, c.message);
    }
}

// A missing setup_path is read as an empty path, so its message ends after the colon. A hash is
// trimmed and may be upper case, but needs 64 hexadecimal digits: 63 of 'a' or 64 of 'g' are
// refused. The text "77" is an app_pid, 2.5 is no schema_version. A version may be a number, but
// arrays, objects and booleans are no text. NUL is refused in the paths and the version tried here
// and let through in notes; the explicit string lengths, such as 7 for "1.4.0\0x", keep the bytes
// after it.
const RefusalCase REFUSALS[] = {
    {"CompleteJobIsTaken", [](Json&, JobFolder&) {}, ""},
    {"BlankJobId", [](Json& j, JobFolder&) { j["job_id"] = "   "; }, "Job : job_id manquant."},
    {"NullJobId", [](Json& j, JobFolder&) { j["job_id"] = nullptr; }, "Job : job_id manquant."},
    {"MissingToVersion", [](Json& j, JobFolder&) { j.erase("to_version"); }, "Job : to_version manquant."},
    {"MissingSetup", [](Json& j, JobFolder&) { j.erase("setup_path"); }, "Job : setup introuvable : "},
    {"SetupGone", [](Json& j, JobFolder&) { j["setup_path"] = "/nowhere/setup.exe"; },
     "Job : setup introuvable : /nowhere/setup.exe"},
    {"UpperCaseHashPasses", [](Json& j, JobFolder&) { j["sha256"] = std::string(64, 'A'); }, ""},
    {"HashWithBlanksAroundPasses", [](Json& j, JobFolder&) { j["sha256"] = "  " + HASH + " "; }, ""},
    {"HashOf63Digits", [](Json& j, JobFolder&) { j["sha256"] = std::string(63, 'a'); }, "Job : sha256 invalide."},
    {"HashNotHex", [](Json& j, JobFolder&) { j["sha256"] = std::string(64, 'g'); }, "Job : sha256 invalide."},
    {"MissingHashRefused", [](Json& j, JobFolder&) { j.erase("sha256"); }, "Job : sha256 invalide."},
    {"RepairJobSkipShaAcceptsAnyHash",
     [](Json& j, JobFolder&) {
         // All three conditions are met: a "repair-" id, rollback_only and skip_sha both true. The
         // hash "x" is then accepted although it has the wrong form.
         j["job_id"] = "repair-4242";
         j["rollback_only"] = true;
         j["sha256"] = "x";
         j["skip_sha"] = true;
     },
     ""},
    {"UpdateJobSkipShaStillNeedsAHash",
     [](Json& j, JobFolder&) {
         // Same bad hash and flag, but the id is a plain one and rollback_only is absent, so the
         // hash is still checked.
         j["sha256"] = "x";
         j["skip_sha"] = true;
     },
     "Job : sha256 invalide."},
    {"PackageTypeCaseAndBlanks", [](Json& j, JobFolder&) { j["package_type"] = "InnoSetup "; }, ""},
    {"PackageTypeEmptyIsInno", [](Json& j, JobFolder&) { j["package_type"] = ""; }, ""},
    {"PackageTypeMsi", [](Json& j, JobFolder&) { j["package_type"] = "msi"; }, "Job : package_type non supporté : msi"},
    {"InstallDirEmpty", [](Json& j, JobFolder&) { j["install_dir"] = ""; }, "Job : install_dir invalide : "},
    {"InstallDirMissingButParentExists",
     [](Json& j, JobFolder& f) { j["install_dir"] = platform::path_text(f.dir / "fresh"); }, ""},
    {"InstallDirWithoutParent", [](Json& j, JobFolder&) { j["install_dir"] = "/nowhere/at/all"; },
     "Job : install_dir invalide : /nowhere/at/all"},
    {"MainExeMissing", [](Json& j, JobFolder&) { j.erase("main_exe"); }, "Job : main_exe manquant."},
    {"AppPidAsWord", [](Json& j, JobFolder&) { j["app_pid"] = "word"; },
     "Job : app_pid n'est pas un nombre entier : 'word'"},
    {"AppPidAsDigitsText", [](Json& j, JobFolder&) { j["app_pid"] = "77"; }, ""},
    {"SchemaAsFraction", [](Json& j, JobFolder&) { j["schema_version"] = 2.5; },
     "Job : schema_version n'est pas un nombre entier : 2.5"},
    {"PreviousSetupGoneOnlyCostsTheRollback",
     [](Json& j, JobFolder&) { j["previous_setup_path"] = "/nowhere/old.exe"; }, ""},
    {"VersionAsNumberIsItsText", [](Json& j, JobFolder&) { j["to_version"] = 2; }, ""},
    {"VersionInAnArrayIsRefused", [](Json& j, JobFolder&) { j["to_version"] = Json::array({"1.4.0"}); },
     "Job JSON invalide : to_version n'est pas un texte"},
    {"JobIdAsObjectIsRefused",
     [](Json& j, JobFolder&) {
         // The double braces make an object with one key, {"id": "x"}, not an array of two texts.
         j["job_id"] = Json{{"id", "x"}};
     },
     "Job JSON invalide : job_id n'est pas un texte"},
    {"NotesAsBooleanIsRefused", [](Json& j, JobFolder&) { j["notes"] = true; },
     "Job JSON invalide : notes n'est pas un texte"},
    {"NulInsideInstallDir",
     [](Json& j, JobFolder& f) { j["install_dir"] = platform::path_text(f.install) + std::string("\0/../x", 6); },
     "Job JSON invalide : caractere NUL dans install_dir"},
    {"NulInsideSetupPath",
     [](Json& j, JobFolder& f) { j["setup_path"] = platform::path_text(f.setup) + std::string("\0.txt", 5); },
     "Job JSON invalide : caractere NUL dans setup_path"},
    {"NulInsideToVersion", [](Json& j, JobFolder&) { j["to_version"] = std::string("1.4.0\0x", 7); },
     "Job JSON invalide : caractere NUL dans to_version"},
    {"NulInsideNotesIsCarried", [](Json& j, JobFolder&) { j["notes"] = std::string("a\0b", 3); }, ""},
};

INSTANTIATE_TEST_SUITE_P(Table, JobChecks, ::testing::ValuesIn(REFUSALS), bornelle::testing::RuleName());

// The bytes are the whole file, for content that a JSON value cannot express. Only the start of
// the message is fixed, so the details after it may vary.
struct BytesCase {
    const char* rule;
    std::string bytes;
    const char* message_start;
};

class JobFileBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(JobFileBytes, RefusedAsUnreadable)
{
    JobFolder folder;
    auto loaded = folder.load(GetParam().bytes);
    ASSERT_TRUE(!loaded.ok());
    EXPECT_TRUE(loaded.failure().message.starts_with(GetParam().message_start)) << loaded.failure().message;
}

// Text that does not parse and text that parses to something other than an object get different
// messages. The byte order mark row holds correct JSON after the mark and is still refused, though
// nlohmann::json by itself would skip the mark.
const BytesCase BYTES[] = {
    {"ByteOrderMark", "\xEF\xBB\xBF{\"job_id\": \"x\"}", "Job JSON invalide : "},
    {"NotJson", "{job", "Job JSON invalide : "},
    {"Empty", "", "Job JSON invalide : "},
    {"NotUtf8", "{\"job_id\": \"\xff\xfe\"}", "Job JSON invalide : "},
    {"Array", "[1, 2]", "Job : objet JSON attendu."},
    {"Number", "42", "Job : objet JSON attendu."},
};

INSTANTIATE_TEST_SUITE_P(Table, JobFileBytes, ::testing::ValuesIn(BYTES), bornelle::testing::RuleName());

class HostileJobFile : public ::testing::TestWithParam<bornelle::testing::HostileValue> {};

// Under the first key read, under one read among the last, and under a key
// that nothing reads: refused before anything is built or printed.
TEST_P(HostileJobFile, IsRefusedAsInvalidJson)
{
    for (const char* key : {"job_id", "notes", "unknown_key"}) {
        JobFolder folder;
        auto loaded = folder.load(bornelle::testing::with_raw_value(folder.job(), key, GetParam().raw));
        ASSERT_TRUE(!loaded.ok()) << key;
        EXPECT_TRUE(loaded.failure().message.starts_with("Job JSON invalide : "))
            << key << ": " << loaded.failure().message.substr(0, 200);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileJobFile, ::testing::ValuesIn(bornelle::testing::hostile_values()),
                         bornelle::testing::RuleName());

TEST(LoadJob, MissingFileIsRefusedWithItsPath)
{
    trellin::testing::LogFile log;
    auto loaded = trellin::load_job("/nowhere/pending_job.json", log.log);
    ASSERT_TRUE(!loaded.ok());
    EXPECT_EQ(loaded.failure().message, "Job introuvable : /nowhere/pending_job.json");
}

TEST(LoadJob, FieldsTakeTheirDefaultsAndNormalForms)
{
    JobFolder folder;
    Json j = folder.job();
    // The keys erased here are optional: an absent relaunch or run_smoke_test means true, an
    // absent mandatory means false, and the schema version becomes 1.
    for (const char* key : {"schema_version", "from_version", "package_type", "app_pid", "relaunch", "mandatory",
                            "notes", "previous_setup_path", "previous_sha256", "run_smoke_test"}) {
        j.erase(key);
    }
    // Blanks go from both ends and the hash turns to lower case, so 64 'B' between blanks becomes
    // 64 'b'.
    j["job_id"] = "  id-1 ";
    j["sha256"] = " " + std::string(64, 'B') + " ";
    auto loaded = folder.load(j.dump());
    ASSERT_TRUE(loaded.ok());
    const Job& job = loaded.value();
    EXPECT_EQ(job.schema_version, 1);
    EXPECT_EQ(job.job_id, "id-1");
    EXPECT_EQ(job.from_version, "");
    EXPECT_EQ(job.sha256, std::string(64, 'b'));
    EXPECT_EQ(job.package_type, "innosetup");
    EXPECT_EQ(job.app_pid, 0);
    EXPECT_TRUE(job.relaunch);
    EXPECT_FALSE(job.mandatory);
    EXPECT_FALSE(job.previous_setup_path.has_value());
    EXPECT_TRUE(job.run_smoke_test);
    EXPECT_FALSE(job.rollback_only);
    EXPECT_FALSE(job.skip_sha);
    // setup_path is resolved to its canonical form, while raw_path stays the path handed to
    // load_job.
    EXPECT_EQ(job.setup_path, fs::canonical(folder.setup));
    EXPECT_EQ(job.raw_path, folder.job_path);
}

TEST(LoadJob, PresentFlagsCountByTheirTruth)
{
    JobFolder folder;
    Json j = folder.job();
    // A relaunch that is present with null counts as false, though an absent one counts as true.
    // Likewise 0 and "" are false and a non-empty text is true; a schema_version of 0 falls back
    // to 1.
    j["relaunch"] = nullptr;
    j["run_smoke_test"] = 0;
    j["rollback_only"] = "yes";
    j["skip_sha"] = "";
    j["schema_version"] = 0;
    auto loaded = folder.load(j.dump());
    ASSERT_TRUE(loaded.ok());
    const Job& job = loaded.value();
    EXPECT_FALSE(job.relaunch);
    EXPECT_FALSE(job.run_smoke_test);
    EXPECT_TRUE(job.rollback_only);
    EXPECT_FALSE(job.skip_sha);
    EXPECT_EQ(job.schema_version, 1);
}

// Only a repair job of the application (a "repair-" id, rollback_only
// true) skips the hash, and only when skip_sha is the JSON true.
TEST(LoadJob, SkipShaOnlyForTheApplicationsRepairJobs)
{
    // The fields are Json rather than bool so that a row can give a text or a number. name only
    // labels the trace of a failing row.
    struct Case {
        const char* name;
        Json job_id;
        Json rollback_only;
        Json skip_sha;
        bool skipped;
    };
    const Case cases[] = {
        {"repair job, true", "repair-4242", true, true, true},
        {"repair job, text false", "repair-4242", true, "false", false},
        {"repair job, text true", "repair-4242", true, "true", false},
        {"repair job, 1", "repair-4242", true, 1, false},
        {"repair job, false", "repair-4242", true, false, false},
        {"repair id without rollback_only", "repair-4242", false, true, false},
        {"repair id, rollback_only as text", "repair-4242", "yes", true, false},
        {"update job", "6f1c2f0e-8a53-4a4b-9d50-0c4f3a1e2b7d", false, true, false},
        {"update job with rollback_only", "6f1c2f0e-8a53-4a4b-9d50-0c4f3a1e2b7d", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFolder folder;
        Json j = folder.job();
        j["job_id"] = c.job_id;
        j["rollback_only"] = c.rollback_only;
        j["skip_sha"] = c.skip_sha;
        auto loaded = folder.load(j.dump());
        // Loading succeeds in every row because the job keeps a well-formed hash; the rows differ
        // only in whether skip_sha survives.
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(loaded.value().skip_sha, c.skipped);
    }
}

TEST(LoadJob, MissingPreviousInstallerIsAWarningOnly)
{
    JobFolder folder;
    Json j = folder.job();
    // The path is dropped instead of the job being refused, so later steps see no previous
    // installer to go back to.
    j["previous_setup_path"] = "/nowhere/old.exe";
    auto loaded = folder.load(j.dump());
    ASSERT_TRUE(loaded.ok());
    EXPECT_FALSE(loaded.value().previous_setup_path.has_value());
    EXPECT_TRUE(folder.log.has("[WARNING] previous_setup_path absent : /nowhere/old.exe"));
    EXPECT_TRUE(folder.log.has("[INFO] Job OK 6f1c2f0e-8a53-4a4b-9d50-0c4f3a1e2b7d : 1.3.3 -> 1.4.0 setup="));
}

TEST(LoadJob, FolderHoldingAQuoteIsRefused)
{
    JobFolder folder;
    Json j = folder.job();
    // The parent folder exists, and a new folder under it would be accepted, so the quote alone
    // causes the refusal.
    const std::string quoted = platform::path_text(folder.dir.path()) + "/a\"b";
    j["install_dir"] = quoted;
    auto loaded = folder.load(j.dump());
    ASSERT_TRUE(!loaded.ok());
    EXPECT_EQ(loaded.failure().message, "Job : install_dir invalide : " + quoted);
}

// --- what an elevated instance adds

struct ElevationCase {
    // change runs before loading and may alter files as well as the JSON. Each row has to load
    // without error, because the check takes a loaded job.
    const char* rule;
    std::function<void(Json&, JobFolder&)> change;
    const char* message_part; // "" when trusted
};

class ElevatedTrust : public ::testing::TestWithParam<ElevationCase> {};

TEST_P(ElevatedTrust, TakesOnlyJobsForThisInstallation)
{
    JobFolder folder;
    Json j = folder.job();
    GetParam().change(j, folder);
    auto loaded = folder.load(j.dump());
    ASSERT_TRUE(loaded.ok());
    // The last argument is the updater's own folder; the folder above it is the installation that
    // install_dir must name.
    auto allowed = trellin::check_job_for_elevation(loaded.value(), folder.job_path, folder.install / "updater");
    if (std::string(GetParam().message_part).empty()) {
        EXPECT_TRUE(allowed.ok()) << allowed.failure().message;
    } else {
        ASSERT_FALSE(allowed.ok());
        EXPECT_NE(allowed.failure().message.find(GetParam().message_part), std::string::npos)
            << allowed.failure().message;
    }
}

// Loading does not ask for main_exe to exist, so the row that deletes the application still
// reaches the elevation check and is refused there.
const ElevationCase ELEVATION[] = {
    {"JobForThisInstallation", [](Json&, JobFolder&) {}, ""},
    {"FolderWithoutTheApplication",
     [](Json&, JobFolder& f) { fs::remove(f.install / platform::executable_name("Bornelle")); },
     "n'est pas une installation Bornelle"},
    {"FolderWithoutTheUpdater", [](Json&, JobFolder& f) { fs::remove_all(f.install / "updater"); },
     "n'est pas une installation Bornelle"},
    {"MainExeElsewhere",
     [](Json& j, JobFolder& f) {
         // The file exists, so the refusal is about where it lies and not about a missing program.
         write_file(f.dir / "evil", "x");
         j["main_exe"] = platform::path_text(f.dir / "evil");
     },
     "main_exe n'est pas"},
    // A complete installation, but not the one this updater belongs to (and
    // so not the one whose pinned publishers it must read).
    {"AnotherInstallation",
     [](Json& j, JobFolder& f) {
         // Both programs are written and main_exe agrees with install_dir, so only the comparison
         // with the updater's own folder is left to refuse the job.
         const fs::path other = f.dir / "other";
         write_file(other / platform::executable_name("Bornelle"), "app");
         write_file(other / "updater" / platform::executable_name("Trellin"), "updater");
         j["install_dir"] = platform::path_text(other);
         j["main_exe"] = platform::path_text(other / platform::executable_name("Bornelle"));
     },
     "install_dir n'est pas l'installation de ce Trellin"},
    // Where the installers lie proves nothing (the caller chooses the job's
    // folder): the signature and the pinned publisher decide, checked
    // before each installer runs (publisher_trust_test.cpp).
    {"SetupOutsideTheCacheIsLeftToTheSignature",
     [](Json& j, JobFolder& f) {
         // Written first, as loading refuses a setup that is not on disk.
         write_file(f.dir / "elsewhere.exe", "x");
         j["setup_path"] = platform::path_text(f.dir / "elsewhere.exe");
     },
     ""},
    {"PreviousSetupOutsideTheCacheIsLeftToTheSignature",
     [](Json& j, JobFolder& f) {
         // Without the file, loading would drop the path with a warning and the elevation check
         // would have no previous installer to look at.
         write_file(f.dir / "old-elsewhere.exe", "x");
         j["previous_setup_path"] = platform::path_text(f.dir / "old-elsewhere.exe");
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Table, ElevatedTrust, ::testing::ValuesIn(ELEVATION), bornelle::testing::RuleName());

TEST(ElevatedTrust, JobFileThatIsALinkIsRefused)
{
    JobFolder folder;
    ASSERT_TRUE(folder.load(folder.job().dump()));
    const fs::path link = folder.updates / "linked_job.json";
    std::error_code ec;
    fs::create_symlink(folder.job_path, link, ec);
    // Creating links can need a special right, on Windows for example; the test is then skipped
    // rather than failed.
    if (ec) {
        GTEST_SKIP() << "no symbolic links here: " << ec.message();
    }
    auto loaded = trellin::load_job(link, folder.log.log);
    ASSERT_TRUE(loaded.ok());
    // Loading follows the link without complaint; the refusal comes from the elevation check,
    // which is given the link's own path.
    auto allowed = trellin::check_job_for_elevation(loaded.value(), link, folder.install / "updater");
    ASSERT_FALSE(allowed.ok());
    EXPECT_NE(allowed.failure().message.find("est un lien"), std::string::npos);
}

// --- the outcome record

TEST(MarkJobDone, RenamesTheJobAfterItsOutcome)
{
    JobFolder folder;
    // Kept for the comparison below: the record has to hold the same bytes as the job file,
    // indentation included.
    const std::string bytes = folder.job().dump(2);
    auto loaded = folder.load(bytes);
    trellin::mark_job_done(loaded.value(), "succeeded", folder.log.log);
    EXPECT_FALSE(fs::exists(folder.job_path));
    EXPECT_EQ(read_file(folder.updates / "pending_job.succeeded.json"), bytes);
    EXPECT_TRUE(folder.log.has("[INFO] Job marque : pending_job.succeeded.json"));
}

TEST(MarkJobDone, ReplacesAnOlderRecordOfTheSameOutcome)
{
    JobFolder folder;
    write_file(folder.updates / "pending_job.failed_inno.json", "old record");
    auto loaded = folder.load(folder.job().dump());
    trellin::mark_job_done(loaded.value(), "failed_inno", folder.log.log);
    EXPECT_NE(read_file(folder.updates / "pending_job.failed_inno.json"), "old record");
}

TEST(MarkJobDone, LeavesANewerJobPending)
{
    JobFolder folder;
    auto loaded = folder.load(folder.job().dump());
    // Same file name, other id: mark_job_done has to look at the file again, since the job it was
    // given is no longer the one waiting there.
    Json newer = folder.job();
    newer["job_id"] = "a-newer-job";
    write_file(folder.job_path, newer.dump());
    trellin::mark_job_done(loaded.value(), "succeeded", folder.log.log);
    EXPECT_TRUE(fs::exists(folder.job_path));
    EXPECT_FALSE(fs::exists(folder.updates / "pending_job.succeeded.json"));
    EXPECT_TRUE(folder.log.has("[WARNING] Job remplace entre-temps"));
}

TEST(MarkJobDone, SecondMarkFindsNothingAndKeepsTheFirstRecord)
{
    JobFolder folder;
    auto loaded = folder.load(folder.job().dump());
    trellin::mark_job_done(loaded.value(), "succeeded", folder.log.log);
    // The job file is gone by now; the call has to return without an exception and leave the
    // record in place.
    trellin::mark_job_done(loaded.value(), "succeeded", folder.log.log);
    EXPECT_TRUE(fs::exists(folder.updates / "pending_job.succeeded.json"));
}

} // namespace
