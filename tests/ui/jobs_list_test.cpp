/*
 * Tests a JobsList on its own, outside the main window: which paths it takes in, and how the
 * controls in its rows report what the user does. The fixture lays out two small HTML files and an
 * empty folder in a temporary folder, and the tests add paths from there. The adding test reads
 * the list's own data; the row test fills the table with rebuild(), works the controls of one row
 * and looks at the signals before and after the event loop has run.
 */
#include "ui/jobs_list.h"

#include "tests/support/case_names.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QWidget>
#include <QtTest/QTest>

#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;
using bornelle::models::DeterminationType;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
using bornelle::ui::JobsList;

namespace {

using bornelle::testing::PrintTo;

class Jobs : public ::testing::Test {
protected:
    Jobs()
    {
        write_file(m_dir / "a.html", "<html></html>");
        write_file(m_dir / "b.html", "<html></html>");
        // Needed for "x/../a.html": on Linux a path through a missing folder leads nowhere, even
        // when the ".." after it cancels it.
        fs::create_directories(m_dir / "x");
    }

    TempDir m_dir;
    QWidget m_parent;
    JobsList m_list{&m_parent, [] { return DeterminationType::FERMETURE_BOUCLES; }, nullptr};
};

struct AddCase {
    const char* rule;
    const char* second; // added after "a.html", relative to the folder
    bool listed;
    std::optional<std::size_t> index; // of the second, once added
};

class Adding : public Jobs, public ::testing::WithParamInterface<AddCase> {};

TEST_P(Adding, ListsEachExistingFileOnce)
{
    const AddCase& c = GetParam();
    const auto first = m_list.add({m_dir / "a.html"}, DeterminationType::COORDONNEES_DEFINITIVES);
    EXPECT_TRUE(first.any);
    const auto second = m_list.add({m_dir / c.second}, DeterminationType::FERMETURE_BOUCLES);
    EXPECT_EQ(second.any, c.listed);
    // A duplicate and a missing file count alike: one skipped, nothing added, so the size stays at
    // 1.
    EXPECT_EQ(second.skipped, c.listed ? 0u : 1u);
    ASSERT_EQ(m_list.size(), c.listed ? 2u : 1u);
    // The second call passes another type on purpose: when it names the same file again, the job
    // already listed must not take over that type.
    EXPECT_EQ(m_list.front().determination, DeterminationType::COORDONNEES_DEFINITIVES) << "the first keeps its type";
    EXPECT_EQ(m_list.index_of(m_dir / c.second), c.index) << "found whatever its spelling";
}

INSTANTIATE_TEST_SUITE_P(Table, Adding,
                         ::testing::Values(AddCase{"another_file", "b.html", true, 1},
                                           AddCase{"the_same_path", "a.html", false, 0},
                                           AddCase{"the_same_file_spelt_otherwise", "x/../a.html", false, 0},
                                           AddCase{"a_missing_file", "gone.html", false, std::nullopt}),
                         bornelle::testing::RuleName());

TEST_F(Jobs, RowControlsTellTheirRowOnlyOnceBackInTheEventLoop)
{
    m_list.add({m_dir / "a.html", m_dir / "b.html"}, DeterminationType::FERMETURE_BOUCLES);
    m_list.rebuild();
    ASSERT_EQ(m_list.table()->rowCount(), 2);
    EXPECT_EQ(m_list.table()->item(1, 0)->text(), QStringLiteral("b.html"));
    // Both spies listen before the controls are worked, so a signal sent straight from the click
    // would be caught and fail the isEmpty() checks below.
    QSignalSpy removed(&m_list, &JobsList::remove_asked);
    QSignalSpy chosen(&m_list, &JobsList::determination_chosen);

    auto* remove = qobject_cast<QPushButton*>(m_list.table()->cellWidget(1, 2));
    auto* combo = qobject_cast<QComboBox*>(m_list.table()->cellWidget(1, 1));
    ASSERT_NE(remove, nullptr);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Fermeture des boucles"));
    remove->click();
    combo->setCurrentIndex(combo->findText(QStringLiteral("Coordonnées définitives")));
    EXPECT_TRUE(removed.isEmpty()) << "queued: the sender may be among the cells rebuilt";
    EXPECT_TRUE(chosen.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][0].toInt(), 1);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 1);
    EXPECT_EQ(chosen[0][1].value<DeterminationType>(), DeterminationType::COORDONNEES_DEFINITIVES);
    EXPECT_EQ(m_list.size(), 2u) << "what a row asks is the window's to do";
}

} // namespace
