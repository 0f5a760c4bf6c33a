#pragma once

#include <QFont>
#include <QString>

#include <string_view>

class QPainter;
class QPaintDevice;

namespace bornelle::services::layout {

// UTF-8 to Qt text, taken literally (no markup of any kind).
QString qt_text(std::string_view utf8);

// A font at `size` points as the layout engine uses it: unhinted, without
// kerning, resolved for the engine's 72 dpi.
QFont sized_font(QFont font, double size);

// Advance width of one line of text.
double text_advance(const QString& text, const QFont& font, QPaintDevice& device);

// Draws one line of text with its baseline starting at (x, baseline).
void draw_text(QPainter& painter, double x, double baseline, const QString& text, const QFont& font);

}  // namespace bornelle::services::layout
