/*
 * Stacks blocks into pages and writes the resulting PDF to a new file. write lets paginate draw
 * into a fresh PdfWriter and takes the finished bytes in memory before it creates the output, so a
 * layout that throws leaves no file behind.
 */
#include "reports/pdf/layout/document.h"

#include "base/core/failure_text.h"
#include "platform/new_file.h"
#include "platform/path_text.h"
#include "reports/pdf/layout/pdf_write_error.h"
#include "reports/pdf/layout/pdf_writer.h"
#include "reports/pdf/layout/text.h"

#include <cstdio>

namespace bornelle::services::layout {

namespace {

// Rounding noise of summed lengths must not push a row that fits exactly
// onto the next page.
constexpr double FIT_SLACK = 1e-6;

} // namespace

Document::Document(PageGeometry geometry) : m_geometry(geometry), m_deflate_level(DEFLATE_LEVEL) {}

void Document::add(BlockPtr block)
{
    m_items.push_back(Item{std::move(block)});
}

void Document::page_break()
{
    m_items.push_back(Item{nullptr});
}

int Document::write(const std::filesystem::path& output, const std::string& title,
                    const std::filesystem::path& shown_as) const
{
    PdfWriter writer(m_geometry.width, m_geometry.height, m_deflate_level);
    paginate(writer);
    const std::string bytes = writer.finish(title);
    const std::filesystem::path& name = shown_as.empty() ? output : shown_as;
    auto failure = [&](const std::error_code& code) {
        return PdfWriteError(
            "Impossible d'écrire le fichier " + platform::path_text(name) + " : " + system_reason_text(code), code);
    };
    // Created new: an existing file, maybe another writer's PDF, is never truncated.
    std::error_code error;
    platform::FilePtr file = platform::create_new_file(output, error);
    if (!file) {
        throw failure(error);
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // The reason is read before fclose can overwrite it. Closing flushes buffered bytes, so a full
    // disk may only show there; that error counts only when the write itself succeeded, which
    // keeps the first cause.
    error = written ? std::error_code() : platform::last_stream_error();
    if (std::fclose(file.release()) != 0 && written) {
        error = platform::last_stream_error();
    }
    if (error) {
        // A separate code keeps a failed removal from replacing the reason reported.
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
        throw failure(error);
    }
    return static_cast<int>(writer.page_count());
}

void Document::paginate(PdfWriter& writer) const
{
    QPaintDevice& device = layout_device();
    const double left = m_geometry.frame_left();
    const double frame_w = m_geometry.frame_width();
    const double top = m_geometry.frame_top();
    const double bottom = m_geometry.frame_bottom();
    // The first page exists before any block, so an empty document still has one page.
    PdfPage* page = &writer.new_page();
    double y = top;
    auto new_page = [&] {
        page = &writer.new_page();
        y = top;
    };

    for (const Item& item : m_items) {
        if (!item.block) {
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
                // The first row on a fresh page is taken even if taller than the frame; otherwise
                // new pages would be started forever. In a 700-point frame with 300-point rows,
                // two fit from the top and the third, reaching 900, stops the loop.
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
            block.draw_rows(*page, QPointF(x, y), w, next, end);
            y += taken;
            next = end;
            // A page is started only when rows remain, so a block ending at the bottom leaves no
            // blank page after it.
            if (next < rows) {
                new_page();
            }
        }
    }
}

} // namespace bornelle::services::layout
