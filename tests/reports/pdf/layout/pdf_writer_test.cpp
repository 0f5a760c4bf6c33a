#include "reports/pdf/fonts.h"
#include "reports/pdf/layout/document.h"
#include "reports/pdf/layout/font_file.h"
#include "reports/pdf/layout/paragraph.h"
#include "reports/pdf/layout/pdf_write_error.h"
#include "reports/pdf/layout/pdf_writer.h"
#include "reports/pdf/layout/text.h"
#include "reports/pdf/letterhead.h"

#include "platform/file_bytes.h"
#include "tests/reports/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

namespace bornelle::services::pdf_test {
namespace {

using layout::Document;
using layout::FontFile;
using layout::FontFilePtr;
using layout::HAlign;

class PdfWriter : public PdfTest {};

std::string joined(const std::vector<std::string>& runs)
{
    std::string all;
    for (const std::string& run : runs) {
        all += run;
    }
    return all;
}

// A viewer that copies or searches text reads it through the fonts'
// ToUnicode maps: every glyph must give back the character drawn, a blank
// as U+0020 (not the tab that shares its glyph), whatever path drew it.
TEST_F(PdfWriter, EveryGlyphMapsBackToTheCharacterDrawn)
{
    const FontRoles& fonts = register_fonts();
    const struct {
        const char* rule;
        std::function<layout::BlockPtr()> block;
        std::string text;
    } cases[] = {
        {"table cell: blanks, accents, sigma",
         [&] { return layout::text_block("σ X (m) Moulin de l'Étang", fonts.sans.font(10), 12, HAlign::LEFT); },
         "σ X (m) Moulin de l'Étang"},
        {"cell of two lines, blanks at their ends",
         [&] { return layout::text_block("Borne 12  \nBorne 13 ", fonts.sans.font(10), 12, HAlign::RIGHT); },
         "Borne 12Borne 13"},
        {"loop name with its separator",
         [&] { return layout::text_block("GPS1——GPS2——BASE", fonts.sans.font(13), 12, HAlign::CENTER); },
         "GPS1——GPS2——BASE"},
        {"wrapped line of three faces",
         [&] { return information_line("Propriété dite :", "Dar Essalam à Kénitra", fonts); },
         "Propriété dite : Dar Essalam à Kénitra"},
        {"letter pairs a face may join (fi, fl, ff)",
         [&] {
             return layout::text_block("Officiel : fiche du flanc, Elfilali", fonts.regular.font(11), 13, HAlign::LEFT);
         },
         "Officiel : fiche du flanc, Elfilali"},
        {"centred drawable text",
         [&] { return std::make_shared<ViraruBlock>("Moulin de l'Étang", HEADER_BOX_W, HEADER_BOX_H, fonts); },
         "Moulin de l'Étang"},
    };
    int n = 0;
    for (const auto& c : cases) {
        Document document(REPORT_PAGE);
        document.add(c.block());
        const auto path = out("map" + std::to_string(++n) + ".pdf");
        document.write(path, "map");
        const std::vector<std::vector<std::string>> pages = testing::pdf_text_runs(path);
        ASSERT_EQ(pages.size(), 1u) << c.rule;
        const std::string text = joined(pages[0]);
        EXPECT_NE(text.find(c.text), std::string::npos) << c.rule << ": " << text;
        EXPECT_EQ(text.find('\t'), std::string::npos) << c.rule << ": " << text;
        EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << c.rule << ": a glyph without character";
    }
}

// Every face is a subset with its six-letter prefix, the box is A4 to the
// hundredth of a point, and qpdf finds nothing wrong.
TEST_F(PdfWriter, SubsetFacesExactA4BoxAndACleanFile)
{
    const FontRoles& fonts = register_fonts();
    Document document(REPORT_PAGE);
    for (const FontFace& face : {fonts.regular, fonts.bold, fonts.italic, fonts.sans, fonts.sans_bold}) {
        document.add(layout::text_block(layout::qt_text(face.name), face.font(11), 13, HAlign::LEFT));
    }
    const auto path = out("faces.pdf");
    document.write(path, "Rapport « été »");

    const auto embedded = testing::pdf_fonts(path);
    EXPECT_EQ(embedded.size(), 5u);
    const std::regex prefixed("[A-Z]{6}\\+[A-Za-z-]+");
    for (const auto& font : embedded) {
        EXPECT_TRUE(font.embedded && font.subset) << font.name;
        EXPECT_TRUE(std::regex_match(font.name, prefixed)) << font.name;
        EXPECT_EQ(font.type, "CID TrueType") << font.name;
    }
    const testing::PdfInfo info = testing::pdf_info(path);
    EXPECT_EQ(info.title, "Rapport « été »");
    EXPECT_EQ(info.fields.at("Page size").substr(0, 19), "595.28 x 841.89 pts");
    const testing::QpdfCheck check = testing::qpdf_check(path);
    EXPECT_TRUE(check.ok) << check.output;
}

// The same document gives the same bytes: no date, no random name.
TEST_F(PdfWriter, SameDocumentSameBytes)
{
    Document document(REPORT_PAGE);
    document.add(layout::text_block("Page 1 / 1", register_fonts().bold.font(11), 13, HAlign::RIGHT));
    document.write(out("a.pdf"), "t");
    document.write(out("b.pdf"), "t");
    EXPECT_EQ(platform::read_file_bytes(out("a.pdf")), platform::read_file_bytes(out("b.pdf")));
}

// A copy of a font file whose table `tag` is overwritten with `fill` bytes:
// the file still opens, the table's own reader refuses it.
std::filesystem::path with_table_overwritten(const std::filesystem::path& font, const char* tag, char fill,
                                             const std::filesystem::path& copy)
{
    std::string bytes = platform::read_file_bytes(font);
    // A big-endian field of the file's table directory.
    const auto field = [&](std::size_t at, std::size_t size) {
        std::size_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
        }
        return value;
    };
    const std::size_t tables = field(4, 2);
    bool found = false;
    for (std::size_t record = 12; record < 12 + 16 * tables; record += 16) {
        if (bytes.compare(record, 4, tag) == 0) {
            const std::size_t offset = field(record + 8, 4);
            const std::size_t length = field(record + 12, 4);
            bytes.replace(offset, length, length, fill);
            found = true;
        }
    }
    EXPECT_TRUE(found) << font << " has no table " << tag;
    std::ofstream(copy, std::ios::binary) << bytes;
    return copy;
}

// A face whose outlines cannot be cut down fails the document with a
// message naming the face, after every HarfBuzz object the failed attempt
// made is given back (the sanitizer build checks that nothing leaks).
TEST_F(PdfWriter, AFaceThatCannotBeSubsetFailsTheDocumentNamingIt)
{
    const FontFilePtr font = FontFile::open(
        with_table_overwritten(FIXTURE_FONTS / "EssaiSans-Regular.otf", "CFF ", '\xFF', out("broken-cff.otf")));
    ASSERT_TRUE(font) << "the broken table is read only when the face is cut down";
    const unsigned glyph = font->nominal_glyph(U'A');
    ASSERT_NE(glyph, 0u);

    layout::PdfWriter writer(REPORT_PAGE.width, REPORT_PAGE.height);
    writer.new_page().glyphs(font, 12, QPointF(72, 72), {glyph}, {0}, u"A");
    try {
        (void)writer.finish("t");
        ADD_FAILURE() << "the document was written with a face that cannot be subset";
    } catch (const layout::PdfWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Sous-ensemble de police impossible : " + font->postscript_name());
    }
}

// Dark pixels of a page drawn at 50 dpi.
int ink(const std::filesystem::path& pdf, const std::filesystem::path& stem)
{
    const QImage page(QString::fromStdString(testing::render_page_png(pdf, 1, 50, stem).string()));
    int dark = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return dark;
}

// A face cut down and packed for one document serves the next ones only
// when they draw the same glyphs: the same program again, else each its own.
TEST_F(PdfWriter, APackedFaceServesOnlyDocumentsOfTheSameGlyphs)
{
    const QFont font = register_fonts().sans_bold.font(40);
    const auto write = [&](const std::string& name, const char* text) {
        Document document(REPORT_PAGE);
        document.add(layout::text_block(text, font, 44, HAlign::LEFT));
        document.write(out(name), "t");
        return out(name);
    };
    const auto first = write("abcd.pdf", "abcd");
    const auto other = write("wxyz.pdf", "wxyz");
    const auto again = write("abcd-again.pdf", "abcd");
    EXPECT_EQ(platform::read_file_bytes(again), platform::read_file_bytes(first));
    EXPECT_GT(ink(other, out("wxyz")), 300) << "its own glyphs are in its subset";
    EXPECT_GT(ink(again, out("abcd")), 300);
}

// Batch workers write documents and end: what the writer keeps for the next
// documents must not go with a thread's end (on Windows a thread's clean-up
// freed it wrongly and crashed the converter), and a document written on a
// fresh thread is the same as one written on this one.
TEST_F(PdfWriter, DocumentsOfThreadsThatEndAreTheSame)
{
    const QFont font = register_fonts().sans.font(9);
    const auto write = [&](const std::filesystem::path& path) {
        Document document(REPORT_PAGE);
        document.add(layout::text_block("Station 12\u20281 234,567 m", font, 11, HAlign::RIGHT, false));
        document.write(path, "t");
    };
    write(out("here.pdf"));
    const std::string expected = platform::read_file_bytes(out("here.pdf"));
    for (int round = 0; round < 3; ++round) {
        std::vector<std::filesystem::path> paths;
        {
            std::vector<std::jthread> threads;
            for (int t = 0; t < 4; ++t) {
                paths.push_back(out("thread-" + std::to_string(round) + "-" + std::to_string(t) + ".pdf"));
                threads.emplace_back(write, paths.back());
            }
        }
        for (const auto& path : paths) {
            EXPECT_EQ(platform::read_file_bytes(path), expected) << path;
        }
    }
}

} // namespace
} // namespace bornelle::services::pdf_test
