#pragma once

#include "reports/pdf/layout/block.h"
#include "reports/pdf/layout/text.h"
#include "reports/pdf/layout/units.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTextLayout;

namespace bornelle::services::layout {

// A piece of a paragraph in one font. Text is literal; "\n" starts a new line.
struct Run {
    QString text;
    QFont font; // already sized (sized_font)
};

// Lines of text `leading` points apart; a paragraph of n lines is n times
// `leading` tall. The first baseline lies the first line's ascent below the
// top. With `wrap`, lines break at word boundaries to fit the width (a word
// wider than the width breaks anywhere); without it only "\n" breaks.
class Paragraph : public Block {
public:
    Paragraph(std::vector<Run> runs, double leading, HAlign align, bool wrap);
    ~Paragraph() override;

    double height(double width, QPaintDevice& device) const override;
    void draw(PdfPage& page, QPointF top_left, double width) const override;

    // Lines at this width (laid out on `device`).
    int line_count(double width, QPaintDevice& device) const;

    // Every glyph at this width, from the top-left corner (y on its
    // baseline), in line and then pen order: laid out from the registered
    // files, or nothing when the paragraph needs Qt; and as Qt lays it out.
    // For holding the one to the other.
    struct Placed {
        unsigned glyph = 0;
        double x = 0;
        double baseline = 0;
    };
    std::optional<std::vector<Placed>> placed_from_files(double width) const;
    std::vector<Placed> placed_by_qt(double width) const;

private:
    // The paragraph laid out at one width: its line count and its glyphs,
    // aligned, relative to its top-left corner.
    struct Laid {
        double width = -1;
        int lines = 0;
        std::vector<GlyphText> glyphs;
        std::vector<FileGlyphs> file_glyphs;
    };

    const Laid& laid_out(double width, QPaintDevice& device) const;
    // From the registered files, as Qt would lay it out; nothing when a run
    // has no registered face or the text needs Qt (shaping, a character the
    // face lacks, a line break Qt would decide otherwise).
    std::optional<Laid> lay_out_from_files(double width) const;
    Laid lay_out_with_qt(double width, QPaintDevice& device) const;
    std::unique_ptr<QTextLayout> lay_out(double width, QPaintDevice& device) const;
    void draw_plain_lines(PdfPage& page, QPointF top_left, double width) const;

    std::vector<Run> m_runs;
    double m_leading;
    HAlign m_align;
    bool m_wrap;
    int m_explicit_lines;
    // A header is measured many times at the same width and drawn on every
    // page; blocks belong to one document on one thread, so a plain cache
    // is enough.
    mutable Laid m_laid;
};

// A paragraph of one run.
std::shared_ptr<Paragraph> text_block(const QString& text, const QFont& font, double leading, HAlign align,
                                      bool wrap = false);

} // namespace bornelle::services::layout
