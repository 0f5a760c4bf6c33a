#pragma once

#include "app/services/batch/batch.h"

#include <QDialog>
#include <QString>

#include <filesystem>
#include <vector>

class QLabel;
class QTableWidget;

namespace bornelle::ui {

// "{ok} réussi(s) · {failed} échec(s)[ · {cancelled} annulé(s)] · {total} fichier(s)".
QString batch_summary(const std::vector<services::BatchItemResult>& results);

// Sums up a batch and lets the user pick one PDF or the output folder.
class BatchResultsDialog : public QDialog {
    Q_OBJECT
public:
    BatchResultsDialog(QWidget* parent, std::vector<services::BatchItemResult> results);

    bool should_open_folder() const { return m_open_folder; }
    // Empty unless a successful row was double-clicked.
    const std::filesystem::path& pdf_to_open() const { return m_pdf_to_open; }

private:
    void on_double_click(int row);

    std::vector<services::BatchItemResult> m_results;
    bool m_open_folder = false;
    std::filesystem::path m_pdf_to_open;
};

} // namespace bornelle::ui
