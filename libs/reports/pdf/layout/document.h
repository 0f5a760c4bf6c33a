#pragma once

#include "reports/pdf/layout/block.h"
#include "reports/pdf/layout/units.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bornelle::services::layout {

class PdfWriter;

// Page size and the frame that holds the flow: margins, then a further inner
// padding on every side.
struct PageGeometry {
    double width = A4_WIDTH;
    double height = A4_HEIGHT;
    Padding margins;
    double frame_padding = 0;

    double frame_left() const { return margins.left + frame_padding; }
    double frame_top() const { return margins.top + frame_padding; }
    double frame_width() const { return width - margins.left - margins.right - 2 * frame_padding; }
    double frame_bottom() const { return height - margins.bottom - frame_padding; }
};

// A flow of blocks cut into pages. Blocks stack from the top of the frame,
// each centred on the frame horizontally (a block wider than the frame
// spreads evenly past both sides). A block that does not fit below the
// previous one starts a new page; a grid instead continues its remaining
// rows at the top of the next page, without repeating any row.
class Document {
public:
    explicit Document(PageGeometry geometry);

    void add(BlockPtr block);
    void page_break();
    // The deflate level of the file's streams (0: stored as they are); the
    // default is the level that measured best.
    void set_deflate_level(int level) { m_deflate_level = level; }

    // Lays out and writes the PDF with `title` as its title metadata into a
    // new file at `output`: an entry already there is never opened or
    // truncated (the call fails). Callers write to a temporary sibling and
    // put it in place (write_pdf_file). On failure what was written is
    // removed. Returns the number of physical pages. Throws PdfWriteError
    // with the system's reason in French, naming `shown_as` (the PDF the
    // user asked for, when `output` is its temporary sibling) or `output`.
    int write(const std::filesystem::path& output, const std::string& title,
              const std::filesystem::path& shown_as = {}) const;

private:
    struct Item {
        BlockPtr block; // nothing for a page break
    };

    // Cuts the flow into the writer's pages and draws it.
    void paginate(PdfWriter& writer) const;

    PageGeometry m_geometry;
    std::vector<Item> m_items;
    int m_deflate_level;
};

} // namespace bornelle::services::layout
