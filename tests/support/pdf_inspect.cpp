/*
 * Reads PDFs for tests by running command-line tools on them and parsing what they print.
 * pdftotext, pdfinfo, pdffonts and a qpdf dump give words with boxes, document fields, fonts and
 * metrics by plain text searches. pdf_text_runs goes deeper: QpdfObjects loads qpdf's JSON,
 * to_unicode_codes turns a font's ToUnicode table into a CodeMap, and decoded_runs applies those
 * maps to the content streams. Commands go through PdfTool, whose output() turns a failing tool
 * into an exception; qpdf_check calls run() instead.
 */
#include "tests/support/pdf_inspect.h"

#include "tests/support/host_program.h"

#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>
#include <stdexcept>

namespace bornelle::testing {

namespace {

// The PDF tools are the build machine's programs, also for a Windows test
// program under Wine, where a Windows path means nothing to them: each runs
// in the PDF's folder and is handed paths relative to it, with forward
// slashes, as UTF-8.
class PdfTool {
public:
    // path() and run() both rest on this folder, so a path from path() is right only in a command
    // run by a PdfTool for the same folder.
    explicit PdfTool(const std::filesystem::path& pdf) : m_folder(std::filesystem::absolute(pdf).parent_path()) {}

    std::string path(const std::filesystem::path& file) const
    {
        // For a PDF in /tmp/a, the file /tmp/b/y.png becomes "../b/y.png". A file on another
        // Windows drive has no relative path and gives an empty text.
        const std::u8string text = std::filesystem::absolute(file).lexically_relative(m_folder).generic_u8string();
        return {text.begin(), text.end()};
    }

    ChildResult run(const std::vector<std::string>& argv) const { return run_host_program(argv, m_folder); }

    // Standard output; throws when the tool fails.
    std::string output(const std::vector<std::string>& argv) const
    {
        ChildResult result = run(argv);
        if (result.exit_code != 0) {
            throw std::runtime_error(argv[0] + " failed (" + std::to_string(result.exit_code) + "): " + result.err);
        }
        return result.out;
    }

private:
    std::filesystem::path m_folder;
};

// Undoes XML escaping in a single pass, so that the result of one replacement is not read again:
// "&amp;lt;" becomes "&lt;", not "<".
std::string unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        if (end == std::string::npos) {
            // An ampersand with no semicolon after it is kept as plain text.
            out += text[i];
            continue;
        }
        const std::string entity = text.substr(i + 1, end - i - 1);
        if (entity == "lt") {
            out += '<';
        } else if (entity == "gt") {
            out += '>';
        } else if (entity == "amp") {
            out += '&';
        } else if (entity == "quot") {
            out += '"';
        } else if (entity == "apos") {
            out += '\'';
        } else {
            // Other entities, numeric ones included, are kept whole, with ampersand and semicolon.
            out += text.substr(i, end - i + 1);
        }
        i = end;
    }
    return out;
}

// Searches for the name as a plain substring, so it must not be the tail of another attribute in
// the tag. stod stops at the closing quote: width="595.5" gives 595.5. A missing attribute throws.
double attribute(const std::string& tag, const char* name)
{
    const std::string key = std::string(name) + "=\"";
    const std::size_t at = tag.find(key);
    if (at == std::string::npos) {
        throw std::runtime_error(std::string("pdftotext output without ") + name);
    }
    return std::stod(tag.substr(at + key.size()));
}

// Serves PdfLine and PdfWord alike, which share the names of the four edges.
template <class Box> void read_box(const std::string& tag, Box& box)
{
    box.x_min = attribute(tag, "xMin");
    box.y_min = attribute(tag, "yMin");
    box.x_max = attribute(tag, "xMax");
    box.y_max = attribute(tag, "yMax");
}

} // namespace

// Joins the words with one space, whatever gap the page shows between them.
std::string PdfLine::text() const
{
    std::string out;
    for (const PdfWord& word : words) {
        if (!out.empty()) {
            out += ' ';
        }
        out += word.text;
    }
    return out;
}

std::vector<PdfWord> PdfPage::words() const
{
    std::vector<PdfWord> out;
    for (const PdfLine& line : lines) {
        out.insert(out.end(), line.words.begin(), line.words.end());
    }
    return out;
}

// Ends each line with a newline, the last one too; a page without lines gives an empty text.
std::string PdfPage::text() const
{
    std::string out;
    for (const PdfLine& line : lines) {
        out += line.text() + "\n";
    }
    return out;
}

// Finds the phrase as consecutive whole words within one line. A phrase broken over two lines is
// not found, nor is a word that has a comma attached on the page but not in the phrase. Matches
// may overlap: "a a" is found twice in "a a a".
std::vector<PdfWord> PdfPage::find_all(const std::string& phrase) const
{
    std::vector<std::string> wanted;
    std::istringstream in(phrase);
    for (std::string part; in >> part;) {
        wanted.push_back(part);
    }
    std::vector<PdfWord> found;
    // With no words wanted, the loop below would match at each position, even one past the last
    // word.
    if (wanted.empty()) {
        return found;
    }
    for (const PdfLine& line : lines) {
        // Written as a sum because size() - wanted.size() would wrap around on a line shorter than
        // the phrase.
        for (std::size_t start = 0; start + wanted.size() <= line.words.size(); ++start) {
            bool match = true;
            for (std::size_t k = 0; k < wanted.size() && match; ++k) {
                match = line.words[start + k].text == wanted[k];
            }
            if (!match) {
                continue;
            }
            PdfWord box = line.words[start];
            box.text = phrase;
            // Widens the first word's box to the smallest rectangle around the whole match.
            for (std::size_t k = 1; k < wanted.size(); ++k) {
                const PdfWord& word = line.words[start + k];
                box.x_min = std::min(box.x_min, word.x_min);
                box.y_min = std::min(box.y_min, word.y_min);
                box.x_max = std::max(box.x_max, word.x_max);
                box.y_max = std::max(box.y_max, word.y_max);
            }
            found.push_back(box);
        }
    }
    return found;
}

// The first match in line order; further ones are dropped without notice, so use find_all() where
// the count matters.
std::optional<PdfWord> PdfPage::find(const std::string& phrase) const
{
    std::vector<PdfWord> all = find_all(phrase);
    if (all.empty()) {
        return std::nullopt;
    }
    return all.front();
}

// Walks the opening tags in document order and hangs each item on the latest page or line, so
// closing tags need no tracking. Tags of other kinds are passed over.
std::vector<PdfPage> pdf_pages(const std::filesystem::path& pdf)
{
    const PdfTool tool(pdf);
    const std::string xml = tool.output({"pdftotext", "-bbox-layout", "-enc", "UTF-8", tool.path(pdf), "-"});
    std::vector<PdfPage> pages;
    // \b keeps longer tag names with the same beginning from matching.
    static const std::regex tag_re(R"(<(page|line|word)\b([^>]*)>)");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tag_re); it != std::sregex_iterator(); ++it) {
        const std::string kind = (*it)[1];
        const std::string attrs = (*it)[2];
        if (kind == "page") {
            PdfPage page;
            page.width = attribute(attrs, "width");
            page.height = attribute(attrs, "height");
            pages.push_back(std::move(page));
        } else if (kind == "line") {
            if (pages.empty()) {
                throw std::runtime_error("pdftotext line outside a page");
            }
            PdfLine line;
            read_box(attrs, line);
            pages.back().lines.push_back(std::move(line));
        } else {
            if (pages.empty() || pages.back().lines.empty()) {
                throw std::runtime_error("pdftotext word outside a line");
            }
            PdfWord word;
            read_box(attrs, word);
            // The regex matches only the opening tag; the word's text runs from the end of that
            // match to the next "</word>".
            const std::size_t text_start = static_cast<std::size_t>(it->position(0) + it->length(0));
            const std::size_t text_end = xml.find("</word>", text_start);
            word.text = unescape(xml.substr(text_start, text_end - text_start));
            pages.back().lines.back().words.push_back(std::move(word));
        }
    }
    return pages;
}

// Splits each line at its first colon, so a value may hold colons: "Title:   A: B" gives the field
// "Title" with "A: B". A name that comes twice keeps its last value.
PdfInfo pdf_info(const std::filesystem::path& pdf)
{
    const PdfTool tool(pdf);
    const std::string out = tool.output({"pdfinfo", "-enc", "UTF-8", tool.path(pdf)});
    PdfInfo info;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        std::string value = line.substr(colon + 1);
        // For an empty or all-blank value find_first_not_of gives npos, and erase then clears the
        // whole text.
        value.erase(0, value.find_first_not_of(' '));
        info.fields[line.substr(0, colon)] = value;
    }
    if (auto pages = info.fields.find("Pages"); pages != info.fields.end()) {
        info.pages = std::stoi(pages->second);
    }
    if (auto title = info.fields.find("Title"); title != info.fields.end()) {
        info.title = title->second;
    }
    return info;
}

// A subset font carries six letters and a plus sign in front: in "ABCDEF+Serif" the plus is at
// index 6, and substr(7) gives "Serif". Only the position is checked, so a plus elsewhere leaves
// the name whole.
std::string PdfFont::base_name() const
{
    const std::size_t plus = name.find('+');
    return plus == 6 ? name.substr(7) : name;
}

std::vector<PdfFont> pdf_fonts(const std::filesystem::path& pdf)
{
    // Columns: name type encoding emb sub uni object ID; the type may hold a
    // space ("CID TrueType"), so the flags are read from the right.
    const PdfTool tool(pdf);
    const std::string out = tool.output({"pdffonts", tool.path(pdf)});
    std::vector<PdfFont> fonts;
    std::istringstream in(out);
    int line_no = 0;
    for (std::string line; std::getline(in, line); ++line_no) {
        // The first two lines are the column heads and the dashes under them.
        if (line_no < 2 || line.empty()) {
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream cells_in(line);
        for (std::string cell; cells_in >> cell;) {
            cells.push_back(cell);
        }
        // Name, a type of one word, encoding, three flags and the two numbers of the object ID
        // make eight cells at least.
        if (cells.size() < 8) {
            continue;
        }
        // "ABCDEF+Serif CID TrueType Identity-H yes yes yes 12 0" has n = 9: emb is cells[4], sub
        // is cells[5], and the loop joins cells 1 and 2 to "CID TrueType", stopping before the
        // encoding in cells[3].
        const std::size_t n = cells.size();
        PdfFont font;
        font.name = cells[0];
        font.embedded = cells[n - 5] == "yes";
        font.subset = cells[n - 4] == "yes";
        for (std::size_t k = 1; k + 6 < n; ++k) {
            font.type += (font.type.empty() ? "" : " ") + cells[k];
        }
        fonts.push_back(std::move(font));
    }
    return fonts;
}

std::map<std::string, FontMetrics> pdf_font_metrics(const std::filesystem::path& pdf)
{
    const PdfTool tool(pdf);
    // --qdf writes the dictionaries as uncompressed text, and without object streams each
    // descriptor stands between its own "obj" and "endobj", which the search below relies on.
    const std::string qdf = tool.output({"qpdf", "--qdf", "--object-streams=disable", tool.path(pdf), "-"});
    std::map<std::string, FontMetrics> metrics;
    // std::regex recurses per character: run it on each descriptor's own
    // dictionary only, never across the font streams.
    static const std::regex name_re(R"(/FontName\s*/(?:[A-Z]{6}\+)?([^\s/\[<>]+))");
    static const std::regex ascent_re(R"(/Ascent\s+(-?[0-9.]+))");
    static const std::regex descent_re(R"(/Descent\s+(-?[0-9.]+))");
    // Hits are the descriptors themselves and also the fonts that refer to one; a font's own
    // dictionary lacks the metrics, so it fails the searches below and adds nothing.
    for (std::size_t at = qdf.find("/FontDescriptor"); at != std::string::npos;
         at = qdf.find("/FontDescriptor", at + 1)) {
        // The space in front keeps the search from stopping at the tail of an "endobj".
        const std::size_t begin = qdf.rfind(" obj", at);
        const std::size_t end = qdf.find("endobj", at);
        if (begin == std::string::npos || end == std::string::npos) {
            continue;
        }
        const std::string body = qdf.substr(begin, end - begin);
        std::smatch name;
        std::smatch ascent;
        std::smatch descent;
        if (std::regex_search(body, name, name_re) && std::regex_search(body, ascent, ascent_re) &&
            std::regex_search(body, descent, descent_re)) {
            // The key is the name without its subset prefix. Several subsets of one font share it,
            // and the last in the file wins.
            metrics[name[1]] = FontMetrics{std::stod(ascent[1]), std::stod(descent[1])};
        }
    }
    return metrics;
}

// qpdf ends with a code other than 0 for warnings as well as errors, so either fails the check.
// Its messages are returned with the verdict, not thrown.
QpdfCheck qpdf_check(const std::filesystem::path& pdf)
{
    const PdfTool tool(pdf);
    ChildResult result = tool.run({"qpdf", "--check", tool.path(pdf)});
    return QpdfCheck{result.exit_code == 0, result.out + result.err};
}

namespace {

using nlohmann::json;

// Gathers six bits per character and writes a byte once eight are there. "TWE=" has the values 19,
// 22 and 4: after two characters 12 bits give 77 ("M") and leave 4; the third makes 10, which give
// 97 ("a") and leave 2 unused.
std::string base64_decoded(const std::string& text)
{
    static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const std::size_t value = ALPHABET.find(c);
        if (value == std::string::npos) {
            // Skips padding and line breaks, as it does other characters outside the alphabet.
            continue;
        }
        // Bits already written move up and fall off the top of the unsigned; the mask below hides
        // those still there.
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// The limits are where 7, 11 and 16 bits run out. U+20AC takes the three-byte branch: 0xE0 | 2,
// 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
void append_utf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 hex digits (a ToUnicode destination) as UTF-8.
std::string utf16_hex_text(const std::string& hex)
{
    std::vector<char32_t> units;
    // Four digits make one unit; a shorter rest at the end is dropped.
    for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
        units.push_back(static_cast<char32_t>(std::stoul(hex.substr(i, 4), nullptr, 16)));
    }
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i] >= 0xD800 && units[i] < 0xDC00 && i + 1 < units.size()) {
            // A surrogate pair makes one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            append_utf8(out, 0x10000 + ((units[i] - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            append_utf8(out, units[i]);
        }
    }
    return out;
}

// Keeps the whole PDF as qpdf's JSON, with an index from reference to object. The index points
// into m_all, which therefore must not change after the constructor, and the references handed out
// live only as long as this object.
class QpdfObjects {
public:
    explicit QpdfObjects(const std::filesystem::path& pdf)
        : m_all(json::parse(PdfTool(pdf).output(
              {"qpdf", "--json", "--json-stream-data=inline", "--decode-level=generalized", PdfTool(pdf).path(pdf)})))
    {
        for (const json& part : m_all.at("qpdf")) {
            for (auto it = part.begin(); it != part.end(); ++it) {
                // The key "obj:12 0 R" is stored as "12 0 R", the form that references take
                // elsewhere in the JSON. Keys without the prefix, such as the trailer, are left
                // out.
                if (it.key().rfind("obj:", 0) == 0) {
                    m_objects[it.key().substr(4)] = &it.value();
                }
            }
        }
    }

    const json& pages() const { return m_all.at("pages"); }

    // A dictionary value, following an indirect reference.
    const json& resolve(const json& value) const
    {
        // A string is taken for a reference, and at() throws if no object has it. PDF names are
        // strings in this JSON too, so they must not be passed in.
        if (value.is_string()) {
            const json& object = *m_objects.at(value.get<std::string>());
            // An object holds either a plain value or a stream; of a stream, the dictionary is
            // returned.
            return object.contains("value") ? object.at("value") : object.at("stream").at("dict");
        }
        return value;
    }

    std::string stream_data(const std::string& reference) const
    {
        // The data is inline as base64 because of the options given to qpdf, and
        // --decode-level=generalized has already undone filters such as Flate.
        return base64_decoded(m_objects.at(reference)->at("stream").at("data").get<std::string>());
    }

private:
    json m_all;
    std::map<std::string, const json*> m_objects;
};

using CodeMap = std::map<unsigned, std::string>;

// Reads both kinds of section that start with "beginbf": beginbfchar lists pairs of code and text,
// beginbfrange lists a first code, a last code, and either one starting text or a bracketed list
// with a text for each code.
CodeMap to_unicode_codes(const std::string& cmap)
{
    CodeMap codes;
    for (std::size_t at = cmap.find("beginbf"); at != std::string::npos; at = cmap.find("beginbf", at + 1)) {
        const bool range = cmap.compare(at, 12, "beginbfrange") == 0;
        // find gives npos when the end mark is missing; min then makes the section run to the end
        // of the table.
        const std::size_t end = std::min(cmap.find("endbf", at), cmap.size());
        // Hex strings, and "[" "]" around a range's list of destinations.
        std::vector<std::string> tokens;
        for (std::size_t i = at; i < end; ++i) {
            if (cmap[i] == '[' || cmap[i] == ']') {
                tokens.emplace_back(1, cmap[i]);
            } else if (cmap[i] == '<') {
                const std::size_t close = cmap.find('>', i);
                tokens.push_back(cmap.substr(i + 1, close - i - 1));
                i = close;
            }
        }
        auto code = [](const std::string& hex) { return static_cast<unsigned>(std::stoul(hex, nullptr, 16)); };
        for (std::size_t i = 0; i + 1 < tokens.size();) {
            // The pair <0003> <0041> maps code 3 to "A".
            if (!range) {
                codes[code(tokens[i])] = utf16_hex_text(tokens[i + 1]);
                i += 2;
                continue;
            }
            const unsigned first = code(tokens[i]);
            const unsigned last = code(tokens[i + 1]);
            i += 2;
            if (i < tokens.size() && tokens[i] == "[") {
                ++i;
                for (unsigned c = first; c <= last && i < tokens.size() && tokens[i] != "]"; ++c, ++i) {
                    codes[c] = utf16_hex_text(tokens[i]);
                }
                // Skips list entries beyond the last code and then the closing bracket, so that
                // the next range begins at its first code.
                while (i < tokens.size() && tokens[i] != "]") {
                    ++i;
                }
                ++i;
            } else if (i < tokens.size()) {
                // The target counts up with the code: <0003> <0005> <0041> maps 3, 4 and 5 to "A",
                // "B" and "C".
                const unsigned target = code(tokens[i++]);
                for (unsigned c = first; c <= last; ++c) {
                    std::string one;
                    append_utf8(one, target + (c - first));
                    codes[c] = one;
                }
            }
        }
    }
    return codes;
}

// The texts of the text operators of one content stream: "/F Tf" chooses
// the map, every hex string of a Tj or TJ is decoded two bytes a code.
std::vector<std::string> decoded_runs(const std::string& content, const std::map<std::string, CodeMap>& fonts)
{
    // run gathers the strings of an array until the operator after it: "[<0003> -20 <0004>] TJ"
    // gives one run with the texts of both codes, and the spacing number is passed over.
    std::vector<std::string> runs;
    std::string run;
    std::string last_name;
    const CodeMap* font = nullptr;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '/') {
            std::size_t end = i + 1;
            while (end < content.size() && std::string_view(" \n\r\t/[]<>()").find(content[end]) == std::string::npos) {
                ++end;
            }
            // Each name is remembered, whatever it is for; a Tf that follows takes the latest as
            // its font.
            last_name = content.substr(i + 1, end - i - 1);
            // The loop's ++i then lands on the delimiter, which may itself open a name or a
            // string.
            i = end - 1;
        } else if (c == '<' && i + 1 < content.size() && content[i + 1] != '<') {
            const std::size_t end = content.find('>', i);
            const std::string hex = content.substr(i + 1, end - i - 1);
            for (std::size_t k = 0; k + 4 <= hex.size(); k += 4) {
                const unsigned code = static_cast<unsigned>(std::stoul(hex.substr(k, 4), nullptr, 16));
                auto found = font ? font->find(code) : CodeMap::const_iterator();
                // A code without a font map or an entry in it becomes U+FFFD (EF BF BD in UTF-8),
                // so text that cannot be read back shows in the result.
                run += font && found != font->end() ? found->second : "\xEF\xBF\xBD";
            }
            i = end;
        } else if (content.compare(i, 2, "Tf") == 0) {
            auto it = fonts.find(last_name);
            // A font without a map clears the choice, so that its codes are not read with the map
            // of the font before it.
            font = it == fonts.end() ? nullptr : &it->second;
            ++i;
        } else if (content.compare(i, 2, "TJ") == 0 || content.compare(i, 2, "Tj") == 0) {
            // Pushed even when empty, so that each operator found leaves one entry.
            runs.push_back(run);
            run.clear();
            ++i;
        }
    }
    return runs;
}

} // namespace

// Gives one list of runs per page, in page order. The maps are built anew for each page, since the
// same resource name may mean another font there.
std::vector<std::vector<std::string>> pdf_text_runs(const std::filesystem::path& pdf)
{
    const QpdfObjects objects(pdf);
    std::vector<std::vector<std::string>> pages;
    for (const json& page : objects.pages()) {
        const json& dict = objects.resolve(page.at("object"));
        std::map<std::string, CodeMap> fonts;
        const json& resources = objects.resolve(dict.at("/Resources"));
        if (resources.contains("/Font")) {
            const json& font_dict = objects.resolve(resources.at("/Font"));
            for (auto it = font_dict.begin(); it != font_dict.end(); ++it) {
                const json& font = objects.resolve(it.value());
                if (font.contains("/ToUnicode")) {
                    // Drops the leading slash, because decoded_runs looks names up without it.
                    // Fonts without /ToUnicode get no entry.
                    fonts[it.key().substr(1)] =
                        to_unicode_codes(objects.stream_data(font.at("/ToUnicode").get<std::string>()));
                }
            }
        }
        std::vector<std::string> runs;
        for (const json& content : page.at("contents")) {
            std::vector<std::string> more = decoded_runs(objects.stream_data(content.get<std::string>()), fonts);
            runs.insert(runs.end(), more.begin(), more.end());
        }
        pages.push_back(std::move(runs));
    }
    return pages;
}

std::filesystem::path render_page_png(const std::filesystem::path& pdf, int page, int dpi,
                                      const std::filesystem::path& png_stem)
{
    const PdfTool tool(pdf);
    // -f and -l name the same page, and -singlefile keeps pdftoppm from adding a page number, so
    // the file is the stem plus ".png".
    tool.output({"pdftoppm", "-png", "-r", std::to_string(dpi), "-f", std::to_string(page), "-l", std::to_string(page),
                 "-singlefile", tool.path(pdf), tool.path(png_stem)});
    std::filesystem::path png = png_stem;
    // Appended, because replace_extension would turn a stem like "page.1" into "page.png".
    png += ".png";
    return png;
}

} // namespace bornelle::testing
