// The file, import, output and generation flows of the window, driven as the
// user would, with dialogs, file choosers and the desktop scripted.
#include "platform/desktop.h"
#include "platform/path_text.h"
#include "reports/output/cadastre_store.h"
#include "ui/dialogs.h"
#include "ui/file_dialogs.h"
#include "ui/html_drop_zone.h"
#include "ui/main_window.h"

#include "tests/support/case_names.h"
#include "tests/support/dialog_script.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/recording_desktop.h"
#include "tests/support/settings_override.h"
#include "tests/ui/ui_test_support.h"
#include "tests/ui/window_widgets.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QtTest/QTest>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using namespace bornelle::ui;
using bornelle::models::DeterminationType;
using bornelle::testing::DialogScript;
using bornelle::testing::fixture;
using bornelle::testing::read_file;
using bornelle::testing::RecordingDesktop;
using bornelle::testing::wait_until;
using bornelle::testing::WindowWidgets;
using bornelle::testing::write_file;

namespace {

using bornelle::testing::PrintTo;

// The bytes of the path are read as UTF-8 by fromStdString, so accented folder names come through
// as long as paths are held in UTF-8.
QString q(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

// A test builds its MainWindow as a local of the test body. The window is therefore created after
// the members of this fixture and destroyed before them, and any dialog or desktop call it makes
// on the way still finds the scripted objects alive.
class Flow : public bornelle::testing::UiTest {
protected:
    // The name is appended to the batch fixture folder, so "../parsers/x.html" reaches a
    // neighbouring folder. Such a call must also pass `as`, because otherwise the same relative
    // path would be applied to the destination. Existing files are overwritten, which lets a test
    // that loops over cases copy the same name again.
    fs::path copy(const char* name, const fs::path& folder, const std::string& as = {})
    {
        fs::create_directories(folder);
        fs::path to = folder / (as.empty() ? std::string(name) : as);
        fs::copy_file(fixture(std::string("batch/") + name), to, fs::copy_options::overwrite_existing);
        return to;
    }

    // Waits until the window is neither busy nor holding a worker thread, so that results can be
    // read and files changed without a job still running. The ASSERT is inside a void helper: on a
    // timeout it records a fatal failure and leaves idle(), but the calling test carries on.
    void idle(MainWindow& w)
    {
        ASSERT_TRUE(wait_until([&] { return !w.busy() && !w.current_thread(); }));
    }

    // Picks an entry by its exact visible text, as a user would. Qt emits the index change only
    // when the index differs, so choosing the entry already shown triggers nothing. An unknown
    // label fails the test and leaves the combo as it was.
    void choose(QComboBox* combo, const char* label)
    {
        const int index = combo->findText(QString::fromUtf8(label));
        ASSERT_GE(index, 0) << label;
        combo->setCurrentIndex(index);
    }

    // Tests clear this script between phases, so that titles() and shown() then speak only of the
    // dialogs of the phase under test.
    DialogScript m_dialogs;
    RecordingDesktop m_desktop;
};

// The entry is a name inside the temporary folder and must match one that the test body creates. A
// name it does not create, such as absent.html, stands for a missing file.
struct FilterCase {
    const char* rule;
    const char* entry;
    bool kept;
};

class DropFilter : public Flow, public ::testing::WithParamInterface<FilterCase> {};

// All the entries are created for every case, but one URL is passed per case, so the result holds
// either one path or none.
TEST_P(DropFilter, KeepsExistingHtmlFilesOnly)
{
    write_file(m_dir / "a.HTML", "x");
    write_file(m_dir / "b.htm", "x");
    write_file(m_dir / "notes.txt", "x");
    fs::create_directories(m_dir / "dossier");
    // A folder with a report's extension shows that the extension alone is not enough: the entry
    // must also be a file.
    fs::create_directories(m_dir / "x.html");
    // The link has a matching extension of its own and leads to a regular file, so it has to be
    // followed and kept.
    fs::create_symlink(m_dir / "a.HTML", m_dir / "lien.html");
    const auto kept = _html_paths_from_urls({QUrl::fromLocalFile(q(m_dir / GetParam().entry))});
    EXPECT_EQ(kept.size(), GetParam().kept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, DropFilter,
                         ::testing::Values(FilterCase{"upper_case_extension", "a.HTML", true},
                                           FilterCase{"htm", "b.htm", true},
                                           FilterCase{"text_file", "notes.txt", false},
                                           FilterCase{"folder", "dossier", false},
                                           FilterCase{"folder_named_like_a_report", "x.html", false},
                                           FilterCase{"link_to_a_report", "lien.html", true},
                                           FilterCase{"missing_file", "absent.html", false}),
                         bornelle::testing::RuleName());

// Sends real Qt drag and drop events to the drop zone, with the source proposing a move, and
// checks that the zone answers with a copy. If it accepted the move, the program the file came
// from could delete the user's report.
TEST_F(Flow, ADropIsAlwaysACopyAndKeepsTheOrder)
{
    const fs::path a = copy("fermeture.html", m_dir / "d", "a.html");
    // The text file really exists, so it is dropped from the list for its type and not for being
    // absent.
    write_file(m_dir / "d" / "notes.txt", "x");
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(q(m_dir / "d" / "notes.txt")), QUrl::fromLocalFile(q(a))});
    // Shift proposes a move; a drop source deletes its file after an accepted move.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::ShiftModifier);
    // Sets the proposal explicitly, so that the CopyAction read back afterwards can only come from
    // the handler of the drop zone.
    enter.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(ui.drop_zone, &enter); // Qt sends the drop to the widget that took the drag
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::ShiftModifier);
    drop.setDropAction(Qt::MoveAction);
    // Checks the filter on the same URLs first: two go in and one comes out. If the job count
    // below is then wrong, the fault lies in the drop handling and not in the filter.
    ASSERT_EQ(_html_paths_from_urls(mime.urls()).size(), 1u);
    QCoreApplication::sendEvent(ui.drop_zone, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    ASSERT_EQ(w.jobs().size(), 1u);
    EXPECT_EQ(w.jobs()[0].html_path, a);
    idle(w);
    EXPECT_TRUE(fs::exists(a));
}

// Walks one window from one file to a list and back to the empty drop zone. Each step starts from
// the state the previous one left, so the order matters: rows 0, 1 and 2 are a, b and c in the
// order they were dropped.
TEST_F(Flow, ListGrowsAndShrinksThroughTheThreeModes)
{
    const fs::path a = copy("fermeture.html", m_dir / "d", "a.html");
    const fs::path b = copy("coordonnees.html", m_dir / "d", "b.html");
    const fs::path c = copy("coordonnees.html", m_dir / "d", "c.html");
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    w._on_html_paths_dropped({a});
    idle(w);
    EXPECT_TRUE(ui.single_file_panel->isVisible());
    EXPECT_TRUE(ui.table_card->isVisible());
    EXPECT_TRUE(w.report().has_value());
    EXPECT_GT(ui.table->rowCount(), 0);
    EXPECT_EQ(ui.single_file_label->text(), QStringLiteral("a.html"));
    EXPECT_TRUE(ui.btn_generate->isEnabled());

    // Although b is a coordinates file, the caption below counts it under Fermeture des boucles.
    // Leaving the single-file mode also discards the report that was imported for a.
    w._on_html_paths_dropped({b, a}); // a again: skipped
    EXPECT_TRUE(ui.multi_file_panel->isVisible());
    EXPECT_FALSE(ui.table_card->isVisible());
    EXPECT_FALSE(w.report().has_value());
    EXPECT_EQ(ui.jobs_table->rowCount(), 2);
    EXPECT_TRUE(ui.btn_batch->isVisible());
    EXPECT_FALSE(ui.btn_generate->isVisible());
    EXPECT_EQ(ui.multi_file_count->text(), QStringLiteral("2 fichiers — 2× Fermeture des boucles"));
    EXPECT_EQ(ui.table_info->text(), QStringLiteral("Mode masse — 2 fichiers · types : Fermeture des boucles"));

    // The combo is changed before the third file is added, so only c gets the new determination
    // and the two files already listed keep theirs. The caption then counts one and two.
    choose(ui.determination_combo, "Coordonnées définitives");
    // Both paths lead to c.html. Comparing them as plain text would list the file twice and give
    // four jobs instead of three.
    w._on_html_paths_dropped({m_dir / "d" / "." / "c.html", c}); // one file under two spellings
    ASSERT_EQ(w.jobs().size(), 3u);
    EXPECT_EQ(ui.multi_file_count->text(),
              QStringLiteral("3 fichiers — 1× Coordonnées définitives · 2× Fermeture des boucles"));

    // Column 2 of the jobs table holds the remove button, and row 2 is c. The button sits in the
    // very row it removes, so the test waits for the job list to shrink instead of expecting it as
    // soon as click() returns.
    auto* remove = qobject_cast<QPushButton*>(ui.jobs_table->cellWidget(2, 2));
    ASSERT_NE(remove, nullptr);
    remove->click();
    ASSERT_TRUE(wait_until([&] { return w.jobs().size() == 2; }));
    EXPECT_TRUE(ui.multi_file_panel->isVisible());

    // Removes a, which leaves b alone. The window goes back to the single-file mode and starts a
    // new import, so idle() must come before the report is read.
    qobject_cast<QPushButton*>(ui.jobs_table->cellWidget(0, 2))->click();
    ASSERT_TRUE(wait_until([&] { return w.jobs().size() == 1; }));
    idle(w);
    EXPECT_TRUE(ui.single_file_panel->isVisible());
    EXPECT_EQ(w.html_path(), b) << "the remaining file is imported again";
    EXPECT_TRUE(w.report().has_value());

    ui.btn_clear_files->click();
    EXPECT_TRUE(ui.drop_zone->isVisible());
    EXPECT_TRUE(w.jobs().empty());
    EXPECT_EQ(ui.step1->objectName(), QStringLiteral("stepItemActive"));
}

// Both questions are settled inside the drop call, before any worker starts. That is why busy() is
// checked straight after it, with no wait.
TEST_F(Flow, DetectionRefusesTbcAndAsksAboutUnknownFiles)
{
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    w._on_html_paths_dropped({copy("tbc.html", m_dir.path())});
    EXPECT_FALSE(w.busy());
    ASSERT_EQ(m_dialogs.titles(), std::vector<QString>{QStringLiteral("Import impossible")});
    EXPECT_EQ(m_dialogs.shown()[0].body,
              QStringLiteral("Ce fichier semble être un rapport TBC, non supporté pour l'instant."));
    EXPECT_EQ(ui.status_label->objectName(), QStringLiteral("statusError"));
    EXPECT_EQ(w.jobs().size(), 1u) << "the file stays listed";

    ui.btn_clear_files->click();
    m_dialogs.clear();
    // The answer has to be scripted before the drop, because the dialog opens and closes within
    // that call.
    m_dialogs.answer_no();
    w._on_html_paths_dropped({copy("inconnu.html", m_dir.path())});
    EXPECT_FALSE(w.busy()) << "Non abandons the import";
    EXPECT_EQ(m_dialogs.titles(), std::vector<QString>{QStringLiteral("Format inconnu")});
    EXPECT_FALSE(w.report().has_value());
}

// Covers both outcomes of the detection: a loop closure file dropped under a coordinates
// determination is switched with a message, while a coordinates file under one is left alone
// without a word.
TEST_F(Flow, DetectedFamilySwitchesTheDeterminationOfBothCombosAndTheJob)
{
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    choose(ui.determination_combo, "3ème détermination");
    w._on_html_paths_dropped({copy("fermeture.html", m_dir.path())});
    ASSERT_EQ(m_dialogs.titles(), std::vector<QString>{QStringLiteral("Type détecté")});
    EXPECT_EQ(m_dialogs.shown()[0].body, QStringLiteral("HTML détecté : Fermeture des boucles (CHC).\n"
                                                        "Détermination pré-sélectionnée : Fermeture des boucles."));
    // Read before idle() on purpose: the job must already carry the new determination while the
    // import is still running.
    EXPECT_EQ(w.jobs()[0].determination, DeterminationType::FERMETURE_BOUCLES) << "stored before the import";
    idle(w);
    EXPECT_EQ(ui.determination_combo->currentText(), QStringLiteral("Fermeture des boucles"));
    EXPECT_EQ(ui.single_det_combo->currentText(), QStringLiteral("Fermeture des boucles"));

    m_dialogs.clear();
    ui.btn_clear_files->click();
    choose(ui.determination_combo, "5ème détermination");
    w._on_html_paths_dropped({copy("coordonnees.html", m_dir.path())});
    EXPECT_TRUE(m_dialogs.shown().empty()) << "a coordinates determination fits a coordinates file";
    idle(w);
    // The user's fifth determination survives. The detection knows the family of the file, not
    // which of its determinations was meant, so it must not replace a choice that already fits.
    EXPECT_EQ(w.jobs()[0].determination, DeterminationType::DETERMINATION_5);
    EXPECT_TRUE(ui.status_label->text().startsWith(QStringLiteral("Import OK — ")))
        << ui.status_label->text().toStdString();
}

// A report stating more loops than were read says so in the import's
// status and the preview's caption, and the loops read are shown.
TEST_F(Flow, StatedLoopCountOtherThanReadShowsInStatusAndCaption)
{
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    // The file is renamed on the way because its name is part of the status text compared below.
    w._on_html_paths_dropped({copy("../parsers/loop_closure_count_short.html", m_dir.path(), "rapport.html")});
    idle(w);
    EXPECT_EQ(ui.table->rowCount(), 3);
    EXPECT_EQ(ui.status_label->text(),
              QStringLiteral("Import OK — 3 boucles · rapport.html · 4 boucles annoncées, 3 lues"));
    // The import succeeds and its three rows are shown, yet the status takes the error style so
    // that the missing loop is noticed.
    EXPECT_EQ(ui.status_label->objectName(), QStringLiteral("statusError"));
    EXPECT_EQ(ui.table_info->text(),
              QStringLiteral("3 lignes · aperçu identique au PDF (arrondi bancaire) · 4 boucles annoncées, 3 lues"));
}

// Imports a good file, swaps its content on disk under the same path, then changes the
// determination, which makes the window read the file again and fail.
TEST_F(Flow, AFailedReimportClearsTheOldReport)
{
    const fs::path file = copy("coordonnees.html", m_dir.path());
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    choose(ui.determination_combo, "Coordonnées définitives");
    w._on_html_paths_dropped({file});
    idle(w);
    ASSERT_TRUE(w.report().has_value());
    // Replacing the content does not by itself start anything here: the change of determination on
    // the next line triggers the new import.
    fs::copy_file(fixture("batch/coordonnees_sans_points.html"), file, fs::copy_options::overwrite_existing);
    choose(ui.single_det_combo, "5ème détermination");
    idle(w);
    EXPECT_FALSE(w.report().has_value()) << "Générer PDF must not print the old report";
    EXPECT_EQ(ui.table->rowCount(), 0);
    EXPECT_FALSE(ui.btn_generate->isEnabled());
    // The new determination stays on the job even though the import failed.
    EXPECT_EQ(w.jobs()[0].determination, DeterminationType::DETERMINATION_5);
    EXPECT_EQ(m_dialogs.titles().back(), QStringLiteral("Erreur d'import"));
    EXPECT_TRUE(ui.status_label->text().startsWith(QStringLiteral("Erreur import — ")));
}

// Here the file disappears between the import and the change of determination. The window notices
// this before starting a worker, so the message is there at once and no idle() is needed after the
// choice.
TEST_F(Flow, ADeterminationChangedForAVanishedFileSaysSo)
{
    const fs::path file = copy("fermeture.html", m_dir.path());
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    w._on_html_paths_dropped({file});
    idle(w);
    fs::remove(file);
    choose(ui.single_det_combo, "2ème détermination");
    EXPECT_FALSE(w.busy());
    EXPECT_EQ(m_dialogs.titles().back(), QStringLiteral("Fichier introuvable"));
    EXPECT_EQ(ui.status_label->text(), QStringLiteral("Fichier HTML introuvable : ") + q(file));
    // The caption announcing a new import must not be left standing, since none was started.
    EXPECT_NE(ui.table_info->text(), QStringLiteral("Détermination modifiée — réimportation…"));
    EXPECT_FALSE(ui.btn_generate->isEnabled());
}

// The window is only constructed, never shown or edited, so the file found in the new place must
// have been written by the start itself. Comparing the whole structure with the fields of the
// window catches a value that was lost or written too early.
TEST_F(Flow, TheRememberedReferenceIsWrittenBackOnceAndComplete)
{
    // Only the legacy file: the start must move all seven values at once.
    write_file(m_dir / "home" / ".bornelle" / "cadastre.json",
               R"({"service_cadastre": "S", "nature_affaire": "N", "propriete_dite": "P", "requisition": "R",
                   "titre": "T", "sd": "SD", "sd_numero": "9"})");
    MainWindow w;
    const WindowWidgets ui(w);
    EXPECT_EQ(ui.sd_numero_edit->text(), QStringLiteral("9"));
    // Reads the new location directly, so a value still coming from the legacy file cannot make
    // the test pass.
    const auto saved = bornelle::services::read_cadastre_file(m_dir / "local" / "Bornelle" / "cadastre.json");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, w._cadastre_from_ui());
    EXPECT_EQ(saved->sd_numero, "9");
    EXPECT_EQ(saved->service_cadastre, "S");
}

// Follows the proposed name from a field set by program, through typed keys, to a chosen output
// folder, and checks at the end that none of it touched the disk.
TEST_F(Flow, TheProposedNameFollowsTheTypingAndCreatesNothing)
{
    const fs::path file = copy("fermeture.html", m_dir / "data", "a.html");
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    ui.requisition_edit->setText(QStringLiteral("123"));
    w._on_html_paths_dropped({file});
    idle(w);
    EXPECT_EQ(ui.folder_auto_label->text(), QStringLiteral("Dossier : ") + q(m_dir / "data"));
    EXPECT_EQ(ui.pdf_name_label->text(), QStringLiteral("PDF proposé : 123_FERMETURE_DES_BOUCLES.pdf"));
    // Real key events are used so that the typing path is exercised: the cursor stands after 123,
    // the backspace leaves 12 and the 4 gives 124.
    QTest::keyClick(ui.requisition_edit, Qt::Key_Backspace);
    QTest::keyClicks(ui.requisition_edit, QStringLiteral("4"));
    EXPECT_EQ(ui.pdf_name_label->text(), QStringLiteral("PDF proposé : 124_FERMETURE_DES_BOUCLES.pdf"));
    EXPECT_EQ(bornelle::services::load_cadastre().requisition, "124") << "saved on every change";

    FileDialogs dialogs;
    // The chosen folder does not exist, nor does its parent, so any attempt to create it early
    // would show up as "pas" on the disk.
    dialogs.choose_dir = [&](QWidget*, const QString&) { return q(m_dir / "pas" / "encore"); };
    const FileDialogs previous = set_file_dialogs(dialogs);
    ui.btn_choose_dir->click();
    // The previous choosers are put back right after the click, because the lambda refers to
    // objects of this test and must not outlive it.
    set_file_dialogs(previous);
    EXPECT_FALSE(ui.same_dir_check->isChecked());
    EXPECT_EQ(ui.pdf_path_edit->text(), q(m_dir / "pas" / "encore" / "124_FERMETURE_DES_BOUCLES.pdf"));
    EXPECT_FALSE(fs::exists(m_dir / "pas")) << "a proposal leaves the disk alone";
}

// One row of the decision table: where the PDF goes and whether the action is available. In the
// label, {src} and {out} are replaced by the test with the temporary folders, whose paths are not
// known when the table is built.
struct FolderCase {
    const char* rule;
    bool same_dir;
    bool chosen;
    bool batch;
    bool action_enabled;
    const char* label_start; // folder_auto_label in same-folder mode, pdf_name_label in batch mode
};

class FolderRules : public Flow, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderRules, DecideWhereAndWhetherToGenerate)
{
    const FolderCase& c = GetParam();
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    // The two files lie in different folders, so a batch label naming src proves that the folder
    // of the first file decides.
    const fs::path a = copy("fermeture.html", m_dir / "src", "a.html");
    const fs::path b = copy("fermeture.html", m_dir / "other", "b.html");
    if (c.chosen) {
        FileDialogs dialogs;
        dialogs.choose_dir = [&](QWidget*, const QString&) { return q(m_dir / "out"); };
        const FileDialogs previous = set_file_dialogs(dialogs);
        ui.btn_choose_dir->click();
        set_file_dialogs(previous);
    }
    // Must come after the folder was chosen, because choosing one unticks the box. In this order
    // same_single_after_choosing really has the box ticked with a chosen folder behind it.
    ui.same_dir_check->setChecked(c.same_dir);
    w._on_html_paths_dropped({a});
    idle(w);
    // A second file is what turns the window to batch mode. The first is imported and finished
    // before that, since a busy window refuses drops.
    if (c.batch) {
        w._on_html_paths_dropped({b});
    }
    QPushButton* action = c.batch ? ui.btn_batch : ui.btn_generate;
    EXPECT_TRUE(action->isVisible());
    EXPECT_EQ(action->isEnabled(), c.action_enabled);
    EXPECT_EQ(ui.folder_auto_label->isVisible(), c.same_dir);
    EXPECT_EQ(ui.folder_manual_row->isVisible(), !c.same_dir);
    const QString text = c.batch ? ui.pdf_name_label->text() : ui.folder_auto_label->text();
    const QString expected = QString::fromUtf8(c.label_start)
                                 .replace(QStringLiteral("{src}"), q(m_dir / "src"))
                                 .replace(QStringLiteral("{out}"), q(m_dir / "out"));
    // The chosen_single case enters neither branch: the button and visibility checks above are all
    // it needs, and its label is left empty.
    if (c.same_dir || c.batch) {
        EXPECT_EQ(text, expected);
    } else if (!c.chosen) {
        EXPECT_TRUE(ui.folder_manual_edit->text().isEmpty());
        EXPECT_EQ(ui.folder_manual_edit->placeholderText(),
                  QStringLiteral("Obligatoire — choisissez un dossier de sortie"));
    }
}

// The action is disabled in just the two "none" cases, where the same-folder box is off and no
// folder was chosen. A single file and a batch follow the same rule.
INSTANTIATE_TEST_SUITE_P(Table, FolderRules,
                         ::testing::Values(FolderCase{"same_single", true, false, false, true, "Dossier : {src}"},
                                           FolderCase{"same_single_after_choosing", true, true, false, true,
                                                      "Dossier : {src}"},
                                           FolderCase{"chosen_single", false, true, false, true, ""},
                                           FolderCase{"none_single", false, false, false, false, ""},
                                           FolderCase{"same_batch_goes_to_the_first_files_folder", true, false, true,
                                                      true, "2 PDF (chacun selon sa détermination) → {src}"},
                                           FolderCase{"chosen_batch", false, true, true, true,
                                                      "2 PDF (chacun selon sa détermination) → {out}"},
                                           FolderCase{"none_batch", false, false, true, false,
                                                      "2 PDF (chacun selon sa détermination) — choisissez un dossier"}),
                         bornelle::testing::RuleName());

// "Non" and Return (whose default answer is "Non") leave the PDF as it was.
TEST_F(Flow, GeneratingOntoAnExistingPdfAnsweredNonTouchesNothing)
{
    // The two answers differ in how they are given: the first returns a rejection directly, the
    // second presses Return in the dialog and so depends on which button is the default.
    const struct {
        const char* name;
        bornelle::testing::DialogScript::Answer answer;
    } cases[] = {
        {"Non", [](QDialog&) { return int(QDialog::Rejected); }},
        {"Return", bornelle::testing::press_return},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = copy("fermeture.html", m_dir.path(), "a.html");
        MainWindow w;
        const WindowWidgets ui(w);
        w.show();
        ui.requisition_edit->setText(QStringLiteral("9"));
        w._on_html_paths_dropped({file});
        idle(w);
        const fs::path target = m_dir / "9_FERMETURE_DES_BOUCLES.pdf";
        // Written again in each round, after the import and before the click. The PDF has to exist
        // for the question to be asked, and its known text shows afterwards whether anything was
        // written over it.
        write_file(target, "ancien");
        m_dialogs.clear();
        m_dialogs.answer(c.answer);
        ui.btn_generate->click();
        EXPECT_FALSE(w.busy());
        ASSERT_EQ(m_dialogs.titles(), std::vector<QString>{QStringLiteral("Fichier existant")});
        EXPECT_EQ(m_dialogs.shown()[0].body,
                  QStringLiteral("Le fichier existe déjà :\n") + q(target) + "\n\nÉcraser ?");
        EXPECT_EQ(read_file(target), "ancien");
    }
}

TEST_F(Flow, WithoutAProgramToOpenWithTheMessageSaysSo)
{
    const fs::path file = copy("fermeture.html", m_dir.path(), "a.html");
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    ui.requisition_edit->setText(QStringLiteral("7"));
    w._on_html_paths_dropped({file});
    idle(w);
    m_dialogs.clear();
    m_dialogs.answer_no(); // "PDF généré": not now
    ui.btn_generate->click();
    idle(w);
    const fs::path pdf = m_dir / "7_FERMETURE_DES_BOUCLES.pdf";
    ASSERT_TRUE(fs::exists(pdf));

    // The system's own desktop, on a PATH that holds no opener at all.
    platform::Desktop* recording = platform::set_desktop(nullptr);
    ui.btn_preview->click();
    // The body is copied at once because the second click adds another dialog, after which back()
    // no longer refers to this one.
    const QString pdf_message = m_dialogs.shown().back().body;
    ui.btn_open_dir->click();
    const QString folder_message = m_dialogs.shown().back().body;
    platform::set_desktop(recording);
    EXPECT_EQ(m_dialogs.titles().back(), QStringLiteral("Ouverture impossible"));
    EXPECT_EQ(pdf_message, q(pdf) + QStringLiteral("\n\nAucun programme n’a été trouvé pour ouvrir ce fichier."));
    EXPECT_EQ(folder_message,
              q(m_dir.path()) + QStringLiteral("\n\nAucun programme n’a été trouvé pour ouvrir ce dossier."));

    // A path the system itself cannot find keeps the system's reason.
    m_desktop.fail_with(std::make_error_code(std::errc::no_such_file_or_directory));
    ui.btn_preview->click();
    EXPECT_EQ(m_dialogs.shown().back().body,
              q(pdf) + QStringLiteral("\n\nErreur système (fichier ou dossier introuvable)"));
}

TEST_F(Flow, APdfIsGeneratedThenOpenedThroughTheDesktop)
{
    const fs::path file = copy("fermeture.html", m_dir.path(), "a.html");
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    ui.requisition_edit->setText(QStringLiteral("7"));
    w._on_html_paths_dropped({file});
    idle(w);
    // Clears what the import showed and scripts no answer, so the question after the generation
    // gets the default one, which accepts.
    m_dialogs.clear();
    ui.btn_generate->click(); // "PDF généré" answered Oui: opened
    idle(w);
    const fs::path pdf = m_dir / "7_FERMETURE_DES_BOUCLES.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(m_dialogs.titles(), std::vector<QString>{QStringLiteral("PDF généré")});
    EXPECT_EQ(ui.engine_label->text(), QStringLiteral("Moteur PDF : Qt"));
    EXPECT_EQ(ui.pdf_name_label->text(), QStringLiteral("PDF créé : 7_FERMETURE_DES_BOUCLES.pdf"));
    EXPECT_EQ(ui.status_label->text(), QStringLiteral("PDF généré — 7_FERMETURE_DES_BOUCLES.pdf (Qt)"));
    EXPECT_TRUE(ui.btn_preview->isEnabled());
    // The single request comes from accepting the question, since the preview button has not been
    // clicked yet.
    ASSERT_EQ(m_desktop.requests().size(), 1u);
    EXPECT_EQ(m_desktop.requests()[0].target, pdf.string());

    m_desktop.fail_with(std::make_error_code(std::errc::no_such_file_or_directory));
    ui.btn_preview->click();
    EXPECT_EQ(m_dialogs.titles().back(), QStringLiteral("Ouverture impossible"));
    EXPECT_TRUE(m_dialogs.shown().back().body.startsWith(q(pdf)));
}

TEST_F(Flow, ABadFileNamePatternIsShownAndNeverFatal)
{
    // Must stand before the window is built, and as a named object it lasts until the end of the
    // test. The pattern asks for a field that does not exist, so no file name can be formed: the
    // path stays empty and the click on generate starts nothing.
    const bornelle::testing::SettingsOverride user_override(R"({"pdf_filename_pattern": "{nope}.pdf"})");
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    w._on_html_paths_dropped({copy("fermeture.html", m_dir.path())});
    idle(w);
    EXPECT_EQ(ui.status_label->objectName(), QStringLiteral("statusError"));
    EXPECT_TRUE(ui.pdf_path_edit->text().isEmpty());
    ui.btn_generate->click();
    EXPECT_FALSE(w.busy());
}

TEST_F(Flow, ABatchOverTwoFoldersWritesIntoTheFirstAndCtrlGStartsIt)
{
    const fs::path a = copy("fermeture.html", m_dir / "one", "a.html");
    const fs::path b = copy("coordonnees.html", m_dir / "two", "b.html");
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    w.activateWindow();
    // Qt delivers a shortcut such as Ctrl+G only in an active window, so showing it is not enough.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w._add_jobs({a, b}, DeterminationType::FERMETURE_BOUCLES);
    w._on_html_paths_dropped({}); // nothing happens
    // Both jobs were added as Fermeture des boucles. The combo in column 1 of the second row
    // changes only that job, which gives a batch with two determinations.
    auto* combo = qobject_cast<QComboBox*>(ui.jobs_table->cellWidget(1, 1));
    choose(combo, "Coordonnées définitives");
    ASSERT_TRUE(wait_until([&] { return w.jobs()[1].determination == DeterminationType::COORDONNEES_DEFINITIVES; }));
    QStringList summary;
    // This runs while the results dialog is open, during the wait in idle(). The summary is
    // captured by reference and is therefore complete only after that wait.
    m_dialogs.answer([&](QDialog& d) {
        summary << bornelle::testing::describe_dialog(d).title;
        for (QLabel* l : d.findChildren<QLabel*>(QStringLiteral("dialogHeaderInfo"))) {
            summary << l->text();
        }
        return int(QDialog::Accepted);
    });
    QTest::keySequence(&w, QKeySequence(QStringLiteral("Ctrl+G")));
    ASSERT_TRUE(w.busy());
    idle(w);
    EXPECT_EQ(summary, (QStringList{"Génération en masse", "2 réussi(s) · 0 échec(s) · 2 fichier(s)"}));
    // The requisition was not filled in, so the name may start with an underscore. Failing that,
    // three entries are expected: a.html and the two PDFs.
    EXPECT_TRUE(fs::exists(m_dir / "one" / "_FERMETURE_DES_BOUCLES.pdf") ||
                std::distance(fs::directory_iterator(m_dir / "one"), fs::directory_iterator()) == 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "two"), fs::directory_iterator()), 1) << "only b.html";
    EXPECT_EQ(ui.status_label->text(), QStringLiteral("Batch terminé — 2/2 PDF"));
    EXPECT_EQ(ui.status_label->objectName(), QStringLiteral("statusOk"));
    EXPECT_EQ(w.jobs().size(), 2u) << "the list stays for another run";
}

TEST_F(Flow, EscapeDuringABatchGivesCancelledRows)
{
    std::vector<fs::path> files;
    // Thirty files leave some still waiting when Escape arrives right after the start. With very
    // few files all of them could already be in hand, and no row would be cancelled.
    for (int i = 0; i < 30; ++i) {
        files.push_back(copy("coordonnees.html", m_dir / "in", std::to_string(i) + ".html"));
    }
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w._add_jobs(files, DeterminationType::COORDONNEES_DEFINITIVES);
    int cancelled_rows = 0;
    m_dialogs.answer([&](QDialog& d) {
        auto* table = d.findChild<QTableWidget*>(QStringLiteral("batchResultsTable"));
        // Column 1 carries the state of each file. If the table is not found, the loop does not
        // run, the count stays at 0 and the check after the batch fails instead of crashing here.
        for (int row = 0; table && row < table->rowCount(); ++row) {
            cancelled_rows += table->item(row, 1)->text() == QStringLiteral("Annulé") ? 1 : 0;
        }
        return int(QDialog::Accepted);
    });
    ui.btn_batch->click();
    QTest::keyClick(&w, Qt::Key_Escape);
    // Cancelling is not immediate: files already in hand are finished first, so the button is
    // disabled and the label says what is being waited for.
    EXPECT_FALSE(ui.btn_cancel->isEnabled());
    EXPECT_EQ(ui.busy_label->text(), QStringLiteral("Annulation… fin des fichiers en cours"));
    idle(w);
    EXPECT_GT(cancelled_rows, 0);
    EXPECT_EQ(ui.status_label->objectName(), QStringLiteral("statusError"));
}

TEST_F(Flow, BusyRefusesDropsAndTheFileDialog)
{
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    w._on_html_paths_dropped({copy("fermeture.html", m_dir.path())});
    // If the first import were already over, the second drop would simply be accepted and the test
    // would say nothing about refusal, so this is an ASSERT.
    ASSERT_TRUE(w.busy());
    w._on_html_paths_dropped({copy("coordonnees.html", m_dir.path())});
    EXPECT_EQ(ui.status_label->text(), QStringLiteral("Traitement en cours — réessayez à la fin"));
    EXPECT_EQ(w.jobs().size(), 1u);
    idle(w);
}

} // namespace

namespace {

// Every word of every page of a PDF, counted.
std::multiset<std::string> pdf_words(const fs::path& pdf)
{
    // A multiset keeps repeated words, so a figure printed in three places is there three times
    // and can answer for three cells.
    std::multiset<std::string> words;
    for (const auto& page : bornelle::testing::pdf_pages(pdf)) {
        for (const auto& word : page.words()) {
            words.insert(word.text);
        }
    }
    return words;
}

// The printed columns are counted from the left. For coordinates, 6 of the 8 preview columns are
// compared, so the ones absent from the PDF have to be the last two.
struct PreviewCase {
    const char* rule;
    const char* sample;
    const char* determination;
    int printed_columns; // the coordinates PDF leaves Z and DZ out
    int rows;
};

class PreviewMatchesPdf : public Flow, public ::testing::WithParamInterface<PreviewCase> {};

// Takes each word shown in the preview and strikes it off the words of the PDF. This proves that
// every compared cell was printed with the same text, rounding included, though not where on the
// page it stands.
TEST_P(PreviewMatchesPdf, EveryCellIsPrintedAsShown)
{
    const fs::path file = m_dir / "r.html";
    fs::copy_file(bornelle::testing::sample(GetParam().sample), file);
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    choose(ui.determination_combo, GetParam().determination);
    w._on_html_paths_dropped({file});
    idle(w);
    ASSERT_TRUE(w.report().has_value());
    ASSERT_EQ(ui.table->rowCount(), GetParam().rows);
    ui.btn_generate->click();
    idle(w);
    // Set after the generation and before the PDF is read, so the window has done its work on the
    // PATH of the fixture and only the reading uses this one.
    const bornelle::testing::ScopedEnv tools("PATH", m_tools_path);
    std::multiset<std::string> printed = pdf_words(platform::path_from_text(ui.pdf_path_edit->text().toStdString()));
    for (int row = 0; row < ui.table->rowCount(); ++row) {
        for (int col = 0; col < GetParam().printed_columns; ++col) {
            // A cell with several words is split because the PDF is compared word by word. An
            // empty cell gives no word and passes.
            for (const QString& word : ui.table->item(row, col)->text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const auto found = printed.find(word.toStdString());
                ASSERT_NE(found, printed.end()) << "row " << row << " column " << col << ": " << word.toStdString();
                // Erasing through the iterator removes one occurrence; erasing by value would
                // remove them all. Two cells showing 0,01 therefore need 0,01 printed twice.
                printed.erase(found);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PreviewMatchesPdf,
                         ::testing::Values(PreviewCase{"coordinates_report", "ajustement_reseau_regional.html",
                                                       "Coordonnées définitives", 6, 300},
                                           PreviewCase{"loop_closure_report", "fermeture_parcelle_ouest.html",
                                                       "Fermeture des boucles", 5, 15}),
                         bornelle::testing::RuleName());

TEST_F(Flow, ThePreviewPrintsTwoDecimalsHalfEvenWhateverTheParserKept)
{
    // As parsed with decimal_places at 3.
    bornelle::models::FermetureBouclesReport loops;
    // 0.125 is an exact tie between 0.12 and 0.13 and goes to the even digit, giving 0,12, where
    // rounding half up would give 0,13. 0.135 gives 0,14 under both rules, and 2514.331 simply
    // loses its third decimal.
    loops.rows.push_back({"C1", 0.125, 0.135, 3.879, 2514.331});
    MainWindow w;
    const WindowWidgets ui(w);
    w._fill_table(loops);
    EXPECT_EQ(ui.table->item(0, 1)->text(), QStringLiteral("0,12"));
    EXPECT_EQ(ui.table->item(0, 2)->text(), QStringLiteral("0,14"));
    EXPECT_EQ(ui.table->item(0, 4)->text(), QStringLiteral("2514,33"));
    EXPECT_EQ(ui.table_info->text(), QStringLiteral("1 lignes · aperçu identique au PDF (arrondi bancaire)"));

    bornelle::models::CoordonneesReport coords;
    coords.determination = "COORDONNEES DEFINITIVES";
    // The first three of the twelve points are fixed in both directions, which leaves the nine
    // counted as having an error in the caption.
    for (int i = 0; i < 12; ++i) {
        bornelle::models::CoordonneesRow row;
        row.point_nouveau = "P" + std::to_string(i);
        row.dx = i < 3 ? "FIXE" : "0,01";
        row.dy = i < 3 ? "FIXE" : "0,02";
        coords.rows.push_back(row);
    }
    // Fills the table that still holds the loop report, so this also checks that the columns are
    // set anew for the other kind of report.
    w._fill_table(coords);
    EXPECT_EQ(ui.table->columnCount(), 8);
    EXPECT_EQ(ui.table_info->text(), QStringLiteral("12 points · 3 fixes · 9 avec erreur · COORDONNEES DEFINITIVES"));
    EXPECT_EQ(ui.table->item(0, 4)->text(), QStringLiteral("FIXE"));
}

} // namespace

namespace {

// With sixty rows, the row controls are made as rows come into view: row 0 has its combo from the
// start and row 59 has none until the list is scrolled.
TEST_F(Flow, ALongListGetsItsRowControlsAsRowsComeIntoView)
{
    std::vector<fs::path> files;
    for (int i = 0; i < 60; ++i) {
        files.push_back(copy("coordonnees.html", m_dir / "in", std::to_string(i) + ".html"));
    }
    // Makes 61 paths for 60 files. The repeated one is reported as ignored in the status text.
    files.push_back(files.front()); // listed once
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    w._on_html_paths_dropped(files);
    ASSERT_EQ(w.jobs().size(), 60u);
    EXPECT_EQ(ui.status_label->text(),
              QStringLiteral("60 fichier(s) prêts — chaque PDF suivra sa détermination. · 1 fichier(s) ignoré(s)"));
    EXPECT_NE(ui.jobs_table->cellWidget(0, 1), nullptr);
    EXPECT_EQ(ui.jobs_table->cellWidget(59, 1), nullptr);
    ui.jobs_table->scrollToBottom();
    // Lets the window handle the scrolling and create the controls, which the next line already
    // looks up.
    QCoreApplication::processEvents();
    auto* last = qobject_cast<QComboBox*>(ui.jobs_table->cellWidget(59, 1));
    ASSERT_NE(last, nullptr);
    choose(last, "2ème détermination");
    // Shows that a combo created late is tied to the right job: the change made in row 59 must
    // reach job 59.
    ASSERT_TRUE(wait_until([&] { return w.jobs()[59].determination == DeterminationType::DETERMINATION_2; }));
}

} // namespace
