// How the window fits the screen it is on and keeps its controls in view.
#include "ui/main_window.h"
#include "ui/window_fit.h"

#include "tests/support/case_names.h"
#include "tests/support/dialog_script.h"
#include "tests/support/recording_desktop.h"
#include "tests/ui/ui_test_support.h"
#include "tests/ui/window_widgets.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>

#include <filesystem>

namespace fs = std::filesystem;
using namespace bornelle::ui;
using bornelle::models::DeterminationType;
using bornelle::testing::fixture;
using bornelle::testing::shown_whole;
using bornelle::testing::wait_until;
using bornelle::testing::WindowWidgets;

namespace {

// The expected sizes use the same logical pixels as the available area, so display scaling is
// already divided out when a row is written.
struct FitCase {
    const char* rule;
    QSize available; // logical pixels, without the task bar
    QSize initial;
    QSize minimum;
};

class Fit : public ::testing::TestWithParam<FitCase> {};

// The equalities pin the exact result. The two upper bounds also check the table itself: a row
// whose expected start is larger than its screen fails even if fit_window agrees with it.
TEST_P(Fit, StartsAndShrinksWithinTheScreen)
{
    const FitCase& c = GetParam();
    const WindowSizes sizes = fit_window(c.available);
    EXPECT_EQ(sizes.initial, c.initial);
    EXPECT_EQ(sizes.minimum, c.minimum);
    EXPECT_LE(sizes.initial.width(), c.available.width());
    EXPECT_LE(sizes.initial.height(), c.available.height());
}

// The rows agree with a start of min(1200, width - 16) by min(920, height - 40) and a minimum of
// min(980, width - 16) by min(700, height - 40). For 1366 x 728 the usable height is 688, so both
// heights drop to 688 while the widths stay at 1200 and 980.
INSTANTIATE_TEST_SUITE_P(
    Table, Fit,
    ::testing::Values(FitCase{"large_screen_keeps_both_sizes", {1920, 1160}, {1200, 920}, {980, 700}},
                      FitCase{"screen_1400x1100_keeps_both_sizes", {1400, 1060}, {1200, 920}, {980, 700}},
                      FitCase{"screen_1366x768_shortens_both", {1366, 728}, {1200, 688}, {980, 688}},
                      // 1920 x 1080 at 150 %: 1280 x 720 in the window's pixels.
                      FitCase{"scale_1_5_on_1920x1080", {1280, 680}, {1200, 640}, {980, 640}},
                      // 1920 x 1080 at 200 %: 960 x 540, narrower than 980 too.
                      FitCase{"scale_2_on_1920x1080", {960, 500}, {944, 460}, {944, 460}},
                      FitCase{"tiny_screen_still_fits", {300, 200}, {284, 160}, {284, 160}}),
    bornelle::testing::RuleName());

class Layout : public bornelle::testing::WindowTest {
protected:
    // Fixture members exist before a test body builds its MainWindow and are destroyed after that
    // local window is gone.
    bornelle::testing::DialogScript m_dialogs;
    bornelle::testing::RecordingDesktop m_desktop;
};

TEST_F(Layout, TheProgressPanelShowsWholeDuringABatchWhereverThePageIsScrolled)
{
    MainWindow w;
    const WindowWidgets ui(w);
    w.show();
    ASSERT_EQ(w.size(), QSize(1200, 920));
    w._add_jobs(copies("coordonnees.html", 30), DeterminationType::COORDONNEES_DEFINITIVES);
    ui.btn_batch->click();
    ASSERT_TRUE(w.busy());
    // Lets pending show and layout events run, so that the geometry measured below is current.
    QCoreApplication::processEvents();
    for (int position : {ui.scroll->verticalScrollBar()->minimum(), ui.scroll->verticalScrollBar()->maximum()}) {
        ui.scroll->verticalScrollBar()->setValue(position);
        EXPECT_TRUE(shown_whole(ui.progress)) << position;
        EXPECT_TRUE(shown_whole(ui.btn_cancel)) << position;
    }
    // Cuts the batch short, then waits for it, so that the window does not go out of scope with
    // work still running.
    w._on_cancel_job();
    EXPECT_TRUE(wait_idle(w));
}

TEST_F(Layout, RowButtonsAndViderKeepTheirSizesUnderTheStylesheet)
{
    MainWindow w;
    const WindowWidgets ui(w);
    // Without a stylesheet the sizes below would say nothing about the effect of its padding and
    // borders.
    ASSERT_FALSE(w.styleSheet().isEmpty());
    w.show();
    w._add_jobs(copies("coordonnees.html", 2), DeterminationType::COORDONNEES_DEFINITIVES);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.btn_clear_multi->size(), QSize(80, 28));
    // The cast gives null unless the button itself is the cell's widget, so wrapping it in a
    // container breaks this lookup.
    auto* remove = qobject_cast<QPushButton*>(ui.jobs_table->cellWidget(0, 2));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->size(), QSize(36, 28));
    // A button can be held at a size too small for its content, so the size check alone would not
    // notice a clipped glyph.
    EXPECT_LE(remove->minimumSizeHint().width(), 36) << "its glyph and borders fit";
    EXPECT_LE(remove->width(), ui.jobs_table->columnWidth(2));
}

struct ScreenCase {
    const char* rule;
    QSize available;
    bool smallest; // the window at its minimum size, else at its starting size
};

// Layout is already a googletest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class OnAScreen : public Layout, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(OnAScreen, GenerateTheStatusLineAndFiveRowsOfThePreviewShowAfterAnImport)
{
    const ScreenCase& c = GetParam();
    const WindowSizes sizes = fit_window(c.available);
    MainWindow w;
    const WindowWidgets ui(w);
    // The minimum is set first because resize() is bounded by the minimum in force: asking for 980
    // x 640 under a 980 x 700 minimum would give a height of 700.
    w.setMinimumSize(sizes.minimum);
    w.resize(c.smallest ? sizes.minimum : sizes.initial);
    w.show();
    const fs::path report = m_dir / "fermeture_parcelle_ouest.html";
    fs::copy_file(bornelle::testing::sample("fermeture_parcelle_ouest.html"), report);
    w._on_html_paths_dropped({report});
    ASSERT_TRUE(wait_idle(w));
    ASSERT_GE(ui.table->rowCount(), 5);
    // Measures afresh on every call, because the layout may still be settling after the import.
    // The first cell's rectangle is stretched to five row heights and the full viewport width,
    // which assumes rows of equal height: at 30 pixels a row, it is 150 high.
    auto five_rows_shown = [&] {
        const int row_height = ui.table->rowHeight(0);
        QRect rows = ui.table->visualRect(ui.table->model()->index(0, 0));
        rows.setHeight(5 * row_height);
        rows.setLeft(0);
        rows.setWidth(ui.table->viewport()->width());
        // The five rows, in the page's viewport coordinates, inside it.
        const QRect in_page(ui.table->viewport()->mapTo(ui.scroll->viewport(), rows.topLeft()), rows.size());
        // Both tests are needed: the table may lie inside the page yet show fewer than five rows,
        // or be tall enough but partly scrolled out of the page.
        return ui.scroll->viewport()->rect().contains(in_page) && ui.table->viewport()->rect().contains(rows);
    };
    EXPECT_TRUE(wait_until(five_rows_shown)) << "the preview shows five rows without scrolling the page";
    EXPECT_TRUE(shown_whole(ui.status_label));
    EXPECT_TRUE(shown_whole(ui.btn_generate));
    EXPECT_EQ(ui.scroll->horizontalScrollBar()->maximum(), 0) << "nothing cut off on the right";
}

// The 1400 x 1100 screen runs at its start size alone; its 980 x 700 minimum is roomier than the
// 980 x 688 and 980 x 640 windows covered above it.
INSTANTIATE_TEST_SUITE_P(Table, OnAScreen,
                         ::testing::Values(ScreenCase{"screen_1366x768_start", {1366, 728}, false},
                                           ScreenCase{"screen_1366x768_smallest", {1366, 728}, true},
                                           ScreenCase{"scale_1_5_start", {1280, 680}, false},
                                           ScreenCase{"scale_1_5_smallest", {1280, 680}, true},
                                           ScreenCase{"screen_1400x1100_start", {1400, 1060}, false}),
                         bornelle::testing::RuleName());

} // namespace
