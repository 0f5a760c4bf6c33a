// The window from the keyboard: where Tab goes and what each control is
// called for a screen reader.
#include "ui/main_window.h"

#include "tests/support/case_names.h"
#include "tests/support/dialog_script.h"
#include "tests/support/file_dialog_script.h"
#include "tests/support/recording_desktop.h"
#include "tests/ui/ui_test_support.h"
#include "tests/ui/window_widgets.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest/QTest>

#include <filesystem>

namespace fs = std::filesystem;
using namespace bornelle::ui;
using bornelle::models::DeterminationType;
using bornelle::testing::fixture;
using bornelle::testing::wait_until;
using bornelle::testing::WindowWidgets;

namespace {

// Ground for the tests that press keys: a test builds its window, calls activate(), then compares
// where the focus went. walk() records the stops, describe() turns them into text that a failed
// comparison can print, and idle() waits out work done on another thread.
class Keyboard : public bornelle::testing::WindowTest {
protected:
    void activate(MainWindow& w)
    {
        w.show();
        w.activateWindow();
        // Keyboard focus belongs to the active window; without this wait
        // QApplication::focusWidget() could still be null when the first key is sent.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    // The controls that Tab (or Shift+Tab) gives the focus to, from `start`,
    // for up to `presses` presses.
    static std::vector<QWidget*> walk(QWidget* start, int presses, Qt::KeyboardModifiers modifiers = {})
    {
        start->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> seen;
        for (int i = 0; i < presses; ++i) {
            // Each key goes to the control that holds the focus now, so the walk moves on from the
            // last stop. `start` itself is recorded only if Tab comes round to it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            seen.push_back(QApplication::focusWidget());
        }
        return seen;
    }

    static bool reaches(const std::vector<QWidget*>& seen, const QWidget* target)
    {
        return std::find(seen.begin(), seen.end(), target) != seen.end();
    }

    // What a failing comparison of focus chains prints for each control.
    static std::string describe(const QWidget* widget)
    {
        if (widget == nullptr) {
            return "(none)";
        }
        QString name = widget->accessibleName();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget); button && name.isEmpty()) {
            name = button->text();
        }
        return std::string(widget->metaObject()->className()) + " " + name.toStdString();
    }
    static std::vector<std::string> describe(const std::vector<QWidget*>& widgets)
    {
        std::vector<std::string> out;
        for (const QWidget* w : widgets) {
            out.push_back(describe(w));
        }
        return out;
    }

    void idle(MainWindow& w)
    {
        ASSERT_TRUE(wait_until([&] { return !w.busy() && w.current_thread() == nullptr; }));
    }

    // As fixture members these exist before a test body builds its MainWindow and outlast it, so
    // they are in place from the window's constructor to its destructor.
    bornelle::testing::DialogScript m_dialogs;
    bornelle::testing::RecordingDesktop m_desktop;
    bornelle::testing::FileDialogScript m_files;
};

struct LeaveCase {
    const char* rule;
    bool batch; // the jobs table, else the preview
    Qt::KeyboardModifiers modifiers;
};

class LeaveTable : public Keyboard, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveTable, TabAndItsVariantsMoveOutOfTheTableAndArrowsStayIn)
{
    const LeaveCase& c = GetParam();
    MainWindow w;
    const WindowWidgets ui(w);
    activate(w);
    // Several files fill the jobs table directly, while a single one is imported on another thread
    // and fills the preview, which is ready only once that import is over.
    if (c.batch) {
        w._add_jobs(copies("coordonnees.html", 3), DeterminationType::COORDONNEES_DEFINITIVES);
    } else {
        w._on_html_paths_dropped({copies("coordonnees.html", 1)[0]});
        ASSERT_TRUE(wait_until([&] { return !w.busy() && w.current_thread() == nullptr; }));
    }
    QTableWidget* table = c.batch ? ui.jobs_table : ui.table;
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentCell(0, 0);
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->currentRow(), 1) << "arrows move within";
    EXPECT_EQ(QApplication::focusWidget(), table);

    QTest::keyClick(table, Qt::Key_Tab, c.modifiers);
    QWidget* after = QApplication::focusWidget();
    EXPECT_NE(after, table);
    if (c.batch) {
        // Into a row's own control (forward) or out of the table: a control.
        EXPECT_TRUE(qobject_cast<QComboBox*>(after) || qobject_cast<QPushButton*>(after))
            << after->metaObject()->className();
    } else {
        // Not being the table is not enough here: a widget inside it, such as its viewport, would
        // pass the check above and still keep the user in the preview.
        EXPECT_FALSE(table->isAncestorOf(after));
        EXPECT_EQ(table->currentRow(), 1) << "the key did not move between cells";
        EXPECT_EQ(table->currentColumn(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LeaveTable,
                         ::testing::Values(LeaveCase{"jobs_tab", true, Qt::NoModifier},
                                           LeaveCase{"jobs_shift_tab", true, Qt::ShiftModifier},
                                           LeaveCase{"jobs_ctrl_tab", true, Qt::ControlModifier},
                                           LeaveCase{"preview_tab", false, Qt::NoModifier},
                                           LeaveCase{"preview_shift_tab", false, Qt::ShiftModifier},
                                           LeaveCase{"preview_ctrl_tab", false, Qt::ControlModifier}),
                         bornelle::testing::RuleName());

TEST_F(Keyboard, InBatchModeTabReachesTheOutputCardPastTheRowsAndShiftTabComesBack)
{
    MainWindow w;
    const WindowWidgets ui(w);
    activate(w);
    w._add_jobs(copies("coordonnees.html", 3), DeterminationType::COORDONNEES_DEFINITIVES);
    QCoreApplication::processEvents();
    // Twelve presses leave room to spare: three rows with two controls each take six, and the
    // three output controls checked below take three more.
    const auto forward = walk(ui.jobs_table, 12);
    // The rows' own controls come first, in row order.
    const auto* first_combo = ui.jobs_table->cellWidget(0, 1);
    const auto* first_remove = ui.jobs_table->cellWidget(0, 2);
    ASSERT_GE(forward.size(), 2u);
    EXPECT_EQ(forward[0], first_combo);
    EXPECT_EQ(forward[1], first_remove);
    EXPECT_TRUE(reaches(forward, ui.same_dir_check));
    EXPECT_TRUE(reaches(forward, ui.btn_batch));
    EXPECT_TRUE(reaches(forward, ui.btn_open_dir));

    ui.same_dir_check->setChecked(false); // shows "Choisir un dossier…"
    EXPECT_TRUE(reaches(walk(ui.jobs_table, 12), ui.btn_choose_dir));

    // A single press back, from the table itself and not from a row's control, must land on the
    // control just before it.
    const auto backward = walk(ui.jobs_table, 1, Qt::ShiftModifier);
    EXPECT_EQ(backward[0], ui.btn_clear_multi);
}

TEST_F(Keyboard, EveryInputHasAnAccessibleName)
{
    MainWindow w;
    const WindowWidgets ui(w);
    activate(w);
    // The comparison is exact, down to the circled digits and the two spaces after them, so a name
    // changed in the window has to be changed here too.
    const std::pair<QWidget*, const char*> named[] = {
        {ui.service_edit, "Service cadastre"},
        {ui.propriete_edit, "Propriété dite"},
        {ui.nature_edit, "Nature affaire"},
        {ui.requisition_edit, "Réquisition"},
        {ui.titre_edit, "Titre"},
        {ui.sd_edit, "SD"},
        {ui.sd_numero_edit, "N°"},
        {ui.determination_combo, "①  Détermination"},
        {ui.single_det_combo, "②  Fichiers HTML"},
        {ui.folder_manual_edit, "Dossier de sortie"},
        {ui.jobs_table, "Fichiers de la génération en masse"},
        {ui.table, "Aperçu des données"},
    };
    for (const auto& [widget, name] : named) {
        EXPECT_EQ(widget->accessibleName(), QString::fromUtf8(name)) << widget->metaObject()->className();
    }
    // Row 1 holds 1_coordonnees.html, the second copy. The file's name is part of the name of each
    // row control; otherwise the lists and buttons of different rows would sound the same.
    w._add_jobs(copies("coordonnees.html", 2), DeterminationType::COORDONNEES_DEFINITIVES);
    EXPECT_EQ(ui.jobs_table->cellWidget(1, 1)->accessibleName(), QStringLiteral("Détermination de 1_coordonnees.html"));
    EXPECT_EQ(ui.jobs_table->cellWidget(1, 2)->accessibleName(), QStringLiteral("Retirer 1_coordonnees.html"));
}

// What a screen reader on Linux hears: Qt names a list after its current
// entry there and tells which list it is through the label pointing to it,
// and a table's cells stand for the widgets in them.
TEST_F(Keyboard, ListsAreLabelledByTheirNamesAndRowCellsNameTheirWidgets)
{
    MainWindow w;
    const WindowWidgets ui(w);
    activate(w);
    w._add_jobs(copies("coordonnees.html", 2), DeterminationType::COORDONNEES_DEFINITIVES);
    QCoreApplication::processEvents();
    const std::pair<QWidget*, const char*> lists[] = {
        {ui.determination_combo, "①  Détermination"},
        {ui.single_det_combo, "②  Fichiers HTML"},
        {ui.jobs_table->cellWidget(1, 1), "Détermination de 1_coordonnees.html"},
    };
    for (const auto& [list, name] : lists) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(iface, nullptr);
        // Collects the labels related to the list and compares them as a whole, so a missing label
        // fails as much as a second one would.
        QStringList labels;
        for (const auto& [label, relation] : iface->relations(QAccessible::Label)) {
            labels << label->text(QAccessible::Name);
        }
        EXPECT_EQ(labels, QStringList{QString::fromUtf8(name)});
    }
    // Asks through the table's accessibility interface, as a screen reader does, and not through
    // cellWidget(): column 0 answers with the file's name, while columns 1 and 2 must answer with
    // the names of the widgets placed in them.
    QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(ui.jobs_table)->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("1_coordonnees.html"));
    EXPECT_EQ(cells->cellAt(1, 1)->text(QAccessible::Name), QStringLiteral("Détermination de 1_coordonnees.html"));
    EXPECT_EQ(cells->cellAt(1, 2)->text(QAccessible::Name), QStringLiteral("Retirer 1_coordonnees.html"));

    // A rebuilt table drops the old rows' widgets, and their labels with them.
    w._add_jobs(copies("fermeture.html", 1), DeterminationType::FERMETURE_BOUCLES);
    // Two rows gave two labels, and the rebuilt table needs three; had the old ones stayed, there
    // would be five. The wait leaves time for widgets whose deletion is put off until the event
    // loop runs.
    EXPECT_TRUE(wait_until([&] { return ui.jobs_table->viewport()->findChildren<QLabel*>().size() == 3; }))
        << ui.jobs_table->viewport()->findChildren<QLabel*>().size() << " labels for 3 rows";
}

TEST_F(Keyboard, TheHelpMenuHasAMnemonicAndAltLettersNeverType)
{
    MainWindow w;
    const WindowWidgets ui(w);
    activate(w);
    ASSERT_EQ(w.menuBar()->actions().size(), 1);
    EXPECT_EQ(w.menuBar()->actions()[0]->text(), QStringLiteral("&Aide"));
    ui.service_edit->setFocus();
    // X and B are not the menu's mnemonic, which is Alt+A. Pressed with Alt in a focused line
    // edit, they must not be typed as letters.
    QTest::keyClick(ui.service_edit, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(ui.service_edit, Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(ui.service_edit->text().isEmpty());
}

} // namespace

namespace {

using bornelle::testing::PrintTo;

// Three states of the page, each with its own set of controls that can take the focus: nothing
// imported, one report with a chosen output folder, and a batch.
enum class Mode { no_file, one_file_own_folder, two_files };

struct ChainCase {
    const char* rule;
    Mode mode;
};

class TabChain : public Keyboard, public ::testing::WithParamInterface<ChainCase> {};

// From the first field, Tab visits every control of the page once, in the
// order the page reads, and comes back to the first field: nothing else
// (the page itself, a hidden or disabled control) is a stop.
TEST_P(TabChain, TabVisitsThePageInReadingOrderAndComesBack)
{
    MainWindow w;
    const WindowWidgets ui(w);
    activate(w);
    // Begins at the second field because walk() does not record where it starts. These eight stops
    // come first in all three modes; the switch adds the rest.
    std::vector<QWidget*> expected = {ui.propriete_edit, ui.nature_edit,    ui.requisition_edit,    ui.titre_edit,
                                      ui.sd_edit,        ui.sd_numero_edit, ui.determination_combo, ui.btn_add_for_det};
    switch (GetParam().mode) {
    case Mode::no_file:
        // With no report the generate button is not in the list: it is disabled, and Tab passes
        // over disabled controls.
        expected.insert(expected.end(), {ui.btn_import, ui.same_dir_check, ui.table});
        break;
    case Mode::one_file_own_folder:
        w._on_html_paths_dropped({copies("coordonnees.html", 1)[0]});
        idle(w);
        m_files.next_dir = QString::fromStdString((m_dir / "pdf").string());
        fs::create_directories(m_dir / "pdf");
        w._on_choose_output_dir(); // clears "Même dossier"
        // A chosen folder brings in two more stops, the folder field and the button to choose it,
        // right after the check box.
        expected.insert(expected.end(),
                        {ui.single_det_combo, ui.btn_clear_files, ui.same_dir_check, ui.folder_manual_edit,
                         ui.btn_choose_dir, ui.btn_generate, ui.btn_open_dir, ui.table});
        break;
    case Mode::two_files:
        w._add_jobs(copies("coordonnees.html", 2), DeterminationType::COORDONNEES_DEFINITIVES);
        QCoreApplication::processEvents();
        // In a batch the preview is no longer a stop. The jobs table is one itself, followed by
        // the list and the button of each row in turn.
        expected.insert(expected.end(),
                        {ui.btn_add_files, ui.btn_clear_multi, ui.jobs_table, ui.jobs_table->cellWidget(0, 1),
                         ui.jobs_table->cellWidget(0, 2), ui.jobs_table->cellWidget(1, 1),
                         ui.jobs_table->cellWidget(1, 2), ui.same_dir_check, ui.btn_batch, ui.btn_open_dir});
        break;
    }
    // The chain has to close, so the first field is expected last, and the number of presses
    // follows from the list: 8 + 3 + 1 = 12 with no file, 17 with one and 19 with two.
    expected.push_back(ui.service_edit);
    EXPECT_EQ(describe(walk(ui.service_edit, static_cast<int>(expected.size()))), describe(expected));
}

INSTANTIATE_TEST_SUITE_P(Modes, TabChain,
                         ::testing::Values(ChainCase{"no_file", Mode::no_file},
                                           ChainCase{"one_file_own_folder", Mode::one_file_own_folder},
                                           ChainCase{"two_files", Mode::two_files}),
                         bornelle::testing::RuleName());

// An operation disables the control that started it, and Qt moves the
// focus on; once it ends, the focus is back where the user left it.
TEST_F(Keyboard, TheFocusComesBackToTheButtonThatStartedAnOperation)
{
    MainWindow w;
    const WindowWidgets ui(w);
    activate(w);
    const std::vector<fs::path> files = copies("coordonnees.html", 2);
    // Takes the last type in the list, not the default "Fermeture des boucles", under which
    // dropping a coordinates report brings up "Type détecté"; the titles checked after the PDF
    // leave no room for that dialog.
    ui.determination_combo->setCurrentIndex(ui.determination_combo->count() - 1);
    m_files.next_files = {QString::fromStdString(files[0].string())};
    ui.btn_add_for_det->setFocus(Qt::TabFocusReason);
    // Space presses the focused button. The import has begun by the time keyClick() returns, so
    // busy() can be read at once, and the focus has already gone elsewhere.
    QTest::keyClick(ui.btn_add_for_det, Qt::Key_Space);
    EXPECT_TRUE(w.busy());
    EXPECT_NE(QApplication::focusWidget(), ui.btn_add_for_det) << "a disabled button cannot keep it";
    idle(w);
    EXPECT_EQ(describe(QApplication::focusWidget()), describe(ui.btn_add_for_det)) << "after the import";

    // Answered in advance: the dialog comes up while idle() is waiting, when the test can no
    // longer step in.
    m_dialogs.answer_no(); // "PDF généré": nothing is opened
    ui.btn_generate->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui.btn_generate, Qt::Key_Space);
    idle(w);
    ASSERT_EQ(m_dialogs.titles(), std::vector<QString>{QStringLiteral("PDF généré")});
    EXPECT_EQ(describe(QApplication::focusWidget()), describe(ui.btn_generate)) << "after the PDF";

    // A second file beside the one already imported makes a batch. It has to be files[1], since a
    // file already in the list is skipped.
    w._add_jobs({files[1]}, DeterminationType::COORDONNEES_DEFINITIVES);
    ui.btn_batch->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui.btn_batch, Qt::Key_Space);
    idle(w);
    EXPECT_EQ(m_dialogs.titles().back(), QStringLiteral("Génération en masse"));
    EXPECT_EQ(describe(QApplication::focusWidget()), describe(ui.btn_batch)) << "after the batch";
}

TEST_F(Keyboard, AFocusTheUserMovedDuringAnOperationStaysWhereTheyPutIt)
{
    MainWindow w;
    const WindowWidgets ui(w);
    activate(w);
    m_files.next_files = {QString::fromStdString(copies("coordonnees.html", 1)[0].string())};
    ui.determination_combo->setCurrentIndex(ui.determination_combo->count() - 1);
    ui.btn_add_for_det->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui.btn_add_for_det, Qt::Key_Space);
    ASSERT_TRUE(w.busy());
    ui.requisition_edit->setFocus(Qt::TabFocusReason); // the form stays usable
    idle(w);
    // The focus is given back only if the user left it alone; restoring it regardless would pull
    // them out of the field they had gone on to.
    EXPECT_EQ(QApplication::focusWidget(), ui.requisition_edit);
}

} // namespace
