/*
 * Exercises the JSON state files written into an update folder, and the dated text log. The
 * content tests compare a file's whole text, so key order, indentation, escapes and the absence of
 * a final newline are all fixed by them; without_time first masks the stamp, which differs from
 * run to run. Paths differ too, so json_text builds their expected form from the temporary folder
 * in use. The log tests read the file back while its Log is still open, so entries must have
 * reached the file by the time the logging call returns.
 */
#include "trellin/state_files.h"

#include "tests/support/scoped_env.h"
#include "tests/trellin/trellin_support.h"

#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <utility>

namespace {

namespace fs = std::filesystem;
using bornelle::testing::read_file;
using bornelle::testing::TempDir;

// Time stamps change; everything else of a state file is fixed.
std::string without_time(const std::string& text)
{
    // Matches just the UTC form with seconds and a final Z: "2025-03-05T14:07:09Z" becomes "<T>".
    // A stamp in another form stays as it is and makes the comparison fail, so the format is
    // tested as well.
    return std::regex_replace(text, std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"), "<T>");
}

// A path as a JSON string, quotes and escapes included.
std::string json_text(const fs::path& path)
{
    return nlohmann::json(platform::path_text(path)).dump();
}

std::vector<fs::path> files_in(const fs::path& folder)
{
    // Holds bare file names in the order the system lists them, which is not specified. Comparing
    // the result with a list is therefore dependable for folders of at most one entry, as in the
    // tests here.
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    return names;
}

TEST(StateFiles, LastGoodHasItsFiveKeysInOrderAndNoTemporaryLeft)
{
    TempDir dir;
    trellin::testing::LogFile log;
    // The log argument receives the success line checked at the end. The version holds a non-ASCII
    // letter to show that this file keeps it as UTF-8, where pending_verify.json escapes it.
    ASSERT_TRUE(trellin::record_last_good(dir.path(), "1.4.0 é", dir / "cache" / "setup.exe", "ab",
                                          dir / "Program Files", log.log));
    const std::string expected =
        "{\n  \"version\": \"1.4.0 é\",\n  \"setup_path\": " + json_text(dir / "cache" / "setup.exe") +
        ",\n  \"sha256\": \"ab\",\n  \"install_dir\": " + json_text(dir / "Program Files") +
        ",\n  \"recorded_at\": \"<T>\"\n}";
    EXPECT_EQ(without_time(read_file(dir / "last_good.json")), expected);
    // One entry and no more: a temporary file left beside the finished one would make the list
    // longer.
    EXPECT_EQ(files_in(dir.path()), std::vector<fs::path>{"last_good.json"});
    EXPECT_TRUE(log.has("[INFO] last_good enregistre : 1.4.0 é"));
}

TEST(StateFiles, PendingVerifyEscapesCharactersOutsideAscii)
{
    TempDir dir;
    ASSERT_TRUE(trellin::set_pending_verify(dir.path(), "2.0-é", "job-1"));
    EXPECT_EQ(without_time(read_file(dir / "pending_verify.json")),
              "{\n  \"to_version\": \"2.0-\\u00e9\",\n  \"job_id\": \"job-1\",\n  \"created_at\": \"<T>\"\n}");
    trellin::clear_pending_verify(dir.path());
    EXPECT_FALSE(fs::exists(dir / "pending_verify.json"));
    trellin::clear_pending_verify(dir.path()); // a missing file is no error
}

TEST(StateFiles, ReadyMarkerNamesTheJob)
{
    TempDir dir;
    ASSERT_TRUE(trellin::write_ready_marker(dir.path(), "job-7"));
    EXPECT_EQ(without_time(read_file(dir / "trellin_ready.json")),
              "{\n  \"job_id\": \"job-7\",\n  \"written_at\": \"<T>\"\n}");
}

TEST(StateFiles, InProgressMarkerFollowsThePhaseAndGoes)
{
    TempDir dir;
    trellin::InProgress state{"job-7", "1.3.3", "1.4.0", dir / "app", "install"};
    ASSERT_TRUE(trellin::write_in_progress(dir.path(), state));
    state.phase = "smoke";
    // The second write has to replace the first. The comparison below covers the whole file, so a
    // leftover "install" phase or an appended second object would fail it.
    ASSERT_TRUE(trellin::write_in_progress(dir.path(), state));
    EXPECT_EQ(without_time(read_file(dir / "update_in_progress.json")),
              "{\n  \"job_id\": \"job-7\",\n  \"from_version\": \"1.3.3\",\n  \"to_version\": \"1.4.0\",\n"
              "  \"install_dir\": " +
                  json_text(dir / "app") +
                  ",\n  \"phase\": \"smoke\",\n"
                  "  \"updated_at\": \"<T>\"\n}");
    trellin::clear_in_progress(dir.path());
    // Looks at the whole folder and not just the marker, so a temporary file from either of the
    // two writes would be noticed too.
    EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(StateFiles, UpdateFolderComesFromLocalAppData)
{
    TempDir dir;
    bornelle::testing::ScopedEnv env("LOCALAPPDATA", platform::path_text(dir.path()));
    EXPECT_EQ(trellin::updates_dir(), dir / "Bornelle" / "updates");
    // The temporary folder has nothing below it at the start, so the logs folder must have been
    // created by these calls and not merely named.
    EXPECT_TRUE(fs::is_directory(trellin::updates_logs_dir(trellin::updates_dir())));
}

// A write that fails is the unexpected failure that ends the run, with the
// system's description; nothing claims the file was written.
TEST(StateFiles, WriteIntoAFileInPlaceOfTheFolderIsAnUnexpectedFailure)
{
    TempDir dir;
    const fs::path blocked = dir / "blocked";
    // A regular file where the folder should be makes the writes fail whatever rights the test
    // runs with, which a read-only folder would not do for an administrator.
    bornelle::testing::write_file(blocked, "a file");
    trellin::testing::LogFile log;
    // The writers take different arguments, so each is wrapped in a function without any and the
    // loop can put the same three checks to all of them. The lambdas hold references to blocked
    // and log, which outlive the array.
    const std::pair<const char*, std::function<trellin::Result<void>()>> writers[] = {
        {"last_good", [&] { return trellin::record_last_good(blocked, "1", "s", "", "d", log.log); }},
        {"pending_verify", [&] { return trellin::set_pending_verify(blocked, "1", "job-1"); }},
        {"ready_marker", [&] { return trellin::write_ready_marker(blocked, "job-1"); }},
        {"in_progress",
         [&] {
             return trellin::write_in_progress(blocked, {"job-1", "0", "1", "d", "install"});
         }},
    };
    for (const auto& [name, write] : writers) {
        const trellin::Result<void> written = write();
        // Has to stop the test when a write succeeded, because the next lines read failure(),
        // which only has a meaning for a failed result.
        ASSERT_FALSE(written.ok()) << name;
        EXPECT_TRUE(written.failure().unexpected) << name;
        EXPECT_FALSE(written.failure().message.empty()) << name;
    }
    // The success line of record_last_good may only be logged after the file is in place.
    EXPECT_FALSE(log.has("last_good enregistre"));
    EXPECT_EQ(read_file(blocked), "a file");
}

TEST(UpdaterLog, DatedFileWithItsPathFirstAndOneLinePerEntry)
{
    TempDir dir;
    trellin::Log log;
    const std::time_t start = std::time(nullptr);
    // The same second goes to open() and to log_file_name() below, so the expected name cannot
    // differ because the clock moved on between the two.
    ASSERT_TRUE(log.open(dir / "logs", start));
    log.debug("d");
    log.warning("w");
    log.error_with_trace("Echec updater : boom", "boom");
    EXPECT_EQ(log.file().filename().string(), trellin::log_file_name(start));
    EXPECT_TRUE(std::regex_match(log.file().filename().string(), std::regex("updater-\\d{8}-\\d{6}\\.log")));
    const std::string text = read_file(log.file());
    const std::regex line("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\[(DEBUG|INFO|WARNING|ERROR)\\] .*");
    std::vector<std::string> lines;
    std::string::size_type at = 0;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // Four entries but five lines: the path line that open() writes, "d", "w", the error, and the
    // error's trace on a line of its own.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("[INFO] Log file: " + platform::path_text(log.file())), std::string::npos);
    EXPECT_TRUE(std::regex_match(lines[1], line));
    EXPECT_NE(lines[1].find("[DEBUG] d"), std::string::npos);
    EXPECT_NE(lines[3].find("[ERROR] Echec updater : boom"), std::string::npos);
    // The trace is indented by two spaces and has no time or level, so it does not match the
    // pattern for entries.
    EXPECT_EQ(lines[4], "  boom");
}

TEST(UpdaterLog, SameSecondAppendsToTheSameFile)
{
    TempDir dir;
    const std::time_t start = std::time(nullptr);
    {
        // The inner block ends the first Log before the second opens the file, as with two runs of
        // the program one after the other.
        trellin::Log first;
        first.open(dir.path(), start);
        first.info("one");
    }
    trellin::Log second;
    second.open(dir.path(), start);
    const std::string text = read_file(second.file());
    EXPECT_NE(text.find("one"), std::string::npos);
    // Three lines are the path line of the first Log, "one", and the path line of the second. A
    // second open() that truncated the file would leave one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

} // namespace
