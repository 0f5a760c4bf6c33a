#pragma once

#include "reports/pdf/layout/font_file.h"

#include <QByteArray>
#include <QRawFont>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bornelle::services::layout {

class Deflater;
class ObjectTable;

// What one document draws with each face: the glyphs and the characters
// they stand for.
struct UsedFont {
    FontFilePtr file;
    std::vector<char32_t> unicode;  // by glyph; 0 for none known
    std::vector<std::uint8_t> used; // by glyph, 1 once drawn (bytes: compared and scanned quickly)
};

// The faces of one document, in the order its pages first drew them.
class PdfFonts {
public:
    // The document's index of the face `font` prints with. Throws
    // PdfWriteError when the face cannot be embedded.
    std::size_t index(const QRawFont& font);
    std::size_t index(const FontFilePtr& file);

    UsedFont& at(std::size_t index) { return m_fonts[index]; }
    const std::vector<UsedFont>& all() const { return m_fonts; }

private:
    // A face rebuilt from Qt's tables, known by its head table.
    struct TableFace {
        QString family;
        QString style;
        QByteArray head;
        std::size_t at;
    };
    std::vector<std::pair<QRawFont, std::size_t>> m_seen;
    std::vector<TableFace> m_table_faces;
    std::vector<UsedFont> m_fonts;
};

// The name the pages and the resources give the face of this index.
std::string font_resource_name(std::size_t index);

// Writes every face of the document embedded as a subset; returns the
// resources' font dictionary. Throws PdfWriteError when a face cannot be
// subset or a stream packed.
std::string write_fonts(ObjectTable& objects, const PdfFonts& fonts, Deflater& deflater);

} // namespace bornelle::services::layout
