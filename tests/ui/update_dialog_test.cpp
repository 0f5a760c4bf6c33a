/*
 * Drives the update dialog with a scripted pipeline in place of the real download and
 * installation. A click on the primary button of an automatic offer starts the pipeline on a
 * worker thread; its progress, failure or success comes back through the event loop, so the tests
 * wait with qWaitFor before they read the outcome. Other tests call _on_progress directly to check
 * a single state. The dialog script has to be in place before a failure, which opens a second
 * dialog that needs an answer.
 */
#include "base/models/errors.h"
#include "ui/update_dialog.h"
#include "update/update_job.h"
#include "update/update_paths.h"

#include "tests/support/dialog_script.h"
#include "tests/support/recording_desktop.h"
#include "tests/support/user_folder.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace bornelle::ui;
using bornelle::testing::DialogScript;
using bornelle::testing::RecordingDesktop;

// The digest has the 64 characters of a SHA-256 in hex but belongs to no file; the scripted
// pipeline ignores the offer it is given.
bornelle::online::UpdateInfo offer(bool automatic, bool mandatory = false, std::string notes = "Corrections")
{
    bornelle::online::UpdateInfo info;
    info.version = "1.4.0";
    info.url = "https://dl.example.org/Bornelle_Setup_1.4.0.exe";
    info.notes = std::move(notes);
    info.sha256 = std::string(64, 'a');
    info.auto_update = automatic;
    info.mandatory = mandatory;
    return info;
}

// A pipeline that reports one phase and then fails, succeeds, or waits for
// the cancel.
UpdatePipeline scripted(const char* failure, bool wait_for_cancel = false)
{
    // The failure is captured as a pointer, not as a copy, so its text must outlive the run. The
    // tests that build one declare the string before the dialog, which is therefore destroyed
    // first.
    return [failure, wait_for_cancel](const bornelle::online::UpdateInfo&, const std::string&,
                                      const bornelle::update::PipelineProgress& progress,
                                      const std::atomic<bool>& cancel) {
        // A total of -1 means the size is unknown.
        progress(0, -1, bornelle::update::PipelinePhase::download);
        while (wait_for_cancel && !cancel) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A run that waits for the cancel always ends by throwing, with the given text or the
        // default one. Without a failure and without waiting, the function just returns, which
        // counts as success.
        if (wait_for_cancel || failure != nullptr) {
            throw bornelle::models::UpdateError(failure != nullptr ? failure : "Mise a jour annulee.");
        }
    };
}

// Each test reads and writes the update folder of a per-user folder of its own.
class UpdateDialog : public ::testing::Test {
protected:
    bornelle::testing::UserFolder m_user;
};

TEST_F(UpdateDialog, AutomaticOfferShowsTheInstallButtonAndTheLink)
{
    UpdateAvailableDialog dialog(nullptr, offer(true), "1.3.3", scripted(nullptr));
    EXPECT_EQ(dialog.windowTitle(), "Mise a jour disponible");
    EXPECT_EQ(dialog.primary_button()->text(), "Installer la mise a jour");
    EXPECT_FALSE(dialog.link_button()->isHidden());
    EXPECT_EQ(dialog.notes_view()->toPlainText(),
              "Corrections\n\nInstallation automatique disponible (telechargement verifie SHA-256 + signature).");
    EXPECT_TRUE(dialog.later_button()->isEnabled());
    EXPECT_TRUE(dialog.status_label()->isHidden());
    EXPECT_TRUE(dialog.progress_bar()->isHidden());
}

TEST_F(UpdateDialog, VersionWhoseLastAttemptFailedIsOfferedOnlyByHand)
{
    bornelle::update::UpdateJob job;
    job.job_id = "j";
    job.to_version = "1.4.0";
    job.setup_path = "/s.exe";
    // The job must be on disk before the dialog is built, since the button and the notes are
    // checked right after construction. Its to_version equals the offered version; that match
    // turns an automatic offer into a manual one.
    bornelle::update::write_pending_job(job, bornelle::update::updates_dir() / "pending_job.rolled_back.json");
    UpdateAvailableDialog dialog(nullptr, offer(true), "1.3.3", scripted(nullptr));
    EXPECT_EQ(dialog.primary_button()->text(), "Telecharger");
    EXPECT_TRUE(dialog.link_button()->isHidden());
    EXPECT_TRUE(
        dialog.notes_view()->toPlainText().contains("La derniere installation automatique de cette version a echoue."));
}

TEST_F(UpdateDialog, ManualOfferOpensTheAddressInTheBrowser)
{
    // Must exist before the click, so that the request to open the address is recorded here.
    RecordingDesktop desktop;
    UpdateAvailableDialog dialog(nullptr, offer(false, false, ""), "1.3.3", scripted(nullptr));
    EXPECT_EQ(dialog.primary_button()->text(), "Telecharger");
    EXPECT_TRUE(dialog.link_button()->isHidden());
    // Empty notes are replaced by a standard sentence, and a manual offer adds the address below
    // it.
    EXPECT_EQ(dialog.notes_view()->toPlainText(),
              "Nouvelle version de Bornelle.\n\nTelechargement :\nhttps://dl.example.org/Bornelle_Setup_1.4.0.exe");
    dialog.primary_button()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(desktop.requests().size(), 1u);
    EXPECT_EQ(desktop.requests()[0].target, "https://dl.example.org/Bornelle_Setup_1.4.0.exe");
}

// Markup that, read as rich text, would be bold and draw a local image
// 700 pixels high; and a right-to-left override that would turn the text
// around.
const std::string MARKUP = "9.9.9 <b>gras</b> <img src=\"/tmp/x.png\" width=900 height=700>";
// After U+202E the rest is drawn from right to left, so this name would look like "factureexe.pdf"
// although it ends in .exe. The expected texts below have the character removed. The escape takes
// exactly four hex digits, so the f that follows is not swallowed.
const std::string REVERSED = "facture\u202Efdp.exe";

TEST_F(UpdateDialog, EveryTextOfTheServiceIsPlainAndVisible)
{
    // Notes, version and address all carry the markup and the override, so each place where the
    // dialog shows one of them is put to the test.
    auto info = offer(false, true, MARKUP + " " + REVERSED);
    info.version = MARKUP + REVERSED;
    info.url = "https://dl.example.org/" + MARKUP + REVERSED;
    UpdateAvailableDialog dialog(nullptr, info, "1.3.3", scripted(nullptr));
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
    auto* header = dialog.findChild<QLabel*>(QStringLiteral("dialogHeaderInfo"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text().toStdString(), "Version " + MARKUP + "facturefdp.exe disponible (actuelle : 1.3.3)");
    // Read as rich text, the img tag would reserve its 700 pixels, so a lower header shows that
    // the tag stayed text.
    EXPECT_LT(header->sizeHint().height(), 700) << "the image was drawn";
    EXPECT_EQ(dialog.notes_view()->toPlainText().toStdString(),
              MARKUP + " facturefdp.exe\n\nTelechargement :\nhttps://dl.example.org/" + MARKUP + "facturefdp.exe");
}

TEST_F(UpdateDialog, AFailureQuotingTheServiceIsPlainAndVisible)
{
    DialogScript script;
    script.answer_no();
    const std::string failure = "Téléchargement interrompu : " + MARKUP + REVERSED;
    UpdateAvailableDialog dialog(nullptr, offer(true), "1.3.3", scripted(failure.c_str()));
    dialog.primary_button()->click();
    // Runs the event loop until the worker has reported back; a plain sleep would hold up the
    // delivery of its result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 5000));
    const std::string shown = "Téléchargement interrompu : " + MARKUP + "facturefdp.exe";
    EXPECT_EQ(dialog.status_label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.status_label()->text().toStdString(), "Echec : " + shown);
    ASSERT_EQ(script.shown().size(), 1u);
    // The same failure appears twice, in the status label and in the message box, and the override
    // must be gone from both.
    EXPECT_NE(script.shown()[0].body.toStdString().find(shown), std::string::npos)
        << script.shown()[0].body.toStdString();
}

TEST_F(UpdateDialog, MandatoryOfferKeepsPlusTardDisabledThroughAnAttempt)
{
    DialogScript script;
    script.answer_no();
    UpdateAvailableDialog dialog(nullptr, offer(true, true), "1.3.3", scripted("boom"));
    EXPECT_FALSE(dialog.later_button()->isEnabled());
    EXPECT_EQ(dialog.later_button()->toolTip(), "Mise a jour obligatoire.");
    dialog.primary_button()->click();
    // Checked while the attempt is being started and again after it fails: resetting the buttons
    // for a new attempt must not release this one.
    EXPECT_FALSE(dialog.later_button()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 5000));
    EXPECT_FALSE(dialog.later_button()->isEnabled());
}

TEST_F(UpdateDialog, ProgressMovesTheBar)
{
    UpdateAvailableDialog dialog(nullptr, offer(true), "1.3.3", scripted(nullptr));
    // 50 of 200 bytes is 25 percent.
    dialog._on_progress(50, 200, "download");
    EXPECT_EQ(dialog.progress_bar()->value(), 25);
    EXPECT_EQ(dialog.status_label()->text(), "Telechargement...");
    dialog._on_progress(10, -1, "download");
    // Qt shows a busy indicator when minimum and maximum are both 0.
    EXPECT_EQ(dialog.progress_bar()->maximum(), 0) << "indeterminate without a size";
    // The hash check does not start from an empty bar: 0 of 1 shows 30, and 1 of 1 shows 100.
    dialog._on_progress(0, 1, "sha256");
    EXPECT_EQ(dialog.progress_bar()->value(), 30);
    EXPECT_EQ(dialog.status_label()->text(), "Controle SHA-256...");
    dialog._on_progress(1, 1, "sha256");
    EXPECT_EQ(dialog.progress_bar()->value(), 100);
    // A phase without a label of its own is shown by its raw name.
    dialog._on_progress(1, 1, "other");
    EXPECT_EQ(dialog.status_label()->text(), "other");
}

// What the worker sends for each phase the pipeline reports shows as that
// phase's label.
TEST_F(UpdateDialog, EachPipelinePhaseShowsItsLabel)
{
    using bornelle::update::PipelinePhase;
    // A new phase needs a row here. Each one passes through phase_name and then phase_label, so a
    // name changed on one side alone falls back to the raw text and fails the comparison.
    const std::pair<PipelinePhase, const char*> labels[] = {
        {PipelinePhase::cache, "Verification du cache..."},
        {PipelinePhase::download, "Telechargement..."},
        {PipelinePhase::sha256, "Controle SHA-256..."},
        {PipelinePhase::authenticode, "Verification de la signature..."},
        {PipelinePhase::job, "Preparation de l'installation..."},
        {PipelinePhase::launch, "Lancement de l'installeur..."},
    };
    for (const auto& [phase, label] : labels) {
        const QString name = QString::fromUtf8(bornelle::update::phase_name(phase));
        EXPECT_EQ(bornelle::ui::phase_label(name), QString::fromUtf8(label)) << name.toStdString();
    }
}

TEST_F(UpdateDialog, FailureShowsItsFirstLineCutAndOffersTheDownload)
{
    DialogScript script;
    script.answer_no();
    // 250 characters exceed the limit of 200, and the second line must vanish. The limit counts
    // the message alone: the label holds the 8 characters of "Echec : " plus 200 x's.
    const std::string first(250, 'x');
    const std::string message = first + "\nsecond line";
    UpdateAvailableDialog dialog(nullptr, offer(true), "1.3.3", scripted(message.c_str()));
    dialog.primary_button()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 5000));
    EXPECT_EQ(dialog.status_label()->text(), QString::fromStdString("Echec : " + first.substr(0, 200)));
    EXPECT_FALSE(dialog.status_label()->isHidden());
    EXPECT_TRUE(dialog.progress_bar()->isHidden());
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].title, "Mise a jour");
    EXPECT_TRUE(dialog.primary_button()->isEnabled()) << "a new attempt can start";
}

TEST_F(UpdateDialog, EscapeWhileBusyCancelsAndCloses)
{
    // This pipeline ends only when it sees the cancel, so a dialog that becomes idle proves that
    // reject passed it on. No dialog script is set up, as a cancelled run is not expected to ask
    // anything.
    UpdateAvailableDialog dialog(nullptr, offer(true), "1.3.3", scripted(nullptr, true));
    dialog.primary_button()->click();
    ASSERT_TRUE(dialog.busy());
    dialog.reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 5000));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(UpdateDialog, CancelIsRefusedOnceTheJobIsWritten)
{
    UpdateAvailableDialog dialog(nullptr, offer(true), "1.3.3", scripted(nullptr, true));
    dialog.primary_button()->click();
    // Fed in by hand, because the scripted pipeline reports the download and then waits. From the
    // job phase on, reject must leave the dialog open and the run going.
    dialog._on_progress(1, 1, "job");
    dialog.reject();
    EXPECT_TRUE(dialog.busy()) << "the updater owns the job";
}

TEST_F(UpdateDialog, DestroyedWhileBusyWaitsForItsThread)
{
    auto dialog = std::make_unique<UpdateAvailableDialog>(nullptr, offer(true), "1.3.3", scripted(nullptr, true));
    dialog->primary_button()->click();
    // The pipeline loops until it is cancelled, so the destructor has to set the flag before it
    // waits for the thread; waiting alone would never end.
    dialog.reset(); // would abort if the thread were still running
    SUCCEED();
}

TEST_F(UpdateDialog, SuccessClosesAsAccepted)
{
    UpdateAvailableDialog dialog(nullptr, offer(true), "1.3.3", scripted(nullptr));
    dialog.primary_button()->click();
    // A dialog's result starts as Rejected, so this wait cannot succeed before the pipeline has
    // returned and the dialog has accepted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.result() == QDialog::Accepted; }, 5000));
    EXPECT_EQ(dialog.status_label()->text(), "L'installeur va prendre le relais. Fermeture de l'application...");
}

} // namespace
