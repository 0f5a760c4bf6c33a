#include "ui/batch_results_dialog.h"
#include "ui/dialogs.h"
#include "ui/qt_translation.h"

#include "tests/support/case_names.h"
#include "tests/support/dialog_script.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_desktop.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTranslator>
#include <QtTest/QTest>

namespace fs = std::filesystem;
using namespace bornelle::ui;
using bornelle::services::BatchItemResult;
using bornelle::testing::DialogScript;
using bornelle::testing::RecordingDesktop;

namespace {

using bornelle::testing::PrintTo;

// shown_title is expected in both the window title and the header label. header_name is the object
// name of that label, which differs by kind. The buttons are compared in order, so "Oui" must come
// before "Non".
struct KindCase {
    const char* rule;
    DialogKind kind;
    bool yes_no;
    const char* title; // given title, "" for the default
    const char* shown_title;
    const char* header_name;
    QStringList buttons;
};

class DialogKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(DialogKinds, TitleHeaderAndButtons)
{
    const KindCase& c = GetParam();
    // The two flags after the kind are rich text, off here, and the yes/no buttons.
    AppDialog dialog(nullptr, QString::fromUtf8(c.title), QStringLiteral("Corps"), c.kind, false, c.yes_no);
    const auto shown = bornelle::testing::describe_dialog(dialog);
    EXPECT_EQ(shown.title, QString::fromUtf8(c.shown_title));
    EXPECT_EQ(shown.header_text, QString::fromUtf8(c.shown_title));
    EXPECT_EQ(shown.header_name, QString::fromUtf8(c.header_name));
    EXPECT_EQ(shown.buttons, c.buttons);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("appDialog"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_GE(dialog.minimumWidth(), 420);
}

// The question has no header name of its own and shares the one for information. The last case
// shows that a given title replaces the default while the header name still follows the kind.
INSTANTIATE_TEST_SUITE_P(
    Table, DialogKinds,
    ::testing::Values(
        KindCase{"info_default_title", DialogKind::INFO, false, "", "Information", "dialogHeaderInfo", {"OK"}},
        KindCase{"warn_default_title", DialogKind::WARN, false, "", "Attention", "dialogHeaderWarn", {"OK"}},
        KindCase{"error_default_title", DialogKind::ERROR, false, "", "Erreur", "dialogHeaderError", {"OK"}},
        KindCase{"question_uses_the_info_header",
                 DialogKind::QUESTION,
                 true,
                 "",
                 "Confirmation",
                 "dialogHeaderInfo",
                 {"Oui", "Non"}},
        KindCase{"given_title_wins",
                 DialogKind::WARN,
                 false,
                 "Dossier requis",
                 "Dossier requis",
                 "dialogHeaderWarn",
                 {"OK"}}),
    bornelle::testing::RuleName());

// The first two calls pass an empty title and get the default of their kind. The script keeps the
// dialogs in call order, which is what the indexes below rely on.
TEST(Dialogs, TheThreeKindsGoThroughOneRunner)
{
    DialogScript script;
    warning(nullptr, {}, QStringLiteral("a"));
    critical(nullptr, {}, QStringLiteral("b"));
    information(nullptr, QStringLiteral("T"), QStringLiteral("c"));
    ASSERT_EQ(script.shown().size(), 3u);
    EXPECT_EQ(script.shown()[0].kind, DialogKind::WARN);
    EXPECT_EQ(script.shown()[0].title, QStringLiteral("Attention"));
    EXPECT_EQ(script.shown()[1].kind, DialogKind::ERROR);
    EXPECT_EQ(script.shown()[1].title, QStringLiteral("Erreur"));
    EXPECT_EQ(script.shown()[2].kind, DialogKind::INFO);
    EXPECT_EQ(script.shown()[2].body, QStringLiteral("c"));
}

TEST(Dialogs, EscapeOnAQuestionAnswersNo)
{
    DialogScript script;
    // The function runs in place of a user, and the value it returns is taken as the outcome of
    // the dialog. Escape rejects a QDialog, and ask_yes_no turns that into false.
    script.answer([](QDialog& d) {
        d.show();
        QTest::keyClick(&d, Qt::Key_Escape);
        return d.result();
    });
    EXPECT_FALSE(ask_yes_no(nullptr, QStringLiteral("Q"), QStringLiteral("Continuer ?")));
    // The same question now gives true, which shows that the false above came from the Escape key
    // and not from a fixed answer.
    script.answer_yes();
    EXPECT_TRUE(ask_yes_no(nullptr, QStringLiteral("Q"), QStringLiteral("Continuer ?")));
}

struct ReturnCase {
    const char* rule;
    bool (*ask)(QWidget*, const QString&, const QString&);
    bool answer;
};

class ReturnOnAQuestion : public ::testing::TestWithParam<ReturnCase> {};

TEST_P(ReturnOnAQuestion, PressesItsDefaultButton)
{
    DialogScript script;
    script.answer(bornelle::testing::press_return);
    EXPECT_EQ(GetParam().ask(nullptr, QStringLiteral("Q"), QStringLiteral("Continuer ?")), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Table, ReturnOnAQuestion,
                         ::testing::Values(ReturnCase{"plain_question_oui", &ask_yes_no, true},
                                           ReturnCase{"replacing_or_discarding_non", &ask_yes_no_default_no, false}),
                         bornelle::testing::RuleName());

TEST(Dialogs, ClickingNonAnswersNo)
{
    DialogScript script;
    script.answer([](QDialog& d) {
        // The button is found by its visible label. A click closes the dialog at once, so its
        // result can be read right after the loop.
        for (QPushButton* b : d.findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Non")) {
                b->click();
            }
        }
        return d.result();
    });
    EXPECT_FALSE(ask_yes_no(nullptr, QStringLiteral("Q"), QStringLiteral("?")));
}

TEST(Dialogs, MarkupInPlainTextIsShownLiterally)
{
    const QString title = QStringLiteral("Fichier <test> & co.html");
    const QString message = QStringLiteral("Valeur numérique invalide : '<b>1,2'\nligne 2");
    AppDialog dialog(nullptr, title, message, DialogKind::ERROR);
    auto* header = dialog.findChild<QLabel*>(QStringLiteral("dialogHeaderError"));
    ASSERT_NE(header, nullptr);
    // A QLabel left at its default format guesses whether its text is markup, and a file name with
    // "<test>" in it could be taken for HTML. The format must therefore be set explicitly.
    EXPECT_EQ(header->textFormat(), Qt::PlainText);
    EXPECT_EQ(header->text(), title);
    auto* body = dialog.findChild<QTextBrowser*>(QStringLiteral("dialogBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->toPlainText(), message) << "line breaks kept, no tag read";
}

// The plain text "gras lien" proves that the tags were rendered. The clicks are emitted as
// signals, so no mouse position is needed, and of the three addresses just the https one may reach
// the desktop; the file and javascript ones are dropped.
TEST(Dialogs, RichTextIsRenderedAndOnlyWebLinksReachTheOpener)
{
    RecordingDesktop desktop;
    AppDialog dialog(nullptr, {}, QStringLiteral("<b>gras</b> <a href=\"https://example.org/a\">lien</a>"),
                     DialogKind::INFO, true);
    auto* body = dialog.findChild<QTextBrowser*>(QStringLiteral("dialogBody"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->toPlainText(), QStringLiteral("gras lien"));
    emit body->anchorClicked(QUrl(QStringLiteral("https://example.org/a")));
    emit body->anchorClicked(QUrl(QStringLiteral("file:///usr/bin/xterm")));
    emit body->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    EXPECT_EQ(desktop.requests(), RecordingDesktop::only_url("https://example.org/a"));
}

TEST(Dialogs, TheBodyStaysWithin80And260Pixels)
{
    QStringList lines;
    // 200 lines need far more than 260 pixels, so the upper limit is really put to the test.
    for (int i = 0; i < 200; ++i) {
        lines << QStringLiteral("C:\\data\\rapport_%1.html").arg(i);
    }
    AppDialog long_one(nullptr, {}, lines.join(QLatin1Char('\n')));
    // Must come before the heights are read: the layout gives the widgets their final size when
    // the dialog is shown.
    long_one.show();
    auto* body = long_one.findChild<QTextBrowser*>(QStringLiteral("dialogBody"));
    EXPECT_LE(body->height(), 260);
    EXPECT_GE(body->height(), 200) << "a long text uses the room it has, then scrolls";
    // A maximum above 0 means that the text is taller than the view, so the rest can be reached by
    // scrolling.
    EXPECT_TRUE(body->verticalScrollBar()->maximum() > 0);

    // One short word needs less than 80 pixels, so the lower limit decides the height here.
    AppDialog short_one(nullptr, {}, QStringLiteral("court"));
    short_one.show();
    EXPECT_GE(short_one.findChild<QTextBrowser*>(QStringLiteral("dialogBody"))->height(), 80);
}

// An extra action is a pair of label and identifier. The identifier is empty until the button is
// clicked, so a caller can tell this button from a plain OK, although both accept the dialog.
TEST(Dialogs, AnExtraActionClosesWithItsIdentifier)
{
    AppDialog dialog(nullptr, QStringLiteral("Annonce"), QStringLiteral("texte"), DialogKind::INFO, false, false,
                     {{QStringLiteral("En savoir plus"), QStringLiteral("open_media")}});
    EXPECT_TRUE(dialog.action().isEmpty());
    QPushButton* extra = dialog.findChild<QPushButton*>(QStringLiteral("dialogExtraBtn"));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->text(), QStringLiteral("En savoir plus"));
    extra->click();
    EXPECT_EQ(dialog.action(), QStringLiteral("open_media"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The name "a.html" gives the page /data/a.html and the PDF /out/a.html.pdf. Neither file exists;
// the dialog is tested with the paths alone.
BatchItemResult ok_result(const char* name)
{
    BatchItemResult r;
    r.html_path = fs::path("/data") / name;
    r.pdf_path = fs::path("/out") / (std::string(name) + ".pdf");
    r.engine = "Qt";
    return r;
}

// Leaves the PDF path empty and sets the error text, which is how these tests describe a report
// that gave no PDF.
BatchItemResult failed_result(const char* name, const char* error)
{
    BatchItemResult r;
    r.html_path = fs::path("/data") / name;
    r.error = error;
    return r;
}

// A cancelled item is a failed one with a flag added, so code that counts errors counts it too.
BatchItemResult cancelled_result(const char* name)
{
    BatchItemResult r = failed_result(name, "Annulé");
    r.cancelled = true;
    return r;
}

// The failures c and d and the cancelled e make 3 failed, and e is named again as 1 cancelled. The
// total is therefore 2 + 3 = 5, without adding the 1. With nothing cancelled, that part is left
// out instead of showing a zero.
TEST(BatchResults, SummaryCountsCancelledAsFailedAndNamesThemOnlyWhenThereAreSome)
{
    EXPECT_EQ(batch_summary({ok_result("a"), ok_result("b"), failed_result("c", "x"), failed_result("d", "y"),
                             cancelled_result("e")}),
              QStringLiteral("2 réussi(s) · 3 échec(s) · 1 annulé(s) · 5 fichier(s)"));
    EXPECT_EQ(batch_summary({ok_result("a"), ok_result("b"), ok_result("c")}),
              QStringLiteral("3 réussi(s) · 0 échec(s) · 3 fichier(s)"));
}

// The columns are page name, status and detail; the detail is the PDF's file name for a success
// and the error text for a failure.
TEST(BatchResults, RowsShowStatusDetailAndColour)
{
    BatchResultsDialog dialog(nullptr,
                              {ok_result("a.html"), cancelled_result("b.html"), failed_result("c.html", "<b>")});
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("batchResultsTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("a.html"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("OK"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("a.html.pdf"));
    EXPECT_EQ(table->item(0, 1)->foreground().color(), QColor(QStringLiteral("#0f766e")));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("Annulé"));
    EXPECT_EQ(table->item(1, 1)->foreground().color(), QColor(QStringLiteral("#b45309")));
    EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("Erreur"));
    // The error text appears as it is: the tag is neither read as markup nor escaped.
    EXPECT_EQ(table->item(2, 2)->text(), QStringLiteral("<b>"));
    EXPECT_EQ(table->item(2, 1)->foreground().color(), QColor(QStringLiteral("#b91c1c")));
    // The status colour stays in the status column; the name in the same failed row has the normal
    // text colour.
    EXPECT_EQ(table->item(2, 0)->foreground().color(), QColor(QStringLiteral("#0f172a")));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Génération en masse"));
}

TEST(BatchResults, DoubleClickOnAnOkRowChoosesItsPdf)
{
    BatchResultsDialog dialog(nullptr, {failed_result("c.html", "x"), ok_result("a.html")});
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("batchResultsTable"));
    // The failed row comes first, so the empty path can be checked before a valid choice fills it.
    emit table->cellDoubleClicked(0, 0);
    EXPECT_TRUE(dialog.pdf_to_open().empty()) << "a failed row opens nothing";
    // Uses the last column, while the signal above used the first: a double click anywhere in the
    // row should count. The path chosen is the full one, although the cell shows just the file
    // name.
    emit table->cellDoubleClicked(1, 2);
    EXPECT_EQ(dialog.pdf_to_open(), fs::path("/out/a.html.pdf"));
    EXPECT_FALSE(dialog.should_open_folder());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The folder flag and the PDF path exclude each other here, so the caller knows which of the two
// to open.
TEST(BatchResults, OpenFolderButtonSetsOnlyTheFolderFlag)
{
    BatchResultsDialog dialog(nullptr, {ok_result("a.html")});
    QPushButton* folder = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Ouvrir le dossier")) {
            folder = b;
        }
    }
    ASSERT_NE(folder, nullptr);
    folder->click();
    EXPECT_TRUE(dialog.should_open_folder());
    EXPECT_TRUE(dialog.pdf_to_open().empty());
}

// One item failed and one was cancelled, so there is no PDF to show: "Fermer" is the one button
// left, and a double click on either kind of row changes nothing.
TEST(BatchResults, WithoutSuccessThereIsNoFolderButtonAndRowsOpenNothing)
{
    BatchResultsDialog dialog(nullptr, {failed_result("c.html", "x"), cancelled_result("d.html")});
    const auto shown = bornelle::testing::describe_dialog(dialog);
    EXPECT_EQ(shown.buttons, QStringList{QStringLiteral("Fermer")});
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("batchResultsTable"));
    emit table->cellDoubleClicked(0, 0);
    emit table->cellDoubleClicked(1, 1);
    EXPECT_TRUE(dialog.pdf_to_open().empty());
    EXPECT_FALSE(dialog.should_open_folder());
}

struct DetailCase {
    const char* rule;
    BatchItemResult result;
    const char* detail;
};

BatchItemResult with_warnings(BatchItemResult r, std::vector<std::string> warnings)
{
    r.warnings = std::move(warnings);
    return r;
}

BatchItemResult failed_without_reason(const char* name)
{
    BatchItemResult r;
    r.html_path = fs::path("/data") / name;
    return r;
}

BatchItemResult cancelled_without_reason(const char* name)
{
    BatchItemResult r = failed_result(name, "");
    r.cancelled = true;
    return r;
}

TEST(BatchResults, DetailNamesThePdfAndItsWarningsOrTheReason)
{
    const DetailCase cases[] = {
        {"ok", ok_result("a.html"), "a.html.pdf"},
        {"ok_loop_count", with_warnings(ok_result("a.html"), {"15 boucles annoncées, 14 lues"}),
         "a.html.pdf · 15 boucles annoncées, 14 lues"},
        {"ok_two_warnings", with_warnings(ok_result("a.html"), {"un", "deux"}), "a.html.pdf · un · deux"},
        {"failed", failed_result("c.html", "Fichier illisible"), "Fichier illisible"},
        {"failed_without_reason", failed_without_reason("c.html"), ""},
        {"failed_empty_reason", failed_result("c.html", ""), ""},
        {"cancelled", cancelled_result("d.html"), "Annulé"},
        {"cancelled_empty_reason", cancelled_without_reason("d.html"), "Annulé"},
    };
    for (const DetailCase& c : cases) {
        EXPECT_EQ(batch_detail(c.result), QString::fromUtf8(c.detail)) << c.rule;
    }

    BatchResultsDialog dialog(nullptr, {with_warnings(ok_result("a.html"), {"15 boucles annoncées, 14 lues"})});
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("batchResultsTable"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("a.html.pdf · 15 boucles annoncées, 14 lues"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("OK"));
}

// The results dialog shown and active, its table holding the focus.
class ShownResults : public ::testing::Test {
protected:
    void show(BatchResultsDialog& dialog)
    {
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        m_table = dialog.findChild<QTableWidget*>(QStringLiteral("batchResultsTable"));
        ASSERT_NE(m_table, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), m_table) << "the dialog opens on its table";
    }

    QTableWidget* m_table = nullptr;
};

TEST_F(ShownResults, ALongReasonWrapsIntoATallerRowAndStaysWhole)
{
    QString reason = QStringLiteral("Lecture impossible :");
    for (int i = 0; i < 30; ++i) {
        reason += QStringLiteral(" /donnees/chantier_%1/rapport.html").arg(i);
    }
    BatchResultsDialog dialog(nullptr, {ok_result("a.html"), failed_result("c.html", reason.toUtf8().constData())});
    show(dialog);
    EXPECT_EQ(m_table->item(1, 2)->text(), reason);
    EXPECT_TRUE(m_table->wordWrap());
    EXPECT_GT(m_table->rowHeight(1), 2 * m_table->rowHeight(0)) << "the reason's lines all get room";
}

TEST_F(ShownResults, TheDialogIsWideEnoughForLongNamesWithoutBlanks)
{
    BatchItemResult r;
    r.html_path = "/data/ajustement_reseau_regional_campagne_nord.html";
    r.pdf_path = "/out/2024-31_COORDONNEES_DEFINITIVES_reseau.pdf";
    BatchResultsDialog dialog(nullptr, {r, ok_result("a.html")});
    show(dialog);
    for (const int column : {0, 2}) {
        const int text = m_table->fontMetrics().horizontalAdvance(m_table->item(0, column)->text());
        EXPECT_GT(m_table->columnWidth(column), text) << "column " << column;
    }
    EXPECT_LE(dialog.width(), dialog.screen()->availableGeometry().width());
}

TEST_F(ShownResults, CtrlCCopiesTheSelectedRowsAsTabSeparatedLines)
{
    BatchResultsDialog dialog(nullptr, {ok_result("a.html"), cancelled_result("b.html"),
                                        with_warnings(ok_result("c.html"), {"4 boucles annoncées, 3 lues"})});
    show(dialog);
    QApplication::clipboard()->clear();
    QTest::keyClick(m_table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a.html\tOK\ta.html.pdf"))
        << "the first row is current";

    m_table->clearSelection();
    m_table->selectRow(2);
    m_table->selectionModel()->select(m_table->model()->index(1, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(m_table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("b.html\tAnnulé\tAnnulé\nc.html\tOK\tc.html.pdf · 4 boucles annoncées, 3 lues"))
        << "rows in table order, whatever the order of selecting";

    // Select all, then copy through the context menu's action.
    QTest::keyClick(m_table, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->clear();
    ASSERT_EQ(m_table->actions().size(), 1);
    EXPECT_EQ(m_table->actions()[0]->text(), QStringLiteral("Copier"));
    m_table->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().split(QLatin1Char('\n')).size(), 3);
    EXPECT_TRUE(dialog.isVisible()) << "copying closes nothing";
}

TEST_F(ShownResults, TabLeavesTheTableForTheButtons)
{
    BatchResultsDialog dialog(nullptr, {ok_result("a.html"), ok_result("b.html")});
    show(dialog);
    QTest::keyClick(m_table, Qt::Key_Tab);
    auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
    ASSERT_NE(button, nullptr) << "Tab stayed in the table";
    EXPECT_NE(qobject_cast<QDialogButtonBox*>(button->parentWidget()), nullptr) << "one of the dialog's buttons";
    QTest::keyClick(button, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), m_table);
    EXPECT_EQ(m_table->currentRow(), 0) << "Tab moved between cells";
}

TEST_F(ShownResults, ReturnOnAnOkRowChoosesItsPdfAndOnAFailedRowClosesWithoutOne)
{
    {
        BatchResultsDialog dialog(nullptr, {failed_result("c.html", "x"), ok_result("a.html")});
        show(dialog);
        QTest::keyClick(m_table, Qt::Key_Down);
        QTest::keyClick(m_table, Qt::Key_Return);
        EXPECT_EQ(dialog.pdf_to_open(), fs::path("/out/a.html.pdf"));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    BatchResultsDialog dialog(nullptr, {failed_result("c.html", "x"), ok_result("a.html")});
    show(dialog);
    QTest::keyClick(m_table, Qt::Key_Return);
    EXPECT_TRUE(dialog.pdf_to_open().empty());
    EXPECT_FALSE(dialog.should_open_folder());
    EXPECT_FALSE(dialog.isVisible()) << "the default button, Fermer, closed it";
}

} // namespace

namespace {

TEST(QtTranslation, QtsOwnButtonsAndFileDialogSpeakFrench)
{
    QTranslator* french = install_qt_translation();
    ASSERT_NE(french, nullptr) << "the build tree holds app/translations/qtbase_fr.qm";
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    const QString cancel = buttons.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&'));
    const QString look_in = QCoreApplication::translate("QFileDialog", "Look in:");
    QCoreApplication::removeTranslator(french);
    delete french;
    EXPECT_EQ(cancel, QStringLiteral("Annuler"));
    EXPECT_NE(look_in, QStringLiteral("Look in:"));
}

TEST(QtTranslation, AMissingFileLeavesEnglishAndSaysSoInTheLog)
{
    bornelle::testing::TempDir resources;
    bornelle::testing::ScopedEnv where("BORNELLE_RESOURCES_DIR", resources.path().string());
    bornelle::testing::LogCapture log("ui");
    EXPECT_EQ(install_qt_translation(), nullptr);
    EXPECT_EQ(log.at(spdlog::level::warn).size(), 1u);
}

} // namespace
