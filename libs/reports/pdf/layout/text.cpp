#include "reports/pdf/layout/text.h"

#include "reports/pdf/layout/pdf_writer.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace bornelle::services::layout {

QPaintDevice& layout_device()
{
    // Any 72 dpi device will do: fonts resolved for that resolution once are
    // not resolved again by every metric query. Qt only reads its metrics,
    // so threads share it.
    static QImage image = [] {
        QImage one(1, 1, QImage::Format_Mono);
        one.setDotsPerMeterX(2835); // 72.009 dpi, which Qt rounds to 72
        one.setDotsPerMeterY(2835);
        return one;
    }();
    return image;
}

QFont sized_font(QFont font, double size)
{
    font.setPointSizeF(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return QFont(font, &layout_device());
}

double qt_design_advance(double exact)
{
    return std::floor(exact * 64 + 1e-6) / 64;
}

double file_advance(const FontFile& file, unsigned glyph, double size)
{
    return qt_design_advance(file.advance(glyph) * size / 1000);
}

void FileGlyphs::draw(PdfPage& page, QPointF offset) const
{
    page.glyphs(file, size, origin + offset, glyphs, x, text);
}

double text_advance(const QString& text, const QFont& font, const QPaintDevice& device)
{
    use_qt_font_database();
    // QTextLine::naturalTextWidth() adds the last glyph's overhang on some
    // letters; the advance sum is what the glyphs are placed by.
    return QFontMetricsF(font, &device).horizontalAdvance(text);
}

namespace {

double leftmost(const QGlyphRun& run)
{
    const QList<QPointF> positions = run.positions();
    double x = positions.isEmpty() ? 0 : positions.front().x();
    for (const QPointF& position : positions) {
        x = std::min(x, position.x());
    }
    return x;
}

} // namespace

std::vector<GlyphText> glyph_runs(const QTextLine& line, const QString& text,
                                  const QList<QTextLayout::FormatRange>& formats)
{
    std::vector<GlyphText> runs;
    const int line_end = line.textStart() + line.textLength();
    for (const QTextLayout::FormatRange& range : formats) {
        const int from = std::max(range.start, line.textStart());
        const int to = std::min(range.start + range.length, line_end);
        if (from >= to) {
            continue;
        }
        const QString piece = text.mid(from, to - from);
        for (const QGlyphRun& run : line.glyphRuns(from, to - from)) {
            runs.push_back(GlyphText{run, piece});
        }
    }
    // Qt hands them over in no fixed order; left to right keeps the PDF's
    // text in reading order and the file the same from run to run.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const GlyphText& a, const GlyphText& b) { return leftmost(a.glyphs) < leftmost(b.glyphs); });
    return runs;
}

void draw_glyph_runs(PdfPage& page, QPointF origin, const std::vector<GlyphText>& runs)
{
    for (const GlyphText& run : runs) {
        page.glyphs(run.glyphs, origin, run.text);
    }
}

TextLine::TextLine(const QString& text, const QFont& font)
{
    if (text.isEmpty()) {
        return;
    }
    // A registered face needs neither Qt's shaping nor its font database's
    // lock: one glyph per character, as the table cells.
    FileGlyphs& file = m_file_glyphs;
    file.file = registered_font_file(font);
    if (file.file) {
        file.size = font.pointSizeF();
        file.text = text;
        for (uint character : text.toUcs4()) {
            file.glyphs.push_back(file.file->nominal_glyph(character));
            file.x.push_back(m_advance);
            m_advance += file_advance(*file.file, file.glyphs.back(), file.size);
        }
        return;
    }
    m_advance = text_advance(text, font, layout_device());
    QTextLayout layout(text, font, nullptr);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // The line's top one ascent above the origin puts its baseline on it.
    line.setPosition(QPointF(0, -line.ascent()));
    QTextLayout::FormatRange whole;
    whole.start = 0;
    whole.length = static_cast<int>(text.size());
    whole.format.setFont(font);
    m_runs = glyph_runs(line, text, {whole});
}

void TextLine::draw(PdfPage& page, double x, double baseline) const
{
    if (m_file_glyphs.file) {
        m_file_glyphs.draw(page, QPointF(x, baseline));
        return;
    }
    draw_glyph_runs(page, QPointF(x, baseline), m_runs);
}

} // namespace bornelle::services::layout
