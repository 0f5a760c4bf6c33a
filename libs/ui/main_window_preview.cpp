/*
 * Fills the preview table from the parsed report, with one column layout for loop closures and
 * another for coordinates. set_table_headers sets up the five or eight columns, and _fill_table
 * calls it before writing cells, so the two must agree on the column order. Before a report is
 * there, _configure_table_headers picks the layout from the determination selected in the window.
 * clear_report drops the report and the rows but keeps the headers.
 */
#include "ui/main_window.h"

#include "base/numbers/number_format.h"
#include "base/qt/qt_text.h"
#include "ui/window_shared.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <memory>
#include <variant>

// The preview table of card "Aperçu des données".
namespace bornelle::ui {

namespace {

using models::DeterminationType;
using services::qt_text;
using window::TABLE_EMPTY_TEXT;

constexpr auto CELL_COLOUR = "#0f172a";

// One look for every preview cell, built once: a 15,000-row report has
// 120,000 cells.
struct CellLook {
    QBrush colour{QColor(QString::fromLatin1(CELL_COLOUR))};
    QFont font{QStringLiteral("Segoe UI"), 10};
};

// The caller must hand the result to the table, which then owns it. Qt shares the data of brushes
// and fonts between copies, so setting the same look on each cell costs little.
QTableWidgetItem* preview_cell(const QString& text, bool centred, const CellLook& look)
{
    auto item = std::make_unique<QTableWidgetItem>(text);
    item->setForeground(look.colour);
    item->setFont(look.font);
    if (centred) {
        item->setTextAlignment(Qt::AlignCenter);
    }
    return item.release(); // the table takes it
}

} // namespace

void MainWindow::clear_report()
{
    // The output card is not refreshed here, though _refresh_output_ui tests _report to decide on
    // its buttons.
    _report.reset();
    table->setRowCount(0);
    table_info->setText(TABLE_EMPTY_TEXT);
}

void MainWindow::_configure_table_headers()
{
    // Follows the selection in the window, whereas _fill_table goes by the kind of the report it
    // is given.
    set_table_headers(_current_determination() == DeterminationType::FERMETURE_BOUCLES);
}

void MainWindow::set_table_headers(bool loops)
{
    QStringList headers;
    if (loops) {
        headers = {QStringLiteral("Boucle"), QStringLiteral("fxy (m)"), QStringLiteral("fz (m)"),
                   QStringLiteral("Précision PPM"), QStringLiteral("Distances cumulées (m)")};
    } else {
        headers = {QStringLiteral("Point Ancien"), QStringLiteral("Point Nouveau"), QStringLiteral("X (m)"),
                   QStringLiteral("Y (m)"),        QStringLiteral("σ X"),           QStringLiteral("σ Y"),
                   QStringLiteral("Z (m)"),        QStringLiteral("DZ (m)")};
    }
    // Drops the cells and the header texts but keeps the row count, which _fill_table sets
    // afterwards.
    table->clear();
    table->setColumnCount(static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    // The first column takes the width that the others, fitted to their contents, leave over.
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < table->columnCount(); ++c) {
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
}

void MainWindow::_fill_table(const models::ParsedReport& report)
{
    auto fr = [](double v) { return qt_text(services::format_fr(v, 2)); };
    // The report's own kind decides, so the headers always fit the cells.
    set_table_headers(std::holds_alternative<models::FermetureBouclesReport>(report));
    const CellLook look;
    // Holds back repainting while the cells go in; it must be turned on again at the end, or the
    // table would stay frozen on screen.
    table->setUpdatesEnabled(false);
    // Columns fitted once at the end, not after every cell.
    QHeaderView* header = table->horizontalHeader();
    // set_table_headers has just set these columns to fit their contents, which would measure them
    // again as cells arrive. Column 0 keeps its stretch, since its width depends on the space left
    // and not on its text.
    for (int c = 1; c < table->columnCount(); ++c) {
        header->setSectionResizeMode(c, QHeaderView::Interactive);
    }
    if (const auto* loops = std::get_if<models::FermetureBouclesReport>(&report)) {
        // The rows must exist before setItem is called, as it does not add any.
        table->setRowCount(static_cast<int>(loops->rows.size()));
        int row = 0;
        for (const models::LoopClosureRow& r : loops->rows) {
            table->setItem(row, 0, preview_cell(qt_text(r.boucle), false, look));
            table->setItem(row, 1, preview_cell(fr(r.fxy), true, look));
            table->setItem(row, 2, preview_cell(fr(r.fz), true, look));
            table->setItem(row, 3, preview_cell(fr(r.ppm), true, look));
            table->setItem(row, 4, preview_cell(fr(r.distances), true, look));
            ++row;
        }
        QString info = QStringLiteral("%1 lignes · aperçu identique au PDF (arrondi bancaire)").arg(loops->rows.size());
        // A mismatch in the loop count is only added to the info line; the rows are shown all the
        // same.
        if (const std::optional<std::string> mismatch = models::loop_count_warning(*loops)) {
            info += QStringLiteral(" · ") + qt_text(*mismatch);
        }
        table_info->setText(info);
    } else if (const auto* coords = std::get_if<models::CoordonneesReport>(&report)) {
        table->setRowCount(static_cast<int>(coords->rows.size()));
        int row = 0;
        std::size_t fixed = 0;
        for (const models::CoordonneesRow& r : coords->rows) {
            table->setItem(row, 0, preview_cell(qt_text(r.point_ancien), false, look));
            table->setItem(row, 1, preview_cell(qt_text(r.point_nouveau), false, look));
            table->setItem(row, 2, preview_cell(fr(r.x), true, look));
            table->setItem(row, 3, preview_cell(fr(r.y), true, look));
            // These two are already text in the report and are shown as they stand, without the
            // two-decimal formatting of the numbers around them.
            table->setItem(row, 4, preview_cell(qt_text(r.dx), true, look));
            table->setItem(row, 5, preview_cell(qt_text(r.dy), true, look));
            table->setItem(row, 6, preview_cell(fr(r.z), true, look));
            table->setItem(row, 7, preview_cell(fr(r.dz), true, look));
            if (r.is_fixed()) {
                ++fixed;
            }
            ++row;
        }
        // The rows that are not fixed count as having an error: 10 rows with 3 fixed give "10
        // points · 3 fixes · 7 avec erreur". The determination is filled in last, so a percent
        // sign and digit inside it cannot be taken for a place marker.
        table_info->setText(QStringLiteral("%1 points · %2 fixes · %3 avec erreur · %4")
                                .arg(coords->rows.size())
                                .arg(fixed)
                                .arg(coords->rows.size() - fixed)
                                .arg(qt_text(coords->determination)));
    }
    // One measurement for the finished table, made before painting resumes.
    for (int c = 1; c < table->columnCount(); ++c) {
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    table->setUpdatesEnabled(true);
}

} // namespace bornelle::ui
