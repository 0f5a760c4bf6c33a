#pragma once

#include "base/qt/qt_text.h"
#include "reports/pdf/layout/font_file.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextLayout>

#include <string_view>
#include <vector>

class QPaintDevice;

namespace bornelle::services::layout {

class PdfPage;

// UTF-8 to Qt text, taken literally (no markup of any kind).
using services::qt_text;

// A font at `size` points as the layout engine uses it: unhinted, without
// kerning, resolved for the engine's 72 dpi.
QFont sized_font(QFont font, double size);

// The 72 dpi device every length of the layout is measured on.
QPaintDevice& layout_device();

// An advance in points cut down to 1/64 point, as Qt lays out unhinted
// text: glyphs placed from a font file by these stand where Qt measures them.
double qt_design_advance(double exact);

// Advance width of one line of text.
double text_advance(const QString& text, const QFont& font, const QPaintDevice& device);

// Glyphs and the characters they draw, which the PDF maps them back to.
struct GlyphText {
    QGlyphRun glyphs;
    QString text;
};

// The glyphs of a laid-out line of `text`, run by run from left to right,
// each run with its characters; `formats` cut the text into pieces of one
// font each.
std::vector<GlyphText> glyph_runs(const QTextLine& line, const QString& text,
                                  const QList<QTextLayout::FormatRange>& formats);

// Glyph runs are drawn in black, whatever stroke colour the caller set.
void draw_glyph_runs(PdfPage& page, QPointF origin, const std::vector<GlyphText>& runs);

// Glyphs of a registered face, one per character of `text`, placed from its
// file: each glyph `x` from `origin`, whose y is the baseline.
struct FileGlyphs {
    FontFilePtr file;
    double size = 0;
    QPointF origin;
    std::vector<unsigned> glyphs;
    std::vector<double> x;
    QString text;

    // Drawn with `offset` added to the origin.
    void draw(PdfPage& page, QPointF offset) const;
};

// The advance of a glyph of `file` at `size` points, as Qt places it.
double file_advance(const FontFile& file, unsigned glyph, double size);

// One line of text shaped once and drawn as often as needed: a header that
// every page repeats is not shaped again for each page.
class TextLine {
public:
    TextLine() = default;
    TextLine(const QString& text, const QFont& font);

    double advance() const { return m_advance; }
    // Its baseline starts at (x, baseline); an empty text draws nothing.
    void draw(PdfPage& page, double x, double baseline) const;

private:
    std::vector<GlyphText> m_runs; // positions relative to the start of the baseline
    double m_advance = 0;
    // A registered face: its glyphs straight from its file, no Qt run.
    FileGlyphs m_file_glyphs;
};

} // namespace bornelle::services::layout
