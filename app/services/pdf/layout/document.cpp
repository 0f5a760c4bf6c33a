/*
 * Collects blocks and page breaks in order, then flows them into a new PDF file in one pass.
 * write() keeps a running y inside the frame, asks each block for its row heights, draws the
 * longest group of rows that fits, and opens a page when none fits or rows remain. The file,
 * writer, painter and position are local to write(), so nothing is carried over between calls.
 */
#include "app/services/pdf/layout/document.h"

#include "app/services/pdf/layout/text.h"
#include "app/services/qt/qt_text.h"
#include "platform/path_text.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <stdexcept>

namespace bornelle::services::layout {

namespace {

// Rounding noise of summed lengths must not push a row that fits exactly
// onto the next page.
constexpr double FIT_SLACK = 1e-6;

} // namespace

Document::Document(PageGeometry geometry) : m_geometry(geometry) {}

void Document::add(BlockPtr block)
{
    m_items.push_back(Item{std::move(block)});
}

void Document::page_break()
{
    // write() recognises a break by the null block, so a null pointer given to add() acts as one
    // too.
    m_items.push_back(Item{nullptr});
}

int Document::write(const std::filesystem::path& output, const std::string& title) const
{
    // NewOnly: an existing file, maybe another writer's PDF, is never truncated.
    QFile file(qt_path(output));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw std::runtime_error("Impossible d'écrire le fichier " + platform::path_text(output) + " : " +
                                 file.errorString().toStdString());
    }
    // Set up only once the open has succeeded, so a refused open never deletes the file already
    // there; a later throw removes the partial one.
    struct RemoveUnlessComplete {
        QFile& file;
        bool complete = false;
        ~RemoveUnlessComplete()
        {
            if (!complete) {
                file.remove();
            }
        }
    } cleanup{file};
    // Beginning to paint opens the first page, so an empty document still counts one.
    int pages = 1;
    {
        // Painter and writer live in this inner scope so that both are gone before the file is
        // closed, measured or removed.
        QPdfWriter writer(&file);
        // 72 dpi makes one device unit one point; the margins are ours.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(m_geometry.width, m_geometry.height), QPageSize::Point),
                                         QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setTitle(qt_text(title));
        writer.setCreator(QStringLiteral("Bornelle"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            throw std::runtime_error("Impossible de commencer le PDF " + platform::path_text(output));
        }
        painter.setRenderHint(QPainter::Antialiasing);
        QPaintDevice& device = writer;

        const double left = m_geometry.frame_left();
        const double frame_w = m_geometry.frame_width();
        const double top = m_geometry.frame_top();
        const double bottom = m_geometry.frame_bottom();
        double y = top;
        auto new_page = [&] {
            if (!writer.newPage()) {
                throw std::runtime_error("Impossible d'ajouter une page au PDF " + platform::path_text(output));
            }
            ++pages;
            y = top;
        };

        for (const Item& item : m_items) {
            if (!item.block) {
                // Unconditional: a break at the top of a page leaves that page blank.
                new_page();
                continue;
            }
            const Block& block = *item.block;
            const double w = block.width(frame_w);
            const double x = left + (frame_w - w) / 2;
            std::size_t next = 0;
            const std::size_t rows = block.row_count();
            while (next < rows) {
                std::size_t end = next;
                double taken = 0;
                while (end < rows) {
                    const double h = block.row_height(end, w, device);
                    // With bottom at 800, y at 700 and rows of 40, two rows reach 780 and the
                    // third waits. The first row at the top of a page is taken even when taller
                    // than the frame; otherwise the loop would open pages forever.
                    if (y + taken + h > bottom + FIT_SLACK && !(end == next && y == top)) {
                        break;
                    }
                    taken += h;
                    ++end;
                }
                if (end == next) {
                    new_page();
                    continue;
                }
                block.draw_rows(painter, QPointF(x, y), w, next, end);
                y += taken;
                next = end;
                if (next < rows) {
                    new_page();
                }
            }
        }
        if (!painter.end()) {
            throw std::runtime_error("Impossible de terminer le PDF " + platform::path_text(output));
        }
    }
    // Closing flushes buffered bytes, so a write error may show only now.
    file.close();
    if (file.size() == 0 || file.error() != QFileDevice::NoError) {
        throw std::runtime_error("Impossible d'écrire le fichier " + platform::path_text(output) + " : " +
                                 file.errorString().toStdString());
    }
    cleanup.complete = true;
    return pages;
}

} // namespace bornelle::services::layout
