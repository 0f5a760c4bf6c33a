#pragma once

#include "base/models/determination.h"
#include "reports/batch/batch.h"

#include <QObject>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QTableWidget;
class QWidget;

namespace bornelle::ui {

// The files of the batch, in the order of adding, and the table that lists
// them: one row per file with its determination combo and its remove button.
// What a change means for the rest of the window is the window's: the list
// only tells which row asked for what.
class JobsList : public QObject {
    Q_OBJECT
public:
    // The table is made in `table_parent`; `fallback` gives the determination
    // shown for a job that has none.
    JobsList(QWidget* table_parent, std::function<models::DeterminationType()> fallback, QObject* parent);

    QTableWidget* table() const { return jobs_table; }
    const std::vector<services::BatchJobItem>& jobs() const { return m_jobs; }
    std::size_t size() const { return m_jobs.size(); }
    bool empty() const { return m_jobs.empty(); }
    const services::BatchJobItem& front() const { return m_jobs.front(); }

    struct Added {
        bool any = false;
        std::size_t skipped = 0; // missing, or already listed
    };
    // Appends the files that exist and are not listed yet, under `determination`.
    Added add(const std::vector<std::filesystem::path>& paths, models::DeterminationType determination);
    void append(const std::filesystem::path& path, models::DeterminationType determination);
    void set(std::size_t index, services::BatchJobItem job);
    void set_determination(std::size_t index, models::DeterminationType determination);
    void remove_at(std::size_t index);
    void clear();
    // The listed job that is the same file as `path`, whatever its spelling.
    std::optional<std::size_t> index_of(const std::filesystem::path& path) const;

    // Rows made anew from the jobs; their widgets follow for the rows in view.
    void rebuild();
    void ensure_row_widgets();

signals:
    void remove_asked(int row);
    void determination_chosen(int row, models::DeterminationType determination);

private:
    std::vector<services::BatchJobItem> m_jobs;
    std::function<models::DeterminationType()> m_fallback;
    QTableWidget* jobs_table = nullptr;
};

} // namespace bornelle::ui
