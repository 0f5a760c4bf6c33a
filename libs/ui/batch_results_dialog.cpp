#include "ui/batch_results_dialog.h"

#include "base/qt/qt_text.h"
#include "ui/dialogs.h"
#include "ui/tab_leaving_table.h"

#include <QAction>
#include <QBrush>
#include <QClipboard>
#include <QColor>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

namespace bornelle::ui {

namespace {

using services::BatchItemResult;
using services::qt_path;

constexpr auto CELL_COLOUR = "#0f172a";
constexpr int MAX_WIDTH = 1100;
constexpr int CELL_PADDING = 16; // the item's margins and focus frame

QTableWidgetItem* cell(const QString& text, const char* colour)
{
    auto item = std::make_unique<QTableWidgetItem>(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setForeground(QBrush(QColor(QString::fromLatin1(colour))));
    return item.release(); // the table takes it
}

// What a column needs for its heading and its longest cell on one line.
int column_width(const QTableWidget& table, int column)
{
    int width = table.horizontalHeader()->sectionSizeHint(column);
    for (int row = 0; row < table.rowCount(); ++row) {
        if (const QTableWidgetItem* item = table.item(row, column)) {
            width = std::max(width, table.fontMetrics().horizontalAdvance(item->text()) + CELL_PADDING);
        }
    }
    return width;
}

} // namespace

QString batch_summary(const std::vector<BatchItemResult>& results)
{
    const auto ok = std::count_if(results.begin(), results.end(), [](const auto& r) { return r.ok(); });
    const auto cancelled = std::count_if(results.begin(), results.end(), [](const auto& r) { return r.cancelled; });
    const auto total = static_cast<qsizetype>(results.size());
    QString text = QStringLiteral("%1 réussi(s) · %2 échec(s)").arg(ok).arg(total - ok);
    if (cancelled > 0) {
        text += QStringLiteral(" · %1 annulé(s)").arg(cancelled);
    }
    text += QStringLiteral(" · %1 fichier(s)").arg(total);
    return text;
}

QString batch_detail(const BatchItemResult& r)
{
    if (r.ok()) {
        QStringList parts{qt_path(r.pdf_path->filename())};
        for (const std::string& warning : r.warnings) {
            parts << services::qt_text(warning);
        }
        return parts.join(QStringLiteral(" · "));
    }
    if (r.cancelled) {
        return r.error && !r.error->empty() ? services::qt_text(*r.error) : QStringLiteral("Annulé");
    }
    return r.error ? services::qt_text(*r.error) : QString();
}

BatchResultsDialog::BatchResultsDialog(QWidget* parent, std::vector<BatchItemResult> results)
    : QDialog(parent), m_results(std::move(results))
{
    setObjectName(QStringLiteral("appDialog"));
    setWindowTitle(QStringLiteral("Génération en masse"));
    setModal(true);
    setMinimumSize(640, 420);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(12);

    auto* summary = new QLabel(batch_summary(m_results), this);
    summary->setObjectName(QStringLiteral("dialogHeaderInfo"));
    summary->setTextFormat(Qt::PlainText);
    layout->addWidget(summary);

    // Tab leaves the table for the buttons instead of walking its cells.
    auto* table = new TabLeavingTable(static_cast<int>(m_results.size()), 3, this);
    m_table = table;
    table->setObjectName(QStringLiteral("batchResultsTable"));
    table->setAccessibleName(QStringLiteral("Résultats de la génération en masse"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Fichier HTML"), QStringLiteral("Statut"), QStringLiteral("Détail")});
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    // A long reason (a path, a parser's message) wraps and its row grows,
    // so the whole text can be read in place.
    table->setWordWrap(true);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    for (int row = 0; row < table->rowCount(); ++row) {
        const BatchItemResult& r = m_results[static_cast<std::size_t>(row)];
        QString status;
        const char* colour = nullptr;
        if (r.ok()) {
            status = QStringLiteral("OK");
            colour = "#0f766e";
        } else if (r.cancelled) {
            status = QStringLiteral("Annulé");
            colour = "#b45309";
        } else {
            status = QStringLiteral("Erreur");
            colour = "#b91c1c";
        }
        QTableWidgetItem* name = cell(qt_path(r.html_path.filename()), CELL_COLOUR);
        name->setToolTip(qt_path(r.html_path));
        table->setItem(row, 0, name);
        table->setItem(row, 1, cell(status, colour));
        const QString detail = batch_detail(r);
        QTableWidgetItem* detail_item = cell(detail, CELL_COLOUR);
        detail_item->setToolTip(detail);
        table->setItem(row, 2, detail_item);
    }
    if (table->rowCount() > 0) {
        table->setCurrentCell(0, 0); // a keyboard user starts on the first row
    }
    auto* copy = new QAction(QStringLiteral("Copier"), table);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] { copy_selected_rows(); });
    table->addAction(copy);
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
    table->installEventFilter(this);
    connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { on_double_click(row); });
    layout->addWidget(table, 1);

    auto* hint = new QLabel(QStringLiteral("Double-clic sur une ligne OK pour ouvrir le PDF."), this);
    hint->setObjectName(QStringLiteral("hintLabel"));
    layout->addWidget(hint);

    auto* buttons = new QDialogButtonBox(this);
    if (std::any_of(m_results.begin(), m_results.end(), [](const auto& r) { return r.ok(); })) {
        QPushButton* folder = buttons->addButton(QStringLiteral("Ouvrir le dossier"), QDialogButtonBox::ActionRole);
        folder->setObjectName(QStringLiteral("btnSuccess"));
        repolish(folder); // the button box has polished it already
        connect(folder, &QPushButton::clicked, this, [this] {
            m_open_folder = true;
            accept();
        });
    }
    QPushButton* close = buttons->addButton(QStringLiteral("Fermer"), QDialogButtonBox::AcceptRole);
    close->setObjectName(QStringLiteral("btnGhost"));
    repolish(close);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    table->setFocus(Qt::OtherFocusReason);
    fit_width();
}

void BatchResultsDialog::fit_width()
{
    // The two stretching columns share what is left beside "Statut", so the
    // wider of the two sets the width. A reason longer than the room wraps.
    ensurePolished();
    const int columns = column_width(*m_table, 1) + 2 * std::max(column_width(*m_table, 0), column_width(*m_table, 2));
    const QMargins margins = layout()->contentsMargins();
    int width = columns + 2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width() +
                margins.left() + margins.right() + 4;
    int cap = MAX_WIDTH;
    if (const QScreen* where = screen()) {
        cap = std::min(cap, where->availableGeometry().width() - 40);
    }
    width = std::max(std::min(width, cap), minimumWidth());
    resize(width, std::max(sizeHint().height(), minimumHeight()));
}

bool BatchResultsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return on a row does what a double click does; on a row that has
        // no PDF it goes on to the dialog's default button.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_table->currentRow() >= 0) {
            on_double_click(m_table->currentRow());
            if (!m_pdf_to_open.empty()) {
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void BatchResultsDialog::copy_selected_rows() const
{
    std::set<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedIndexes()) {
        rows.insert(index.row());
    }
    if (rows.empty() && m_table->currentRow() >= 0) {
        rows.insert(m_table->currentRow());
    }
    QStringList lines;
    for (const int row : rows) {
        QStringList cells;
        for (int column = 0; column < m_table->columnCount(); ++column) {
            const QTableWidgetItem* item = m_table->item(row, column);
            cells << (item ? item->text() : QString());
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    if (!lines.isEmpty()) {
        QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    }
}

void BatchResultsDialog::on_double_click(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_results.size()) {
        return;
    }
    const BatchItemResult& r = m_results[static_cast<std::size_t>(row)];
    if (!r.ok() || !r.pdf_path) {
        return;
    }
    m_pdf_to_open = *r.pdf_path;
    accept();
}

} // namespace bornelle::ui
