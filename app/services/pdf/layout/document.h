#pragma once

#include "app/services/pdf/layout/block.h"
#include "app/services/pdf/layout/units.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bornelle::services::layout {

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

    // Lays out and writes the PDF with `title` as its title metadata. The file
    // appears at `output` only once complete (written beside it, then renamed
    // over it); on failure nothing is left behind and the target is untouched.
    // Returns the number of physical pages. Throws std::runtime_error.
    int write(const std::filesystem::path& output, const std::string& title) const;

private:
    struct Item {
        BlockPtr block; // nothing for a page break
    };

    PageGeometry m_geometry;
    std::vector<Item> m_items;
};

} // namespace bornelle::services::layout
