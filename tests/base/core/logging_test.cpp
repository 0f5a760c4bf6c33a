/*
 * Checks the process-wide log through the file it writes: a test logs something, reads the file
 * back and examines its lines. The suite points LOCALAPPDATA at a temporary folder before
 * configure_logging runs, and the path returned there is the one read afterwards. As the tests
 * share that file and may run in different orders, each looks for a logger name, message or
 * payload of its own instead of counting all lines. Reading directly after logging works only if
 * entries reach the file without a flush from the test.
 */
#include "base/core/logging.h"

#include "base/core/settings_json.h"

#include "platform/path_text.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace bornelle::services;
using bornelle::testing::read_file;
using bornelle::testing::ScopedEnv;
using bornelle::testing::TempDir;

namespace {

// The log can be configured once per process, so the whole suite shares one
// per-user folder. Its name mixes Arabic and Greek letters, which no ANSI
// code page holds together: on Windows the log must be opened by its wide
// name.
class Logging : public ::testing::Test {
protected:
    // The order matters: local_app_data() needs s_user, and configure_logging must find the
    // variable already set, since it cannot be pointed elsewhere later in the process.
    static void SetUpTestSuite()
    {
        s_user = std::make_unique<TempDir>();
        s_env = std::make_unique<ScopedEnv>("LOCALAPPDATA", platform::path_text(local_app_data()));
        s_file = configure_logging();
    }
    // Dereferences s_user, so it may be called only between set-up and tear-down of the suite.
    static std::filesystem::path local_app_data() { return s_user->path() / platform::path_from_text("مستخدم Ωμέγα"); }
    static void TearDownTestSuite()
    {
        // Released in reverse order of creation: the environment guard goes while the folder it
        // names still exists.
        s_env.reset();
        s_user.reset();
    }

    // Rereads the whole file on each call, so the result holds what has been written up to then.
    static std::vector<std::string> lines()
    {
        std::istringstream in(read_file(s_file));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            if (line.ends_with('\r')) { // lines end in CR LF on Windows
                line.pop_back();
            }
            out.push_back(line);
        }
        return out;
    }

    static std::vector<std::string> lines_containing(const std::string& needle)
    {
        std::vector<std::string> out;
        for (const auto& l : lines()) {
            if (l.find(needle) != std::string::npos) {
                out.push_back(l);
            }
        }
        return out;
    }

    // Pointers, so that folder and variable are set up and released with the suite and not during
    // static initialisation.
    static inline std::unique_ptr<TempDir> s_user;
    static inline std::unique_ptr<ScopedEnv> s_env;
    static inline std::filesystem::path s_file;
};

// The groups are time, level, logger name and message. The name may not contain a colon, so the
// first ": " after the level ends it, and the message may hold more: "[INFO] a-test: x: y" gives
// "a-test" and "x: y".
const std::regex
    LINE(R"((\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3}) \[(DEBUG|INFO|WARNING|ERROR|CRITICAL)\] ([^:]+): (.*))");

TEST_F(Logging, FileLivesInTheUserLogFolder)
{
    EXPECT_EQ(s_file, local_app_data() / "Bornelle" / "logs" / "bornelle.log");
    EXPECT_TRUE(std::filesystem::is_directory(log_dir()));
    // Writing an entry shows that the file can really be opened under this folder name, not just
    // that its path is computed as expected.
    get_logger("folder-test")->info("dans un dossier hors de la page de code");
    EXPECT_NE(read_file(s_file).find("[INFO] folder-test: dans un dossier hors de la page de code"), std::string::npos);
}

TEST_F(Logging, LineFormatAndLevelNames)
{
    auto log = get_logger("format-test");
    log->info("entrée é");
    log->warn("attention");
    log->error("erreur");
    log->critical("grave");
    // Below the level that is written, so four lines are expected from five calls.
    log->debug("not written");
    auto found = lines_containing("format-test");
    // An assertion, because the loop uses the line's index in two arrays of four.
    ASSERT_EQ(found.size(), 4u);
    const char* levels[] = {"INFO", "WARNING", "ERROR", "CRITICAL"};
    const char* messages[] = {"entrée é", "attention", "erreur", "grave"};
    for (std::size_t i = 0; i < found.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(found[i], m, LINE)) << found[i];
        EXPECT_EQ(m[2], levels[i]);
        EXPECT_EQ(m[3], "format-test");
        EXPECT_EQ(m[4], messages[i]);
    }
}

// If a second call attached another output to the same file, the entry below would appear twice.
TEST_F(Logging, SecondConfigureWritesEachEntryOnce)
{
    EXPECT_EQ(configure_logging(), s_file);
    get_logger("twice-test")->info("une seule fois");
    EXPECT_EQ(lines_containing("une seule fois").size(), 1u);
}

TEST_F(Logging, FailureDetailsFollowTheEntry)
{
    auto log = get_logger("failure-test");
    try {
        try {
            throw std::invalid_argument("cause profonde");
        } catch (...) {
            // Wraps the invalid_argument being handled inside the new runtime_error, so
            // log_failure receives one exception with a cause to unfold.
            std::throw_with_nested(std::runtime_error("échec visible"));
        }
    } catch (const std::exception& e) {
        log_failure(*log, spdlog::level::err, "Erreur génération PDF", e);
    }
    auto all = lines();
    auto it = std::find_if(all.begin(), all.end(), [](const std::string& l) {
        return l.find("failure-test: Erreur génération PDF") != std::string::npos;
    });
    ASSERT_NE(it, all.end());
    // Makes it[1] and it[2] valid: the entry is followed by one line for the outer exception and
    // one for its cause.
    ASSERT_GE(std::distance(it, all.end()), 3);
    EXPECT_TRUE(std::regex_match(*it, LINE));
    EXPECT_NE(it[1].find("std::runtime_error: échec visible"), std::string::npos) << it[1];
    EXPECT_NE(it[2].find("std::invalid_argument: cause profonde"), std::string::npos) << it[2];
}

TEST_F(Logging, UnconvertibleSettingWarnsOnceNamingTheKey)
{
    Settings holder = Settings::parse(R"({"timeout_seconds": "huit"})");
    EXPECT_EQ(setting_whole_number(holder, "timeout_seconds", 8, "online_api"), 8);
    // The second read meets the same unconvertible text; it must return 8 again without adding a
    // warning. The last argument supplies the "online_api." part of the name in the log.
    EXPECT_EQ(setting_whole_number(holder, "timeout_seconds", 8, "online_api"), 8);
    auto found = lines_containing("online_api.timeout_seconds");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find("[WARNING] settings: "), std::string::npos) << found[0];
}

TEST_F(Logging, ThreadsNeverInterleaveWithinALine)
{
    constexpr int THREADS = 8;
    constexpr int PER_THREAD = 200;
    // Serves as the search text for this test's lines, and its length makes a line torn by another
    // thread easy to detect.
    const std::string payload(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value because the loop goes on changing it; the payload may be captured
        // by reference since the threads are joined before it goes away.
        threads.emplace_back([&, t] {
            auto log = get_logger("thread-" + std::to_string(t));
            for (int i = 0; i < PER_THREAD; ++i) {
                log->info("{} {} {}", t, i, payload);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    int count = 0;
    for (const auto& l : lines_containing(payload)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, LINE)) << l;
        // A message such as "3 17 xxx..." splits at the spaces into thread 3, entry 17 and the
        // payload. The thread number must agree with the logger name "thread-3", which shows that
        // both halves of the line come from one call.
        std::istringstream msg(m[4].str());
        int t = -1;
        int i = -1;
        std::string rest;
        msg >> t >> i >> rest;
        EXPECT_EQ(m[3].str(), "thread-" + std::to_string(t));
        EXPECT_EQ(rest, payload);
        ++count;
    }
    // 8 threads times 200 entries: 1600 well-formed lines, so none was lost or merged.
    EXPECT_EQ(count, THREADS * PER_THREAD);
}

} // namespace
