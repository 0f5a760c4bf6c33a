#include "app/services/pdf/layout/text.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

#include <algorithm>

namespace bornelle::services::layout {

namespace {

// Any 72 dpi device will do: fonts resolved for that resolution once are
// not resolved again by every metric query and every drawText on the PDF.
const QPaintDevice& points_device()
{
    static const QImage image = [] {
        QImage one(1, 1, QImage::Format_Mono);
        one.setDotsPerMeterX(2835); // 72.009 dpi, which Qt rounds to 72
        one.setDotsPerMeterY(2835);
        return one;
    }();
    return image;
}

} // namespace

QFont sized_font(QFont font, double size)
{
    font.setPointSizeF(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return QFont(font, &points_device());
}

double text_advance(const QString& text, const QFont& font, const QPaintDevice& device)
{
    // QTextLine::naturalTextWidth() adds the last glyph's overhang on some
    // letters; the advance sum is what the PDF engine places glyphs by.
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

QList<QGlyphRun> glyph_runs(const QTextLine& line)
{
    // Qt hands them over in no fixed order; left to right keeps the PDF's
    // text in reading order and the file the same from run to run.
    QList<QGlyphRun> runs = line.glyphRuns();
    std::stable_sort(runs.begin(), runs.end(),
                     [](const QGlyphRun& a, const QGlyphRun& b) { return leftmost(a) < leftmost(b); });
    return runs;
}

void draw_glyph_runs(QPainter& painter, QPointF origin, const QList<QGlyphRun>& runs)
{
    if (runs.isEmpty()) {
        return;
    }
    const QPen stroke = painter.pen();
    painter.setPen(QPen(Qt::black));
    for (const QGlyphRun& run : runs) {
        painter.drawGlyphRun(origin, run);
    }
    painter.setPen(stroke);
}

TextLine::TextLine(const QString& text, const QFont& font)
{
    if (text.isEmpty()) {
        return;
    }
    m_advance = text_advance(text, font, points_device());
    QTextLayout layout(text, font, nullptr);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    // The line's top one ascent above the origin puts its baseline on it.
    line.setPosition(QPointF(0, -line.ascent()));
    m_runs = glyph_runs(line);
}

void TextLine::draw(QPainter& painter, double x, double baseline) const
{
    draw_glyph_runs(painter, QPointF(x, baseline), m_runs);
}

} // namespace bornelle::services::layout
