/*
 * Turns strokes, shapes and glyph runs into PDF operators appended to one content string, flipping
 * the y axis on the way. Both glyph overloads gather ids and offsets and hand them to a shared
 * routine, which also marks in the font table which glyphs were used and which character each
 * stands for. The stroke settings and the font last written are remembered, so an unchanged
 * setting is not repeated. Shapes close an open text object first, and the last step closes it too
 * before the string becomes a stream object.
 */
#include "reports/pdf/layout/pdf_page.h"

#include "base/qt/qt_text.h"
#include "reports/pdf/layout/pdf_fonts.h"
#include "reports/pdf/layout/pdf_objects.h"
#include "reports/pdf/layout/pdf_syntax.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace bornelle::services::layout {

namespace {

// Bézier handle length of a quarter circle of radius 1.
constexpr double KAPPA = 0.5522847498307936;
// Glyphs this close to where the previous advance leaves the pen need no
// adjustment in the text operator. Qt's positions, cut to 1/64 point, drift
// from the font's exact widths by a fraction of that per glyph: a glyph
// thus stands at most this far from where Qt put it.
constexpr double PEN_SLACK = 0.04;

} // namespace

PdfPage::PdfPage(PdfFonts& fonts, double page_height) : m_fonts(fonts), m_height(page_height)
{
    m_content.reserve(16384);
}

void PdfPage::put(double value)
{
    put_number(m_content, value, 3);
    m_content += ' ';
}

// PDF measures y upwards from the bottom, the layout downwards from the top: on a page 800 high, y
// = 100 is written as 700.
void PdfPage::put_point(QPointF point)
{
    put(point.x());
    put(m_height - point.y());
}

// The remembered values start at PDF's own defaults (black, width 1, butt caps, solid), so a page
// that never departs from them needs no operator.
void PdfPage::set_stroke(const QColor& colour, double width, LineCap cap, const std::vector<double>& dashes)
{
    end_text();
    if (colour != m_stroke_colour) {
        put(colour.redF());
        put(colour.greenF());
        put(colour.blueF());
        // RG sets the stroke colour alone; glyphs are painted with the fill colour, which nothing
        // here changes from its initial black.
        m_content += "RG\n";
        m_stroke_colour = colour;
    }
    if (width != m_line_width) {
        put(width);
        m_content += "w\n";
        m_line_width = width;
    }
    if (cap != m_cap) {
        m_content += cap == LineCap::SQUARE ? "2 J\n" : "0 J\n";
        m_cap = cap;
    }
    if (dashes != m_dashes) {
        m_content += '[';
        for (double length : dashes) {
            put(length);
        }
        m_content += "] 0 d\n";
        m_dashes = dashes;
    }
}

void PdfPage::line(QPointF from, QPointF to)
{
    end_text();
    put_point(from);
    m_content += "m ";
    put_point(to);
    m_content += "l S\n";
}

void PdfPage::rounded_rect(const QRectF& rect, double radius)
{
    end_text();
    // A radius beyond half the shorter side would make opposite corners overlap, so it is cut to
    // that.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    // Distance from a corner to the curve's handles: for r = 10 it is about 4.48, the handle
    // itself being about 5.52 long.
    const double k = r * (1 - KAPPA);
    const double l = rect.left();
    const double t = rect.top();
    const double rt = rect.right();
    const double b = rect.bottom();
    auto curve = [&](QPointF c1, QPointF c2, QPointF end) {
        put_point(c1);
        put_point(c2);
        put_point(end);
        m_content += "c\n";
    };
    put_point(QPointF(l + r, t));
    m_content += "m\n";
    put_point(QPointF(rt - r, t));
    m_content += "l\n";
    curve(QPointF(rt - k, t), QPointF(rt, t + k), QPointF(rt, t + r));
    put_point(QPointF(rt, b - r));
    m_content += "l\n";
    curve(QPointF(rt, b - k), QPointF(rt - k, b), QPointF(rt - r, b));
    put_point(QPointF(l + r, b));
    m_content += "l\n";
    curve(QPointF(l + k, b), QPointF(l, b - k), QPointF(l, b - r));
    put_point(QPointF(l, t + r));
    m_content += "l\n";
    curve(QPointF(l, t + k), QPointF(l + k, t), QPointF(l + r, t));
    m_content += "h S\n";
}

void PdfPage::ellipse(QPointF centre, double rx, double ry)
{
    end_text();
    const double cx = centre.x();
    const double cy = centre.y();
    const double kx = rx * KAPPA;
    const double ky = ry * KAPPA;
    auto curve = [&](QPointF c1, QPointF c2, QPointF end) {
        put_point(c1);
        put_point(c2);
        put_point(end);
        m_content += "c\n";
    };
    put_point(QPointF(cx + rx, cy));
    m_content += "m\n";
    // Four quarter arcs, each starting where the one before ended: right, bottom, left, top and
    // back to the right.
    curve(QPointF(cx + rx, cy + ky), QPointF(cx + kx, cy + ry), QPointF(cx, cy + ry));
    curve(QPointF(cx - kx, cy + ry), QPointF(cx - rx, cy + ky), QPointF(cx - rx, cy));
    curve(QPointF(cx - rx, cy - ky), QPointF(cx - kx, cy - ry), QPointF(cx, cy - ry));
    curve(QPointF(cx + kx, cy - ry), QPointF(cx + rx, cy - ky), QPointF(cx + rx, cy));
    m_content += "h S\n";
}

void PdfPage::glyphs(const QGlyphRun& run, QPointF origin, QStringView text)
{
    const QList<quint32> ids = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    if (ids.isEmpty() || positions.size() != ids.size()) {
        return;
    }
    // Glyph runs of a line share one baseline.
    const double baseline = positions.front().y();
    std::vector<unsigned> glyphs(ids.begin(), ids.end());
    std::vector<double> x;
    x.reserve(glyphs.size());
    for (const QPointF& position : positions) {
        x.push_back(position.x());
    }
    // At the layout's 72 dpi a pixel is a point, so the pixel size serves as the size in points.
    show(m_fonts.index(run.rawFont()), run.rawFont().pixelSize(), QPointF(origin.x(), origin.y() + baseline), glyphs, x,
         text, run.isRightToLeft());
}

void PdfPage::glyphs(const FontFilePtr& font, double size, QPointF origin, const std::vector<unsigned>& ids,
                     const std::vector<double>& x, QStringView text)
{
    if (ids.empty() || x.size() != ids.size()) {
        return;
    }
    show(m_fonts.index(font), size, origin, ids, x, text, false);
}

void PdfPage::show(std::size_t index, double size, QPointF origin, const std::vector<unsigned>& ids,
                   const std::vector<double>& x, QStringView text, bool right_to_left)
{
    UsedFont& font = m_fonts.at(index);
    // Left-to-right text of one glyph per character maps glyph to character
    // one by one (the blank drawn is U+0020, whatever else shares its
    // glyph); otherwise each glyph maps to a character drawn whose
    // nominal glyph it is.
    std::vector<char32_t>& characters = m_characters;
    characters.clear();
    append_code_points(text, characters);
    // Counts are of code points: a ligature drawing two characters with one glyph fails this test
    // and takes the nominal-glyph path below.
    const bool one_to_one = characters.size() == ids.size() && !right_to_left;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const unsigned glyph = ids[i];
        if (glyph >= font.used.size()) {
            continue;
        }
        font.used[glyph] = 1;
        // The first character recorded for a glyph stays; glyph 0 gets none.
        if (one_to_one && glyph != 0 && font.unicode[glyph] == 0) {
            font.unicode[glyph] = characters[i];
        }
    }
    // This comes after the loop above because it accepts only glyphs already marked as used.
    if (!one_to_one) {
        for (const char32_t character : characters) {
            const unsigned glyph = font.file->nominal_glyph(character);
            if (glyph != 0 && glyph < font.used.size() && font.used[glyph] && font.unicode[glyph] == 0) {
                font.unicode[glyph] = character;
            }
        }
    }

    // One text object for a run of text operators; the font is chosen again
    // only when it changes.
    if (!m_in_text) {
        m_content += "BT\n";
        m_in_text = true;
    }
    if (index != m_text_font || size != m_text_size) {
        m_content += font_resource_name(index);
        m_content += ' ';
        put(size);
        m_content += "Tf\n";
        m_text_font = index;
        m_text_size = size;
    }
    // Tm sets an absolute position, so a run does not depend on where the text before it ended.
    m_content += "1 0 0 1 ";
    put_point(QPointF(origin.x() + x.front(), origin.y()));
    m_content += "Tm [<";
    double pen = x.front();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (std::abs(x[i] - pen) > PEN_SLACK) {
            m_content += "> ";
            // TJ subtracts its numbers, in thousandths of the font size: at size 10, a glyph 0.5
            // points right of the pen writes -50.
            put(-(x[i] - pen) * 1000 / size);
            m_content += '<';
            pen = x[i];
        }
        // A glyph number beyond the font's table is drawn as glyph 0, and the pen moves by that
        // glyph's advance.
        const unsigned glyph = ids[i] < font.used.size() ? ids[i] : 0;
        put_hex4(m_content, glyph);
        pen += font.file->advance(glyph) * size / 1000;
    }
    m_content += ">] TJ\n";
}

// Path operators may not stand between BT and ET, so each shape calls this first. Forgetting the
// font makes the next text object choose it again, even at the same size.
void PdfPage::end_text()
{
    if (m_in_text) {
        m_content += "ET\n";
        m_in_text = false;
        m_text_font = NO_FONT;
    }
}

std::size_t PdfPage::write(ObjectTable& objects, std::size_t parent, std::size_t resources,
                           const std::string& media_box, Deflater& deflater)
{
    end_text();
    const std::size_t page = objects.reserve();
    const std::size_t content = objects.reserve();
    objects.set(page, "<< /Type /Page /Parent " + reference(parent) + " /MediaBox " + media_box + " /Resources " +
                          reference(resources) + " /Contents " + reference(content) + " >>");
    objects.set_stream(content, "", m_content, deflater);
    return page;
}

} // namespace bornelle::services::layout
