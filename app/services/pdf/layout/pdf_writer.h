#pragma once

#include "app/services/pdf/layout/font_file.h"

#include <QColor>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace bornelle::services::layout {

// zlib level of every stream: the 300-point report is smallest for its time
// there (see the PDF benchmark).
inline constexpr int DEFLATE_LEVEL = 6;

enum class LineCap { BUTT, SQUARE };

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
    void glyphs(const QGlyphRun& run, QPointF origin, const QString& text);

    const std::string& content() const { return m_content; }

private:
    void put(double value);
    void put_point(QPointF point);

    PdfFonts& m_fonts;
    double m_height;
    std::string m_content;
    // The graphics state so far; only changes are written.
    QColor m_stroke_colour = Qt::black;
    double m_line_width = 1;
    LineCap m_cap = LineCap::BUTT;
    std::vector<double> m_dashes;
};

// A PDF document written in memory: pages, the faces their glyphs use (each
// embedded as a subset) and the title.
class PdfWriter {
public:
    PdfWriter(double page_width, double page_height, int deflate_level = DEFLATE_LEVEL);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    PdfPage& new_page();
    std::size_t page_count() const { return m_pages.size(); }

    // The whole file. Throws std::runtime_error when a face cannot be
    // subset.
    std::string finish(const std::string& title) const;

private:
    double m_width;
    double m_height;
    int m_deflate_level;
    std::unique_ptr<PdfFonts> m_fonts;
    std::vector<std::unique_ptr<PdfPage>> m_pages;
};

} // namespace bornelle::services::layout
