// Runs the built window program as a whole process.

#include "tests/support/child_process.h"
#include "tests/support/loopback_server.h"
#include "tests/support/settings_override.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/user_folder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace bornelle::testing;

namespace {

class Program : public ::testing::Test {
protected:
    ChildResult run(const std::vector<std::string>& args, ChildEnv env = {},
                    std::chrono::seconds timeout = std::chrono::seconds(60), const std::string& program = "Bornelle")
    {
        std::vector<std::string> argv{built_program(program).string()};
        argv.insert(argv.end(), args.begin(), args.end());
        env["LOCALAPPDATA"] = m_user.path().string();
        env["QT_QPA_PLATFORM"] = "offscreen";
        // The updater's guard lives in the runtime folder: another test
        // probing it at the same moment must not make this start skip its
        // installation check.
        env["XDG_RUNTIME_DIR"] = m_user.path().string();
        return run_child(argv, env, timeout);
    }

    std::string log_text() { return read_file(m_user / "Bornelle" / "logs" / "bornelle.log"); }

    // The events of one kind that the test seam recorded, in order.
    static std::vector<nlohmann::json> recorded(const std::filesystem::path& record, const std::string& event)
    {
        std::vector<nlohmann::json> events;
        std::istringstream lines(read_file(record));
        for (std::string line; std::getline(lines, line);) {
            nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
            if (parsed.is_object() && parsed.value("event", "") == event) {
                events.push_back(std::move(parsed));
            }
        }
        return events;
    }

    // The data files of the build tree, as an installation's _internal holds them.
    static void copy_build_resources(const TempDir& resources)
    {
        std::filesystem::copy(built_program("Bornelle").parent_path() / "app", resources / "app",
                              std::filesystem::copy_options::recursive);
    }

    UserFolder m_user;
};

TEST_F(Program, InteractiveRunShowsTheWindowAndRunsBothDeferredStepsOnce)
{
    // A service that answers the update check with an offer.
    LoopbackServer service;
    std::mutex mutex;
    std::vector<std::string> paths;
    service.routes().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            paths.push_back(req.path);
        }
        res.set_content(req.path == "/v1/updates/latest"
                            ? R"({"version":"1.4.0","url":"https://dl.example.org/Bornelle-1.4.0.exe"})"
                            : "{}",
                        "application/json");
    });
    service.start();
    SettingsOverride user_override(R"({"online_api":{"base_url":")" + service.base_url() + R"(","enabled":true}})");

    // The window stays until it is closed: the run is ended by the time-out.
    ChildResult r = run({}, {}, std::chrono::seconds(3));
    EXPECT_EQ(r.exit_code, -1) << "still running with its window: " << r.err;
    const std::string log = log_text();
    EXPECT_NE(log.find("[INFO] startup: Démarrage de Bornelle 1.3.3"), std::string::npos);
    EXPECT_NE(r.out.find("Démarrage de Bornelle 1.3.3"), std::string::npos) << "the log also goes to stdout";
    std::lock_guard lock(mutex);
    EXPECT_EQ(paths, (std::vector<std::string>{"/v1/policy", "/v1/updates/latest"}))
        << "600 ms before 800 ms, each once";
    EXPECT_NE(log.find("[INFO] online: Mise à jour disponible : 1.4.0 (https://dl.example.org/Bornelle-1.4.0.exe)"),
              std::string::npos)
        << log;
}

TEST_F(Program, SmokeTestOfTheBuildTreePassesAndChecksTheVersion)
{
    ChildResult ok = run({"--update-smoke-test", "--expect-version", "1.3.3"});
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    ChildResult other = run({"--update-smoke-test", "--expect-version=9.9"});
    EXPECT_EQ(other.exit_code, 3);
    const std::string log = log_text();
    EXPECT_NE(log.find("[INFO] smoke: Smoke-test demarre (version=1.3.3, expect=1.3.3)"), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO] smoke: Smoke-test OK"), std::string::npos);
    EXPECT_NE(log.find("[ERROR] smoke: Smoke FAIL version : got 1.3.3 expected 9.9"), std::string::npos);
    EXPECT_EQ(log.find("Démarrage de Bornelle"), std::string::npos) << "no interactive start";
}

TEST_F(Program, TestProgramsOfLaterVersionsDifferOnlyInTheirVersion)
{
    // Links of the same objects with another identity (the update scripts
    // install them as later releases).
    for (const std::string version : {"1.4.0", "1.4.1", "1.4.2"}) {
        SCOPED_TRACE(version);
        const std::string program = "Bornelle-" + version;
        EXPECT_EQ(
            run({"--update-smoke-test", "--expect-version", version}, {}, std::chrono::seconds(60), program).exit_code,
            0);
        EXPECT_EQ(
            run({"--update-smoke-test", "--expect-version", "1.3.3"}, {}, std::chrono::seconds(60), program).exit_code,
            3);
        EXPECT_NE(log_text().find("Smoke FAIL version : got " + version + " expected 1.3.3"), std::string::npos);
    }
    EXPECT_EQ(run({"--update-smoke-test", "--expect-version", "1.3.3"}).exit_code, 0) << "the release keeps 1.3.3";
}

TEST_F(Program, SmokeTestWithoutSettingsGivesFive)
{
    TempDir resources;
    ChildResult r = run({"--update-smoke-test"}, {{"BORNELLE_RESOURCES_DIR", resources.path().string()}});
    EXPECT_EQ(r.exit_code, 2) << "the stylesheet is missing before the settings are read";
    write_file(resources / "app" / "ui" / "styles" / "app.qss", "");
    write_file(resources / "app" / "templates" / "fermeture_boucles.html", "");
    write_file(resources / "app" / "ui" / "assets" / "bornelle.ico", "");
    r = run({"--update-smoke-test"}, {{"BORNELLE_RESOURCES_DIR", resources.path().string()}});
    EXPECT_EQ(r.exit_code, 5) << r.err;
}

TEST_F(Program, SmokeTestCreatesNoQtApplication)
{
    // A Qt application object would abort on this platform plugin.
    ChildResult r = run({"-platform", "none-such", "--update-smoke-test", "--expect-version", "1.3.3"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("platform plugin"), std::string::npos) << r.err;
}

// The name and version, answered before Qt starts: a platform plugin that
// does not exist would stop it at once.
TEST_F(Program, VersionIsAnsweredWithoutQt)
{
    ChildResult r = run({"-platform", "none-such", "--version"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "Bornelle 1.3.3" + bornelle::testing::TEXT_LINE_END);
    EXPECT_EQ(r.err.find("platform plugin"), std::string::npos) << r.err;
}

// Unreadable settings end the start with exit code 1 and a message box, not
// only a line on standard error that nobody reads.
TEST_F(Program, UnreadableSettingsEndTheStartWithAMessageBox)
{
    const struct {
        const char* name;
        const char* settings; // nullptr: the file is removed
    } cases[] = {{"broken", "{ broken"}, {"missing", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir resources;
        copy_build_resources(resources);
        const auto file = resources / "app" / "config" / "settings.json";
        if (c.settings != nullptr) {
            write_file(file, c.settings);
        } else {
            std::filesystem::remove(file);
        }
        const auto record = m_user / (std::string(c.name) + ".jsonl");
        ChildResult r = run({}, {{"BORNELLE_RESOURCES_DIR", resources.path().string()},
                                 {"BORNELLE_TEST_ANSWERS", "1"},
                                 {"BORNELLE_TEST_RECORD", record.string()}});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("Fichier de configuration invalide " + file.string()), std::string::npos) << r.err;
        EXPECT_NE(log_text().find("[CRITICAL] startup: Fichier de configuration invalide " + file.string()),
                  std::string::npos);
        const std::vector<nlohmann::json> dialogs = recorded(record, "dialog");
        ASSERT_EQ(dialogs.size(), 1u) << read_file(record);
        EXPECT_EQ(dialogs[0]["title"], "Démarrage impossible");
        const std::string text = dialogs[0]["text"];
        EXPECT_TRUE(text.starts_with("Bornelle ne peut pas démarrer : ses paramètres sont illisibles.")) << text;
        EXPECT_NE(text.find("Fichier de configuration invalide " + file.string()), std::string::npos) << text;
    }
}

// Killed after the smoke test of a release whose settings are unreadable,
// the updater left its marker: the next start runs the test again, finds it
// failing and turns to the repair (here impossible, and said so) before the
// settings' own message.
TEST_F(Program, CutOffSmokeTestIsRunAgainBeforeTheSettings)
{
    TempDir resources;
    copy_build_resources(resources);
    write_file(resources / "app" / "config" / "settings.json", "{ broken");
    const auto updates = m_user / "Bornelle" / "updates";
    write_file(updates / "update_in_progress.json",
               R"({"job_id": "cut", "from_version": "1.3.2", "to_version": "1.3.3", "phase": "smoke"})");
    const auto record = m_user / "record.jsonl";
    ChildResult r = run({}, {{"BORNELLE_RESOURCES_DIR", resources.path().string()},
                             {"BORNELLE_TEST_ANSWERS", "1"},
                             {"BORNELLE_TEST_RECORD", record.string()}});
    EXPECT_EQ(r.exit_code, 1);
    const std::string log = log_text();
    EXPECT_NE(log.find("[ERROR] smoke: Smoke FAIL import/init : Fichier de configuration invalide"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[ERROR] update: Smoke-test interrompu echoue pour 1.3.3 (code 5)"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(updates / "update_in_progress.json"));
    std::vector<std::string> titles;
    for (const nlohmann::json& dialog : recorded(record, "dialog")) {
        titles.push_back(dialog["title"]);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Restauration", "Démarrage impossible"})) << read_file(record);
}

TEST_F(Program, DamagedInstallationIsCheckedBeforeItsSettings)
{
    // Data files gone, settings with them: the check must still run, since
    // only it can repair the installation.
    TempDir resources;
    const auto record = m_user / "record.jsonl";
    ChildResult r = run({}, {{"BORNELLE_RESOURCES_DIR", resources.path().string()},
                             {"BORNELLE_TEST_ANSWERS", "1"},
                             {"BORNELLE_TEST_RECORD", record.string()}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(log_text().find("[ERROR] update: Install cassee : Fichier manquant : "), std::string::npos) << log_text();
    EXPECT_EQ(log_text().find("Fichier de configuration invalide"), std::string::npos) << log_text();
    EXPECT_NE(read_file(record).find(R"("title":"Installation endommagee")"), std::string::npos) << read_file(record);
}

} // namespace
