#pragma once

#include "reports/pdf/layout/harfbuzz_handles.h"

#include <QByteArray>
#include <QFont>
#include <QRawFont>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bornelle::services::layout {

// One font opened for embedding: its HarfBuzz face, never changed once made,
// so that any number of threads subset it at once, and the metrics a PDF
// font descriptor needs, in thousandths of the em.
class FontFile {
public:
    // Nothing when the file cannot be read as a font the PDF can embed:
    // TrueType or CFF outlines in an OpenType file. Type 1 files and
    // bitmap-only faces give nothing.
    static std::shared_ptr<const FontFile> open(const std::filesystem::path& file);
    // A font Qt found by itself (no registered file): rebuilt from the tables
    // Qt hands out. Nothing when Qt gives no outlines.
    static std::shared_ptr<const FontFile> from_tables(const QRawFont& font);

    // `face` read from `path` (empty when from no file).
    explicit FontFile(HbFacePtr face, std::filesystem::path path = {});
    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    hb_face_t* face() const { return m_face.get(); }
    // The file it was read from; empty for a font rebuilt from Qt's tables.
    const std::filesystem::path& path() const { return m_path; }
    const std::string& postscript_name() const { return m_postscript_name; }
    // The family the font names itself (its typographic family, else its
    // family), as the system's font database reports it.
    const std::string& family() const { return m_family; }
    // TrueType outlines; otherwise CFF outlines.
    bool true_type() const { return m_true_type; }
    // The style the face declares (OS/2, else the head table).
    bool bold() const { return m_bold; }
    bool italic() const { return m_italic; }
    unsigned glyph_count() const { return m_glyph_count; }
    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    double italic_angle() const { return m_italic_angle; }
    const double (&bbox() const)[4] { return m_bbox; }
    // Advance width of a glyph.
    double advance(unsigned glyph) const;
    // Where the glyph's outline ends on the right, from its origin.
    double ink_right(unsigned glyph) const;
    // The ascent in points that Qt's FreeType engine gives this face at
    // `size` points on the layout's 72 dpi device: it scales the
    // horizontal header's ascender to the whole pixel size and rounds it
    // to 1/64.
    double qt_ascent(double size) const;
    // True when `head` holds the bytes of this face's head table: Qt's
    // face of a family is this file's, not another file of that name.
    bool same_head_table(const QByteArray& head) const;
    // The glyph the font's character map gives for a character, 0 for none.
    unsigned nominal_glyph(char32_t character) const;

private:
    HbFacePtr m_face;
    HbFontPtr m_font;
    std::filesystem::path m_path;
    std::string m_postscript_name;
    std::string m_family;
    bool m_true_type = true;
    bool m_bold = false;
    bool m_italic = false;
    unsigned m_glyph_count = 0;
    double m_scale = 1; // font units to thousandths of the em
    double m_ascent = 0;
    double m_descent = 0;
    int m_ascender_units = 0; // hhea, in font units
    unsigned m_upem = 1000;
    double m_italic_angle = 0;
    double m_bbox[4] = {0, 0, 0, 0};
    std::vector<double> m_advances; // by glyph, read once
};

using FontFilePtr = std::shared_ptr<const FontFile>;

// What a font file says of itself, read without making a FontFile: enough
// to choose among many files.
struct FontFileIdentity {
    std::string family;
    bool bold = false;
    bool italic = false;
    int weight = 400; // OS/2 weight class: 400 regular, 700 bold
    int width = 5;    // OS/2 width class: 5 normal, lower condensed
};

// Nothing when FontFile::open would give nothing.
std::optional<FontFileIdentity> embeddable_font_identity(const std::filesystem::path& file);

// The file a registered face prints with, by its family, weight and style.
// Registration happens once at start-up; look-ups from any number of
// threads never wait on one another. A registered file is kept until the
// process ends, and the pointer a look-up gives owns nothing. Qt's font
// database hears of a registered file only when text must go through Qt
// (see use_qt_font_database), so measuring and printing from the files
// never starts it.
void register_font_file(const QString& family, int weight, bool italic, FontFilePtr file);
FontFilePtr registered_font_file(const QRawFont& font);
FontFilePtr registered_font_file(const QFont& font);

// Before any Qt text call on a registered face: hands every registered
// file Qt does not know yet to its font database, once. Thread-safe.
void use_qt_font_database();

} // namespace bornelle::services::layout
