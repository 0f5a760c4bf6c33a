#pragma once

#include "app/services/qt/qt_text.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QString>

#include <string_view>

class QPainter;
class QPaintDevice;
class QTextLine;

namespace bornelle::services::layout {

// UTF-8 to Qt text, taken literally (no markup of any kind).
using services::qt_text;

// A font at `size` points as the layout engine uses it: unhinted, without
// kerning, resolved for the engine's 72 dpi.
QFont sized_font(QFont font, double size);

// Advance width of one line of text.
double text_advance(const QString& text, const QFont& font, const QPaintDevice& device);

// The glyphs of a laid-out line, run by run from left to right.
QList<QGlyphRun> glyph_runs(const QTextLine& line);

// Glyph runs are drawn in black, whatever stroke colour the caller set.
void draw_glyph_runs(QPainter& painter, QPointF origin, const QList<QGlyphRun>& runs);

// One line of text shaped once and drawn as often as needed: a header that
// every page repeats is not shaped again for each page.
class TextLine {
public:
    TextLine() = default;
    TextLine(const QString& text, const QFont& font);

    double advance() const { return m_advance; }
    // Its baseline starts at (x, baseline); an empty text draws nothing.
    void draw(QPainter& painter, double x, double baseline) const;

private:
    QList<QGlyphRun> m_runs; // positions relative to the start of the baseline
    double m_advance = 0;
};

} // namespace bornelle::services::layout
