/*
 * With the test hooks compiled in, answers dialogs by script, writes what happened to a record
 * file and ends the run on a timer; without them both entry points are empty. start_test_seam
 * reads the environment and installs answer as the dialog runner, and answer records what a dialog
 * says before it picks a result. The quit timer waits for open dialogs and online requests, so it
 * does not cut a scripted step short.
 */
#include "ui/test_seam.h"

#ifdef BORNELLE_TEST_HOOKS
#include "base/qt/qt_text.h"
#include "platform/environment.h"
#include "platform/path_text.h"
#include "platform/process_id.h"
#include "ui/dialogs.h"
#include "ui/online_task.h"
#include "ui/update_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <fstream>
#endif

namespace bornelle::ui {

#ifdef BORNELLE_TEST_HOOKS

namespace {

using services::utf8_text;

// Searches by object name because OnlineTask declares no Q_OBJECT and cannot be told apart by
// type. A task counts until it is deleted, which includes the time its delivery runs.
bool online_request_under_way()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->findChild<QObject*>(QString::fromLatin1(OnlineTask::OBJECT_NAME))) {
            return true;
        }
    }
    return false;
}

// Takes the place of the dialog's own run and returns its result code. Only an offer that can
// install automatically is really executed; the others are recorded and answered without being
// shown.
int answer(QDialog& dialog)
{
    if (auto* offer = qobject_cast<UpdateAvailableDialog*>(&dialog)) {
        record_test_event("offer", {{"version", offer->info().version},
                                    {"automatic", offer->automatic()},
                                    {"text", utf8_text(offer->notes_view()->toPlainText())}});
        if (!offer->automatic()) {
            return QDialog::Rejected;
        }
        // The real dialog runs: its worker, its progress and its hand-over.
        QTimer::singleShot(0, offer, [offer] { offer->primary_button()->click(); });
        // The zero timer above fires inside this event loop, so the click comes once the dialog is
        // running. The status text is read after the loop ends, while the dialog still exists.
        const int result = offer->exec();
        record_test_event("offer_closed", {{"result", result}, {"status", utf8_text(offer->status_label()->text())}});
        return result;
    }
    if (auto* message = qobject_cast<AppDialog*>(&dialog)) {
        record_test_event("dialog",
                          {{"title", utf8_text(message->windowTitle())}, {"text", utf8_text(message->message())}});
        // Over a failed update the question is whether to open the browser,
        // which nobody would read here: "Non", then the offer is closed.
        auto* offer = qobject_cast<UpdateAvailableDialog*>(message->parentWidget());
        // Rejected goes back to the code that asked, and the posted reject closes the offer once
        // the event loop runs again.
        if (offer != nullptr && message->kind() == DialogKind::QUESTION) {
            QTimer::singleShot(0, offer, [offer] { offer->reject(); });
            return QDialog::Rejected;
        }
        return QDialog::Accepted;
    }
    record_test_event("dialog",
                      {{"title", utf8_text(dialog.windowTitle())}, {"class", dialog.metaObject()->className()}});
    return QDialog::Rejected;
}

} // namespace

void record_test_event(std::string_view event, const nlohmann::json& fields)
{
    const auto file = platform::get_env("BORNELLE_TEST_RECORD");
    if (!file || file->empty()) {
        return;
    }
    nlohmann::json line = {{"event", std::string(event)}, {"pid", platform::current_process_id()}};
    // The given fields are merged last, so one named "event" or "pid" would replace the standard
    // value.
    line.update(fields);
    // One write per line: the programs of one run append to the same file.
    std::ofstream out(platform::path_from_text(*file), std::ios::binary | std::ios::app);
    // The compact dump escapes line breaks inside texts, which keeps one event on one line.
    // Invalid UTF-8 is replaced rather than thrown on.
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n" << std::flush;
}

void start_test_seam()
{
    // Only the presence of the variable matters here; its value is not read.
    if (platform::get_env("BORNELLE_TEST_ANSWERS")) {
        set_dialog_runner(answer);
    }
    if (auto after = platform::get_env("BORNELLE_TEST_QUIT_AFTER_MS")) {
        // Text that is not a number gives 0, so the run ends at the first check that finds nothing
        // open.
        const auto delay = std::chrono::milliseconds(std::atol(after->c_str()));
        // Counted from the main event loop's start, where the deferred
        // steps' timers are counted from too.
        QTimer::singleShot(0, qApp, [delay] {
            const auto end = std::chrono::steady_clock::now() + delay;
            auto* timer = new QTimer(qApp); // owned by the application
            QObject::connect(timer, &QTimer::timeout, qApp, [end] {
                if (std::chrono::steady_clock::now() >= end && QApplication::activeModalWidget() == nullptr &&
                    !online_request_under_way()) {
                    QCoreApplication::quit();
                }
            });
            // The conditions are tested every 50 ms and again until they all hold: with a delay of
            // 1020 the check near 1000 is too early, and the one near 1050 is the first that can
            // quit.
            timer->start(50);
        });
    }
}

#else

// Keeps callers free of conditional code when the hooks are left out.
void record_test_event(std::string_view, const nlohmann::json&) {}

void start_test_seam() {}

#endif

} // namespace bornelle::ui
