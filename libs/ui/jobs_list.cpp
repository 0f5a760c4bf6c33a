#include "ui/jobs_list.h"

#include "base/qt/qt_text.h"
#include "platform/file_identity.h"
#include "platform/path_text.h"
#include "ui/accessible_names.h"
#include "ui/tab_leaving_table.h"
#include "ui/window_shared.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>

namespace bornelle::ui {

namespace {

namespace fs = std::filesystem;
using models::DeterminationType;
using window::determination_at;
using window::file_name;

// Rows given their widgets before the table knows its own height.
constexpr int JOB_ROWS_AHEAD = 12;

// What makes two listed paths the same file: the volume and file identity
// the system gives, or the absolute path when it gives none.
std::string file_key(const fs::path& path)
{
    if (const auto id = platform::file_identity(path)) {
        return "id:" + std::to_string(id->volume) + ":" + std::to_string(id->index);
    }
    std::error_code ec;
    return "path:" + platform::path_text(fs::absolute(path, ec).lexically_normal());
}

} // namespace

JobsList::JobsList(QWidget* table_parent, std::function<DeterminationType()> fallback, QObject* parent)
    : QObject(parent), m_fallback(std::move(fallback))
{
    setObjectName(QStringLiteral("jobsList"));
    jobs_table = new TabLeavingTable(0, 3, table_parent);
    jobs_table->setObjectName(QStringLiteral("jobsTable"));
    jobs_table->setAccessibleName(QStringLiteral("Fichiers de la génération en masse"));
    jobs_table->setHorizontalHeaderLabels({QStringLiteral("Fichier HTML"), QStringLiteral("Détermination"), {}});
    jobs_table->verticalHeader()->setVisible(false);
    jobs_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    jobs_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    jobs_table->setShowGrid(false);
    jobs_table->setAlternatingRowColors(true);
    jobs_table->setMinimumHeight(120);
    jobs_table->setMaximumHeight(240);
    jobs_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    jobs_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    jobs_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    jobs_table->setColumnWidth(2, 44);
}

JobsList::Added JobsList::add(const std::vector<fs::path>& paths, DeterminationType determination)
{
    // One key per listed file, computed once: a drop of a thousand files
    // must not compare every pair.
    std::set<std::string> listed;
    for (const services::BatchJobItem& job : m_jobs) {
        listed.insert(file_key(job.html_path));
    }
    Added added;
    for (const fs::path& path : paths) {
        std::error_code ec;
        if (!fs::exists(path, ec) || !listed.insert(file_key(path)).second) {
            ++added.skipped;
            continue;
        }
        m_jobs.emplace_back(path, determination);
        added.any = true;
    }
    return added;
}

void JobsList::append(const fs::path& path, DeterminationType determination)
{
    m_jobs.emplace_back(path, determination);
}

void JobsList::set(std::size_t index, services::BatchJobItem job)
{
    m_jobs.at(index) = std::move(job);
}

void JobsList::set_determination(std::size_t index, DeterminationType determination)
{
    services::BatchJobItem& job = m_jobs.at(index);
    job = services::BatchJobItem(job.html_path, determination);
}

void JobsList::remove_at(std::size_t index)
{
    m_jobs.erase(m_jobs.begin() + static_cast<std::ptrdiff_t>(index));
}

void JobsList::clear()
{
    m_jobs.clear();
}

std::optional<std::size_t> JobsList::index_of(const fs::path& path) const
{
    const std::string key = file_key(path);
    for (std::size_t i = 0; i < m_jobs.size(); ++i) {
        if (file_key(m_jobs[i].html_path) == key) {
            return i;
        }
    }
    return std::nullopt;
}

void JobsList::rebuild()
{
    jobs_table->setRowCount(0);
    jobs_table->setRowCount(static_cast<int>(m_jobs.size()));
    for (int row = 0; row < jobs_table->rowCount(); ++row) {
        const services::BatchJobItem& job = m_jobs[static_cast<std::size_t>(row)];
        auto* name = new QTableWidgetItem(file_name(job.html_path));
        name->setToolTip(services::qt_path(job.html_path));
        jobs_table->setItem(row, 0, name);
    }
    ensure_row_widgets();
}

void JobsList::ensure_row_widgets()
{
    // The combos and buttons are made for the rows in view only: a list of a
    // thousand files would otherwise build two thousand styled widgets.
    const int rows = jobs_table->rowCount();
    if (rows == 0) {
        return;
    }
    int first = jobs_table->rowAt(0);
    int last = jobs_table->rowAt(jobs_table->viewport()->height() - 1);
    first = std::max(first, 0);
    if (last < 0) {
        last = std::min(rows - 1, first + JOB_ROWS_AHEAD);
    }
    last = std::min(rows - 1, last + 2);
    for (int row = first; row <= last; ++row) {
        if (jobs_table->cellWidget(row, 1) != nullptr) {
            continue;
        }
        const services::BatchJobItem& job = m_jobs[static_cast<std::size_t>(row)];
        auto* combo = new QComboBox();
        combo->setFixedHeight(28);
        window::fill_determinations(combo);
        window::select_quietly(combo, job.determination.value_or(m_fallback()));
        // Queued: the table is rebuilt only after the signal that asked for
        // it has been handled, since its sender is among the old cells.
        connect(
            combo, &QComboBox::currentIndexChanged, this,
            [this, row, combo](int index) {
                if (auto d = determination_at(combo, index)) {
                    emit determination_chosen(row, *d);
                }
            },
            Qt::QueuedConnection);
        jobs_table->setCellWidget(row, 1, combo);

        auto* remove = new QPushButton(QStringLiteral("✕"));
        remove->setObjectName(QStringLiteral("btnGhost"));
        remove->setFixedSize(36, 28);
        remove->setToolTip(QStringLiteral("Retirer ce fichier"));
        connect(
            remove, &QPushButton::clicked, this, [this, row] { emit remove_asked(row); }, Qt::QueuedConnection);
        jobs_table->setCellWidget(row, 2, remove);
        const QString combo_name = QStringLiteral("Détermination de %1").arg(file_name(job.html_path));
        const QString remove_name = QStringLiteral("Retirer %1").arg(file_name(job.html_path));
        name_control(combo, combo_name);
        name_control(remove, remove_name);
        // A table's cells hide the widgets in them from screen readers;
        // the cells carry their names.
        for (const auto& [column, text] : {std::pair{1, combo_name}, std::pair{2, remove_name}}) {
            auto item = std::make_unique<QTableWidgetItem>();
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            item->setData(Qt::AccessibleTextRole, text);
            jobs_table->setItem(row, column, item.release());
        }
        // Row after row, right after the table: a widget put in a cell
        // would otherwise join the end of the window's Tab order.
        QWidget* before = jobs_table;
        for (int r = row - 1; r >= 0; --r) {
            if (QWidget* previous = jobs_table->cellWidget(r, 2)) {
                before = previous;
                break;
            }
        }
        QWidget::setTabOrder(before, combo);
        QWidget::setTabOrder(combo, remove);
    }
}

} // namespace bornelle::ui
