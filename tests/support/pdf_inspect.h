#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bornelle::testing {

// A word as pdftotext -bbox-layout boxes it: points, origin at the top-left
// corner of the page, y growing downwards. yMin is the baseline minus the
// font's ascent, yMax the baseline minus its (negative) descent.
struct PdfWord {
    std::string text;
    double x_min = 0;
    double y_min = 0;
    double x_max = 0;
    double y_max = 0;
};

// One line of text as poppler groups it.
struct PdfLine {
    std::vector<PdfWord> words;
    double x_min = 0;
    double y_min = 0;
    double x_max = 0;
    double y_max = 0;
    std::string text() const; // the words joined by one space
};

struct PdfPage {
    double width = 0;
    double height = 0;
    std::vector<PdfLine> lines;

    std::vector<PdfWord> words() const;
    std::string text() const; // every line, one per row
    // The consecutive words of one line that spell `phrase` (words separated
    // by single spaces), as one box; nothing when absent.
    std::optional<PdfWord> find(const std::string& phrase) const;
    std::vector<PdfWord> find_all(const std::string& phrase) const;
};

// Every page's words. Throws when pdftotext fails.
std::vector<PdfPage> pdf_pages(const std::filesystem::path& pdf);

struct PdfInfo {
    int pages = 0;
    std::string title;
    std::map<std::string, std::string> fields; // every "Key: value" line of pdfinfo
};
PdfInfo pdf_info(const std::filesystem::path& pdf);

struct PdfFont {
    std::string name; // as written, with its subset prefix (ABCDEF+Name)
    std::string type;
    bool embedded = false;
    bool subset = false;
    std::string base_name() const; // the name without its subset prefix
};
std::vector<PdfFont> pdf_fonts(const std::filesystem::path& pdf);

// Ascent and descent of the fonts' descriptors, in thousandths of the font
// size (descent negative), by base font name. pdftotext builds its boxes
// from these, so a baseline is y_max + descent * size / 1000.
struct FontMetrics {
    double ascent = 0;
    double descent = 0;
};
std::map<std::string, FontMetrics> pdf_font_metrics(const std::filesystem::path& pdf);

struct QpdfCheck {
    bool ok = false;
    std::string output;
};
QpdfCheck qpdf_check(const std::filesystem::path& pdf);

// What each text operator of each page draws, as a viewer's copy or search
// reads it: its codes decoded through its font's ToUnicode map (qpdf reads
// the file). A code the map lacks reads as U+FFFD.
std::vector<std::vector<std::string>> pdf_text_runs(const std::filesystem::path& pdf);

// Renders one page (1-based) to a PNG next to `png_stem` (pdftoppm adds
// nothing because of -singlefile); returns the PNG's path.
std::filesystem::path render_page_png(const std::filesystem::path& pdf, int page, int dpi,
                                      const std::filesystem::path& png_stem);

} // namespace bornelle::testing
