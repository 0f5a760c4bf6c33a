/*
 * Drives a real main window through what a user meets: the first start, the numbered steps, the
 * busy state, the about box, the style sheet, the shortcuts, and closing while work is under way.
 * The fixture scripts message boxes and file dialogs, so a test queues its answers before the
 * action that asks for them and afterwards checks which dialogs were shown. Imports and batches
 * run on after the call that starts them, so a test waits with wait_until() or wait_idle() before
 * it reads a result. Tests of visibility call show() first, as a widget counts as visible only
 * once its window is shown.
 */
#include "ui/main_window.h"

#include "ui/dialogs.h"
#include "ui/file_dialogs.h"
#include "ui/html_drop_zone.h"

#include "tests/support/case_names.h"
#include "tests/support/dialog_script.h"
#include "tests/support/file_dialog_script.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_desktop.h"
#include "tests/support/settings_override.h"
#include "tests/ui/ui_test_support.h"
#include "tests/ui/window_widgets.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTableWidget>
#include <QtTest/QTest>

#include <filesystem>

namespace fs = std::filesystem;
using namespace bornelle::ui;
using bornelle::testing::DialogScript;
using bornelle::testing::FileDialogScript;
using bornelle::testing::fixture;
using bornelle::testing::wait_until;
using bornelle::testing::WindowWidgets;

namespace {

using bornelle::testing::PrintTo;

class Window : public bornelle::testing::WindowTest {
protected:
    DialogScript m_dialogs;
    FileDialogScript m_files;
};

TEST_F(Window, FirstStartShowsTheChecklist)
{
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Bornelle 1.3.3"));
    for (QLineEdit* e : {ui.service_edit, ui.propriete_edit, ui.nature_edit, ui.requisition_edit, ui.titre_edit,
                         ui.sd_edit, ui.sd_numero_edit}) {
        EXPECT_TRUE(e->text().isEmpty());
        EXPECT_FALSE(e->placeholderText().isEmpty());
    }
    EXPECT_EQ(ui.step1->objectName(), QStringLiteral("stepItemActive"));
    EXPECT_EQ(ui.step2->objectName(), QStringLiteral("stepItem"));
    EXPECT_EQ(ui.step3->objectName(), QStringLiteral("stepItem"));
    EXPECT_EQ(ui.status_label->text(),
              QStringLiteral("Prêt — ① détermination → ② fichiers HTML → ③ dossier de sortie."));
    EXPECT_TRUE(ui.status_label->objectName().isEmpty()) << "neutral";
    EXPECT_TRUE(ui.drop_zone->isVisible());
    EXPECT_FALSE(ui.single_file_panel->isVisible());
    EXPECT_FALSE(ui.multi_file_panel->isVisible());
    EXPECT_TRUE(ui.btn_generate->isVisible());
    EXPECT_FALSE(ui.btn_generate->isEnabled());
    EXPECT_FALSE(ui.btn_batch->isVisible());
    EXPECT_FALSE(ui.progress_panel->isVisible());
    EXPECT_TRUE(ui.engine_label->text().isEmpty());
    EXPECT_EQ(ui.determination_combo->count(), 10);
    EXPECT_EQ(ui.determination_combo->currentText(), QStringLiteral("Fermeture des boucles"));
    EXPECT_EQ(ui.table->columnCount(), 5);
    EXPECT_EQ(ui.table->horizontalHeaderItem(4)->text(), QStringLiteral("Distances cumulées (m)"));
    EXPECT_EQ(ui.table_info->text(), QStringLiteral("Importez un HTML pour prévisualiser."));
    ASSERT_EQ(w.menuBar()->actions().size(), 1);
    EXPECT_EQ(w.menuBar()->actions()[0]->text(), QStringLiteral("&Aide"));
    EXPECT_TRUE(m_dialogs.shown().empty()) << "a first start asks nothing";
    EXPECT_FALSE(fs::exists(m_dir / "local" / "Bornelle" / "cadastre.json")) << "nothing to save yet";
}

TEST_F(Window, NeverNarrowerThan980AndNeverAHorizontalScrollBar)
{
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    EXPECT_EQ(w.minimumSize(), QSize(980, 700));
    EXPECT_EQ(w.size(), QSize(1200, 920));
    // Asks for less than the minimum on both sides; Qt holds resize() to the minimum size, so 500
    // × 400 has to end at 980 × 700 or more.
    w.resize(500, 400);
    EXPECT_GE(w.width(), 980);
    EXPECT_GE(w.height(), 700);
    EXPECT_EQ(ui.scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(ui.scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

struct StepCase {
    const char* rule;
    int step;
    // Object names expected on the labels of steps 1, 2 and 3. Steps before the current one are
    // done and those after it plain, so step 2 gives done, active, plain.
    const char* names[3];
};

class Steps : public Window, public ::testing::WithParamInterface<StepCase> {};

TEST_P(Steps, MarkDoneActiveAndPlain)
{
    MainWindow w;
    const WindowWidgets ui(w);
    w._set_step(3); // from another state, so step 1 shows it resets
    w._set_step(GetParam().step);
    QLabel* labels[] = {ui.step1, ui.step2, ui.step3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(labels[i]->objectName(), QString::fromLatin1(GetParam().names[i])) << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Steps,
                         ::testing::Values(StepCase{"one_resets_all", 1, {"stepItemActive", "stepItem", "stepItem"}},
                                           StepCase{"two", 2, {"stepItemDone", "stepItemActive", "stepItem"}},
                                           StepCase{"three", 3, {"stepItemDone", "stepItemDone", "stepItemActive"}}),
                         bornelle::testing::RuleName());

// The fields from busy to cancellable are the arguments of _set_busy(); those after them are what
// the window must then show.
struct BusyCase {
    const char* rule;
    bool busy;
    const char* message;
    bool determinate;
    int total;
    bool cancellable;
    const char* busy_text;
    int range_max; // 0: indeterminate
    bool text_visible;
    bool cancel_shown;
};

class Busy : public Window, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(Busy, PanelBarCancelAndLockedWidgets)
{
    const BusyCase& c = GetParam();
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    w._set_busy(true, QStringLiteral("avant"), true, 9, true); // a previous state to overwrite
    // Nothing of the first call may remain: its total of 9 and its cancel button would show up in
    // the cases that expect 0 and no button.
    w._set_busy(c.busy, QString::fromUtf8(c.message), c.determinate, c.total, c.cancellable);
    EXPECT_EQ(w.busy(), c.busy);
    EXPECT_EQ(ui.progress_panel->isVisible(), c.busy);
    EXPECT_EQ(ui.btn_cancel->isVisible(), c.cancel_shown);
    EXPECT_EQ(ui.busy_label->text(), QString::fromUtf8(c.busy_text));
    // A Qt progress bar whose minimum and maximum are both 0 shows movement without a percentage.
    // A maximum of 0 therefore means work of unknown length, and the bar's text is expected to be
    // off with it.
    EXPECT_EQ(ui.progress->maximum(), c.range_max);
    EXPECT_EQ(ui.progress->isTextVisible(), c.text_visible);
    // What could change the files or their type under a running operation is locked; the form
    // fields and output settings checked next are not.
    for (QWidget* locked : std::initializer_list<QWidget*>{
             ui.btn_import, ui.drop_zone, ui.btn_clear_files, ui.btn_clear_multi, ui.btn_add_files, ui.btn_add_for_det,
             ui.determination_combo, ui.single_det_combo, ui.jobs_table}) {
        EXPECT_EQ(locked->isEnabled(), !c.busy) << locked->metaObject()->className();
    }
    for (QWidget* usable :
         std::initializer_list<QWidget*>{ui.service_edit, ui.requisition_edit, ui.same_dir_check, ui.btn_choose_dir}) {
        EXPECT_TRUE(usable->isEnabled()) << "stays usable while busy";
    }
    // Checked only while busy: afterwards these two depend on more than the busy state, as the
    // generate button is also disabled when there is no report.
    if (c.busy) {
        EXPECT_FALSE(ui.btn_generate->isEnabled());
        EXPECT_FALSE(ui.btn_preview->isEnabled());
        if (*c.message) {
            EXPECT_EQ(ui.status_label->text(), QString::fromUtf8(c.message)) << "also in the status line";
        }
    }
}

// Two cases pass a total that must be ignored: 7 while indeterminate and 5 on leaving. The first
// case shows that a determinate call with a total of 0 falls back to the indeterminate look.
// Leaving drops the message and the cancel button too.
INSTANTIATE_TEST_SUITE_P(
    Table, Busy,
    ::testing::Values(BusyCase{"empty_message_determinate_zero_is_indeterminate", true, "", true, 0, false,
                               "Traitement en cours…", 0, false, false},
                      BusyCase{"determinate_with_total", true, "Masse", true, 5, true, "Masse", 5, true, true},
                      BusyCase{"indeterminate_import", true, "Lecture de a.html…", false, 7, false,
                               "Lecture de a.html…", 0, false, false},
                      BusyCase{"cancellable_only_shows_cancel", true, "x", false, 0, true, "x", 0, false, true},
                      BusyCase{"leaving_clears_everything", false, "ignored", true, 5, true, "", 0, false, false}),
    bornelle::testing::RuleName());

TEST_F(Window, AboutBoxShowsTheContactLiterally)
{
    // Installed before the window is built and kept until the test ends, so the contact is in
    // place whenever the window reads it.
    const bornelle::testing::SettingsOverride user_override(
        R"({"vendor_contact": {"name": "A <&> B", "email": "<x@y.z>", "phone": ""}})");
    MainWindow w;
    w._on_about();
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    const auto& about = m_dialogs.shown()[0];
    EXPECT_EQ(about.title, QStringLiteral("À propos — Bornelle"));
    EXPECT_EQ(about.kind, DialogKind::INFO);
    EXPECT_EQ(about.body, QStringLiteral("Bornelle v1.3.3\nConversion HTML CHC GPS → PDF (VIRARU).\n"
                                         "Support\nA <&> B\n<x@y.z>"))
        << "no phone: no empty phone line";
}

TEST_F(Window, AboutBoxShowsAGivenPhoneLiterally)
{
    const bornelle::testing::SettingsOverride user_override(
        R"({"vendor_contact": {"name": "N", "email": "e@x.y", "phone": "+212 <6> 00"}})");
    MainWindow w;
    w._on_about();
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_TRUE(m_dialogs.shown()[0].body.endsWith(QStringLiteral("Support\nN\ne@x.y\nTél / WhatsApp : +212 <6> 00")))
        << m_dialogs.shown()[0].body.toStdString();
}

TEST_F(Window, StylesheetMissingOrDamagedLeavesThePlatformLook)
{
    {
        MainWindow w;
        EXPECT_FALSE(w.styleSheet().isEmpty()) << "the build tree holds app.qss";
    }
    bornelle::testing::TempDir resources;
    fs::create_directories(resources / "app" / "config");
    // The settings are copied and the style sheet is not, so that the empty style below comes from
    // the missing app.qss and not from missing settings.
    fs::copy_file(fs::path(BORNELLE_BIN_DIR) / "app" / "config" / "settings.json",
                  resources / "app" / "config" / "settings.json");
    bornelle::testing::ScopedEnv where("BORNELLE_RESOURCES_DIR", resources.path().string());
    {
        // Starts before the window, as the style sheet is loaded during construction.
        bornelle::testing::LogCapture log("ui");
        MainWindow w;
        const WindowWidgets ui(w);
        EXPECT_TRUE(w.styleSheet().isEmpty());
        EXPECT_TRUE(log.entries().empty()) << "a missing file is not reported";
        EXPECT_EQ(ui.btn_generate->text(), QStringLiteral("Générer PDF"));
    }
    // The bytes FF and FE cannot occur in UTF-8, so the file is there but is not valid text. It
    // has to be turned down whole, with a single warning, where a missing file gives none.
    bornelle::testing::write_file(resources / "app" / "ui" / "styles" / "app.qss", "QWidget { color: \xff\xfe; }");
    {
        bornelle::testing::LogCapture log("ui");
        MainWindow w;
        EXPECT_TRUE(w.styleSheet().isEmpty());
        ASSERT_EQ(log.at(spdlog::level::warn).size(), 1u);
    }
}

struct ShortcutCase {
    const char* rule;
    const char* keys;
    const char* dialog_title; // "" when a file dialog opens instead, nullptr when nothing shows
    const char* file_dialog_title;
};

class Shortcuts : public Window, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(Shortcuts, ReachTheirOperationWhenIdleAndEmpty)
{
    const ShortcutCase& c = GetParam();
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    w.activateWindow();
    // The shortcuts have window context and fire only while their window is active, so the key has
    // to wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const QString status = ui.status_label->text();
    QTest::keySequence(&w, QKeySequence(QString::fromLatin1(c.keys)));
    QCoreApplication::processEvents();
    if (c.dialog_title == nullptr) {
        EXPECT_TRUE(m_dialogs.shown().empty());
        EXPECT_EQ(ui.status_label->text(), status);
    } else if (*c.dialog_title) {
        ASSERT_EQ(m_dialogs.shown().size(), 1u);
        EXPECT_EQ(m_dialogs.shown()[0].title, QString::fromUtf8(c.dialog_title));
    }
    // Ctrl+O and Ctrl+B both come through here: with no file to generate from, the batch shortcut
    // opens the same file dialog as the import.
    if (c.file_dialog_title) {
        ASSERT_EQ(m_files.titles.size(), 1u);
        EXPECT_EQ(m_files.titles[0], QString::fromUtf8(c.file_dialog_title));
        EXPECT_EQ(m_files.filters[0], QStringLiteral("Fichiers HTML (*.html *.htm)"));
    } else {
        EXPECT_TRUE(m_files.titles.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Shortcuts,
                         ::testing::Values(ShortcutCase{"ctrl_o_opens_the_file_dialog", "Ctrl+O", "",
                                                        "Fichiers HTML — Fermeture des boucles"},
                                           ShortcutCase{"ctrl_g_without_report_asks_for_an_import", "Ctrl+G",
                                                        "Import requis", nullptr},
                                           ShortcutCase{"ctrl_p_without_pdf_says_so", "Ctrl+P", "PDF", nullptr},
                                           ShortcutCase{"ctrl_b_with_no_files_opens_the_file_dialog", "Ctrl+B", "",
                                                        "Fichiers HTML — Fermeture des boucles"},
                                           ShortcutCase{"escape_while_idle_does_nothing", "Esc", nullptr, nullptr}),
                         bornelle::testing::RuleName());

TEST_F(Window, EveryShortcutLivesOnTheWindow)
{
    MainWindow w;
    QStringList keys;
    for (QShortcut* s : w.findChildren<QShortcut*>()) {
        EXPECT_EQ(s->context(), Qt::WindowShortcut);
        keys << s->key().toString();
    }
    // Sorted so that the test depends on which keys exist and not on the order they were created
    // in. A new shortcut on the window has to be added to the list below.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"Ctrl+B", "Ctrl+G", "Ctrl+O", "Ctrl+P", "Esc"}));
}

TEST_F(Window, ClosingDuringABatchAsksThenWaitsForTheFilesUnderWay)
{
    bornelle::testing::RecordingDesktop desktop;
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    // Enough files for the batch to be still running when close() is called; with only a few it
    // could end first, and no question would come up.
    w._add_jobs(copies("coordonnees.html", 30), bornelle::models::DeterminationType::COORDONNEES_DEFINITIVES);
    ASSERT_EQ(w.jobs().size(), 30u);
    ui.btn_batch->click();
    ASSERT_TRUE(w.busy());

    m_dialogs.answer_no();
    w.close();
    EXPECT_TRUE(w.isVisible()) << "Non keeps the window";
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.shown()[0].body, QStringLiteral("Annuler la génération et quitter ?"));
    EXPECT_EQ(m_dialogs.shown()[0].kind, DialogKind::QUESTION);

    m_dialogs.answer_yes();
    // Even after a yes the window stays until the batch has stopped and the files under way are
    // done. It then closes by itself, which is what the long wait below is for.
    w.close();
    EXPECT_TRUE(w.isVisible()) << "closes only when the batch has reported";
    EXPECT_FALSE(ui.btn_cancel->isEnabled());
    ASSERT_TRUE(wait_until([&] { return !w.isVisible(); }, 20000));
    EXPECT_TRUE(wait_idle(w));
    // The two are the questions answered no and then yes; a results box for the batch would make
    // three.
    EXPECT_EQ(m_dialogs.shown().size(), 2u) << "no results dialog after leaving";
    // The PDFs land beside their sources, so the folder may hold the 30 reports and however many
    // PDFs were finished; a working file with another ending, left by a cancelled job, would fail
    // here.
    for (const auto& entry : fs::directory_iterator(m_dir / "in")) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.ends_with(".html") || name.ends_with(".pdf")) << "nothing half-written: " << name;
    }
    EXPECT_TRUE(desktop.requests().empty());
}

TEST_F(Window, AQuitQuestionOutlivedByItsBatchIsDroppedAndNeverActsLater)
{
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    w._add_jobs(copies("coordonnees.html", 3), bornelle::models::DeterminationType::COORDONNEES_DEFINITIVES);
    ui.btn_batch->click();
    ASSERT_TRUE(w.busy());

    bool question_open_after_batch = true;
    QString default_answer;
    // Runs inside close() in place of the user, while the question is up, so the test can let the
    // batch end behind an open question.
    m_dialogs.answer([&](QDialog& question) {
        question.show();
        for (QPushButton* b : question.findChildren<QPushButton*>()) {
            // Looks for the button that Enter would press: it must be "Non", so that a hasty key
            // does not give up the batch.
            if (b->isDefault()) {
                default_answer = b->text();
            }
        }
        // The user looks away; the batch ends and its results are shown.
        EXPECT_TRUE(wait_until([&] { return !w.busy(); }, 20000));
        question_open_after_batch = question.isVisible();
        // Accepts after the batch has ended and the question has been taken away. This late yes
        // must change nothing: acting on it, now or after the next operation, would close the
        // window.
        return int(QDialog::Accepted); // then "Oui", about a batch now gone
    });
    w.close();
    EXPECT_EQ(default_answer, QStringLiteral("Non"));
    EXPECT_FALSE(question_open_after_batch) << "never left under the results";
    EXPECT_EQ(m_dialogs.titles(),
              (std::vector<QString>{QStringLiteral("Quitter"), QStringLiteral("Génération en masse")}));
    EXPECT_TRUE(w.isVisible());
    ASSERT_TRUE(wait_idle(w));

    // The next operation shows its result; nothing closes the window.
    w._clear_selected_files();
    // A full import follows because a quit request left standing would close the window only when
    // the next operation ends.
    w._on_html_paths_dropped({copies("coordonnees.html", 1)[0]});
    ASSERT_TRUE(wait_idle(w));
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.report().has_value());
    EXPECT_GT(ui.table->rowCount(), 0);
}

TEST_F(Window, ClosingDuringAnImportWaitsAndAsksNothing)
{
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    // A coordinates report under "Fermeture des boucles": "Type détecté" is
    // shown before the import starts, then nothing more.
    w._on_html_paths_dropped({copies("coordonnees.html", 1)[0]});
    ASSERT_TRUE(w.busy());
    ASSERT_EQ(m_dialogs.titles(), std::vector<QString>{QStringLiteral("Type détecté")});
    w.close();
    EXPECT_TRUE(w.isVisible());
    // Unlike a batch, an import brings no question: the window remembers the request, says so in
    // the status line and closes by itself when the import ends.
    EXPECT_EQ(ui.status_label->text(), QStringLiteral("Fermeture à la fin du traitement…"));
    ASSERT_TRUE(wait_until([&] { return !w.isVisible(); }));
    EXPECT_TRUE(wait_idle(w));
    EXPECT_EQ(m_dialogs.shown().size(), 1u);
}

} // namespace
