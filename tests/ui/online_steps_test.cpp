/*
 * Runs the online steps of program start, the announcement and the update offer, against a local
 * HTTP server. A test sets the server's answers, points the settings at it with use_service, calls
 * the steps on a window and waits in the event loop until the scripted dialogs or the recorded
 * requests show the result. The answers must be set before the step that fetches them, and the
 * dialog script must exist before a dialog can open. Where nothing should happen, the test lets
 * the event loop run for a fixed time and then looks for traces.
 */
#include "online/announcements.h"
#include "ui/announcement_dialog.h"
#include "ui/deferred_steps.h"

#include "tests/support/dialog_script.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/settings_override.h"
#include "tests/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bornelle::ui {
namespace {

using namespace std::chrono_literals;
using testing::DialogScript;
using testing::LoopbackServer;

// A fake online service whose answers the test changes between starts.
class FakeService {
public:
    // The routes are registered before the server starts, so an early request cannot miss one. The
    // handlers run on the server's threads while the test thread changes answers and reads the
    // records, so both sides take the mutex. A path is recorded before its answer is filled in.
    FakeService()
    {
        m_server.routes().Get("/v1/policy", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            m_paths.push_back(req.path);
            res.set_content(m_policy, "application/json");
        });
        m_server.routes().Get("/v1/updates/latest", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            m_paths.push_back(req.path);
            res.set_content(m_release, "application/json");
        });
        m_server.routes().Post("/v1/announcements/event", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            m_paths.push_back(req.path);
            m_events.push_back(req.body);
            res.set_content("{}", "application/json");
        });
        m_server.start();
    }

    void set_policy(std::string policy)
    {
        std::lock_guard lock(m_mutex);
        m_policy = std::move(policy);
    }
    void set_release(std::string release)
    {
        std::lock_guard lock(m_mutex);
        m_release = std::move(release);
    }
    std::vector<std::string> paths() const
    {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }
    // Returns a copy made under the lock, so a test can index it while the server goes on adding
    // bodies.
    std::vector<std::string> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::string base_url() const { return m_server.base_url(); }

private:
    mutable std::mutex m_mutex;
    std::string m_policy = "{}";
    std::string m_release = "{}";
    std::vector<std::string> m_paths;
    std::vector<std::string> m_events;
    // Declared last and so destroyed first, while the mutex, answers and records its handlers use
    // still exist.
    LoopbackServer m_server;
};

class OnlineSteps : public testing::UiTest {
protected:
    // Builds the settings text by joining strings, so base_url goes in without JSON escaping and
    // must hold no quote or backslash. With the defaults it gives
    // {"online_api":{"base_url":"...","enabled":true,"timeout_seconds":2}}. Call it before the
    // step that is to read it.
    void use_service(const std::string& base_url, bool enabled = true, int timeout_seconds = 2)
    {
        m_settings.write(R"({"online_api":{"base_url":")" + base_url + R"(","enabled":)" +
                         (enabled ? "true" : "false") + R"(,"timeout_seconds":)" + std::to_string(timeout_seconds) +
                         "}}");
    }

    // Lets the event loop run for a while (an answer that should not come).
    static void settle(std::chrono::milliseconds how_long = 300ms) { QTest::qWait(int(how_long.count())); }

    // Queues count answers, one for each dialog expected. Each presses the dialog's real Ok
    // button, so whatever is connected to the button runs, and hands back the result the dialog
    // then holds. A dialog without such a button is simply accepted.
    static void click_ok_on_announcements(DialogScript& script, int count)
    {
        for (int i = 0; i < count; ++i) {
            script.answer([](QDialog& dialog) {
                if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
                    if (auto* ok = box->button(QDialogButtonBox::Ok)) {
                        ok->click();
                        return dialog.result();
                    }
                }
                return int(QDialog::Accepted);
            });
        }
    }

    testing::SettingsOverride m_settings;
    FakeService m_service;
    // Members are destroyed in reverse order: the window goes first, while the service and the
    // settings are still in place.
    QWidget m_window;
};

TEST_F(OnlineSteps, MaintenanceAndAnnouncementThenNothingOnTheNextStart)
{
    m_service.set_policy(R"({"maintenance":true,"announcements":[{"id":7,"title":"Bienvenue","frequency_hours":24}]})");
    use_service(m_service.base_url());
    m_window.show();
    DialogScript script;
    // Two answers: one for the maintenance message, one for the announcement that follows it.
    click_ok_on_announcements(script, 2);

    maybe_show_announcement(m_window);
    ASSERT_TRUE(testing::wait_until([&] { return script.shown().size() == 2; }));
    EXPECT_EQ(script.shown()[0].title, QStringLiteral("Maintenance"));
    EXPECT_EQ(script.shown()[0].body,
              QStringLiteral("Une maintenance est en cours. Certaines fonctions en ligne peuvent être limitées."));
    EXPECT_EQ(script.shown()[1].title, QStringLiteral("Bienvenue"));
    // The event is sent after the dialog is confirmed, so it needs a wait of its own; the dialog
    // count alone does not show that it has arrived.
    ASSERT_TRUE(testing::wait_until([&] { return m_service.events().size() == 1; }));
    const online::Json event = online::Json::parse(m_service.events()[0]);
    EXPECT_EQ(event.at("announcement_id"), 7);
    EXPECT_EQ(event.at("event_type"), "impression");
    EXPECT_EQ(event.at("mid").get<std::string>().size(), 32u);
    // The id is looked for with its quotes, so a longer number such as 17 or 70 cannot match.
    EXPECT_NE(testing::read_file(online::seen_file_path()).find("\"7\""), std::string::npos);

    // The next start: no maintenance, the announcement was confirmed.
    m_service.set_policy(
        R"({"maintenance":false,"announcements":[{"id":7,"title":"Bienvenue","frequency_hours":24}]})");
    script.clear();
    maybe_show_announcement(m_window);
    // Three paths mean policy, event, then policy again. Waiting for the third proves that the
    // second start did fetch the policy, so the missing dialog is not just a missing request.
    ASSERT_TRUE(testing::wait_until([&] { return m_service.paths().size() == 3; }));
    settle();
    EXPECT_TRUE(script.shown().empty());
}

TEST_F(OnlineSteps, EscapeLeavesTheAnnouncementDue)
{
    m_service.set_policy(R"({"announcements":[{"id":3,"title":"A","frequency_hours":24}]})");
    use_service(m_service.base_url());
    m_window.show();
    DialogScript script;
    // Refusing is not confirming: neither an event nor a seen file may result, or the announcement
    // would count as read.
    script.answer_no();
    maybe_show_announcement(m_window);
    ASSERT_TRUE(testing::wait_until([&] { return script.shown().size() == 1; }));
    settle();
    EXPECT_TRUE(m_service.events().empty());
    EXPECT_FALSE(std::filesystem::exists(online::seen_file_path()));
}

// An id of -3 gives a message with nothing to confirm to the service: it appears in the ordinary
// AppDialog and no event follows. The tags in the title must come through as typed characters.
TEST_F(OnlineSteps, AnnouncementWithoutOwnIdIsAPlainMessage)
{
    m_service.set_policy(R"({"announcements":[{"id":-3,"title":"<b>Note</b>","body":"Texte"}]})");
    use_service(m_service.base_url());
    m_window.show();
    DialogScript script;
    maybe_show_announcement(m_window);
    ASSERT_TRUE(testing::wait_until([&] { return script.shown().size() == 1; }));
    EXPECT_EQ(script.shown()[0].class_name, QStringLiteral("bornelle::ui::AppDialog"));
    EXPECT_EQ(script.shown()[0].title, QStringLiteral("<b>Note</b>"));
    EXPECT_EQ(script.shown()[0].body, QStringLiteral("Texte"));
    settle();
    EXPECT_TRUE(m_service.events().empty());
}

TEST_F(OnlineSteps, UnwritableSeenFileIsAWarningAndComesBack)
{
    m_service.set_policy(R"({"announcements":[{"id":4,"title":"A","frequency_hours":24}]})");
    use_service(m_service.base_url());
    // A folder with something in it now stands where the seen file belongs, so a file can be
    // neither written nor renamed into place there, whatever rights the test runs with.
    std::filesystem::create_directories(online::seen_file_path() / "blocker");
    m_window.show();
    testing::LogCapture log("online");
    DialogScript script;
    click_ok_on_announcements(script, 2);
    maybe_show_announcement(m_window);
    ASSERT_TRUE(testing::wait_until([&] { return script.shown().size() == 1; }));
    EXPECT_EQ(log.at(spdlog::level::warn).size(), 1u);
    // The second call stands for the next start. As the first confirmation could not be stored,
    // the announcement is due again despite its 24 hours.
    maybe_show_announcement(m_window);
    ASSERT_TRUE(testing::wait_until([&] { return script.shown().size() == 2; }));
}

TEST_F(OnlineSteps, ServiceOffMakesNoRequest)
{
    // Maintenance would raise a dialog if the policy were fetched, so a request that slips through
    // has two ways to show.
    m_service.set_policy(R"({"maintenance":true})");
    use_service(m_service.base_url(), false);
    m_window.show();
    DialogScript script;
    maybe_show_announcement(m_window);
    maybe_offer_update(m_window);
    settle();
    EXPECT_TRUE(m_service.paths().empty());
    EXPECT_TRUE(script.shown().empty());
}

TEST_F(OnlineSteps, UpdateOfferIsLoggedAndShownInTheUpdateDialog)
{
    m_service.set_release(R"({"version":"1.4.0","url":"https://dl.example.org/Bornelle-1.4.0.exe"})");
    use_service(m_service.base_url());
    m_window.show();
    DialogScript script;
    script.answer_no(); // "Plus tard"
    testing::LogCapture log("online");
    maybe_offer_update(m_window);
    ASSERT_TRUE(testing::wait_until([&] { return !script.shown().empty(); }));
    EXPECT_EQ(log.at(spdlog::level::info)[0].text,
              "Mise à jour disponible : 1.4.0 (https://dl.example.org/Bornelle-1.4.0.exe)");
    EXPECT_EQ(script.titles(), std::vector<QString>{"Mise a jour disponible"});
    // The test supplies 1.4.0 but not 1.3.3; the current version comes from the program, so this
    // text has to follow it.
    EXPECT_EQ(script.shown()[0].header_text, "Version 1.4.0 disponible (actuelle : 1.3.3)");
}

TEST_F(OnlineSteps, StepsReturnAtOnceAndClosingEndsTheRequest)
{
    testing::SilentPort silent;
    use_service(silent.base_url(), true, 30);
    // A window of its own rather than m_window, since the test must destroy it while both requests
    // are pending.
    auto window = std::make_unique<QWidget>();
    window->show();
    DialogScript script;
    const auto start = std::chrono::steady_clock::now();
    maybe_show_announcement(*window);
    maybe_offer_update(*window);
    // Neither step waited for the service that never answers.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Gives the requests time to get under way, so that closing meets them in progress.
    settle(200ms);
    const auto closing = std::chrono::steady_clock::now();
    window.reset();
    // Far below the 30 s time-out: the requests were cancelled.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s);
    // An answer or error delivered late would need the event loop to reach a dialog, so the loop
    // runs once more after the window is gone.
    settle(100ms);
    EXPECT_TRUE(script.shown().empty());
}

} // namespace
} // namespace bornelle::ui
