#pragma once

#include "reports/batch/batch.h"

#include <QDialog>
#include <QString>

#include <filesystem>
#include <vector>

class QTableWidget;

namespace bornelle::ui {

// "{ok} réussi(s) · {failed} échec(s)[ · {cancelled} annulé(s)] · {total} fichier(s)".
QString batch_summary(const std::vector<services::BatchItemResult>& results);

// What the "Détail" column says of one result: the PDF's name followed by
// the result's warnings, or the reason it failed.
QString batch_detail(const services::BatchItemResult& result);

// Sums up a batch and lets the user pick one PDF or the output folder.
class BatchResultsDialog : public QDialog {
    Q_OBJECT
public:
    BatchResultsDialog(QWidget* parent, std::vector<services::BatchItemResult> results);

    bool should_open_folder() const { return m_open_folder; }
    // Empty unless a successful row was double-clicked.
    const std::filesystem::path& pdf_to_open() const { return m_pdf_to_open; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_double_click(int row);
    // As wide as the file names and details need, within the screen.
    void fit_width();
    // The selected rows, one line each, their cells separated by tabs.
    void copy_selected_rows() const;

    QTableWidget* m_table = nullptr;
    std::vector<services::BatchItemResult> m_results;
    bool m_open_folder = false;
    std::filesystem::path m_pdf_to_open;
};

} // namespace bornelle::ui
