#pragma once

#include "reports/pdf/layout/font_file.h"

#include <QColor>
#include <QGlyphRun>
#include <QPointF>
#include <QRectF>
#include <QStringView>

#include <cstddef>
#include <string>
#include <vector>

namespace bornelle::services::layout {

enum class LineCap { BUTT, SQUARE };

class Deflater;
class ObjectTable;
class PdfFonts;

// The drawing of one page, in the layout's page points (origin at the top
// left, y downwards); written straight as PDF operators.
class PdfPage {
public:
    PdfPage(PdfFonts& fonts, double page_height);

    // Stroke settings for the lines, rectangles and ellipses that follow;
    // `dashes` are on/off lengths in points, empty for a solid line.
    void set_stroke(const QColor& colour, double width, LineCap cap, const std::vector<double>& dashes = {});
    void line(QPointF from, QPointF to);
    void rounded_rect(const QRectF& rect, double radius);
    void ellipse(QPointF centre, double rx, double ry);

    // The glyphs of `run` in black, its positions taken from `origin`, as
    // one text operator. `text` holds the characters they draw, for copying
    // and searching the PDF.
    void glyphs(const QGlyphRun& run, QPointF origin, QStringView text);
    // The same for glyphs of a registered face at `size` points; `x` holds
    // each glyph's offset along the baseline from `origin`.
    void glyphs(const FontFilePtr& font, double size, QPointF origin, const std::vector<unsigned>& ids,
                const std::vector<double>& x, QStringView text);

    // Writes the page object, under the page tree `parent` with the
    // document's `resources` and `media_box`, and its content stream; a text
    // object still open is closed first. Returns the page object's number.
    std::size_t write(ObjectTable& objects, std::size_t parent, std::size_t resources, const std::string& media_box,
                      Deflater& deflater);

private:
    void show(std::size_t font, double size, QPointF origin, const std::vector<unsigned>& ids,
              const std::vector<double>& x, QStringView text, bool right_to_left);
    void end_text();
    void put(double value);
    void put_point(QPointF point);

    PdfFonts& m_fonts;
    double m_height;
    std::string m_content;
    std::vector<char32_t> m_characters; // of the text shown last
    // The graphics state so far; only changes are written.
    QColor m_stroke_colour = Qt::black;
    double m_line_width = 1;
    LineCap m_cap = LineCap::BUTT;
    std::vector<double> m_dashes;
    // Inside BT … ET, with this font and size chosen; nothing chosen yet
    // when the font is NO_FONT.
    bool m_in_text = false;
    std::size_t m_text_font = NO_FONT;
    double m_text_size = 0;
    static constexpr std::size_t NO_FONT = static_cast<std::size_t>(-1);
};

} // namespace bornelle::services::layout
