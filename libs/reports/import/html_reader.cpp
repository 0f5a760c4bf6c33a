/*
 * Turns a path into an HtmlDocument holding decoded text. The path is checked first, then the page
 * is read; a frameset page leads to a second read, of its main frame's file, while any other page
 * must itself hold a known marker. The frame is found by scanning the tag text directly, without
 * building a tree. Refusals made here are HtmlReadError with a message for the user.
 */
#include "reports/import/html_reader.h"

#include "base/core/logging.h"
#include "base/models/errors.h"
#include "platform/file_bytes.h"
#include "platform/path_text.h"
#include "reports/import/ascii_search.h"
#include "reports/import/report_markers.h"
#include "reports/import/report_page_paths.h"
#include "reports/import/text_decoding.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace bornelle::services {

namespace fs = std::filesystem;
using models::HtmlDocument;
using models::HtmlReadError;

namespace {

// Beside both families' markers, the reader knows a page by the loops
// page's name in its text.
constexpr AsciiPhrase LOOPS_PAGE_MARKER("loopsitem.html");
// Markers must be lower case while LOOPS_PAGE is a file name with its own spelling; this stops the
// build if the two names ever differ by more than case.
static_assert(platform::iequals_ascii(LOOPS_PAGE_MARKER.phrase(), LOOPS_PAGE));

constexpr AsciiPhrase FRAMESET_TAG("<frameset");
constexpr AsciiPhrase FRAME_TAG("<frame");
constexpr AsciiPhrase NAME_ATTRIBUTE("name");
constexpr AsciiPhrase SRC_ATTRIBUTE("src");
constexpr AsciiPhrase MAIN_VALUE("main");

fs::path resolved(const fs::path& path)
{
    // weakly_canonical accepts a path that does not exist, so callers can test for existence
    // afterwards and name the full path in their message.
    return fs::weakly_canonical(fs::absolute(path));
}

// Reads and decodes a page; `shown` is the path named in the refusal.
DecodedText read_page(const fs::path& page, const fs::path& shown)
{
    std::string bytes = platform::read_file_bytes(page);
    if (platform::is_blank_bytes(bytes)) {
        throw HtmlReadError("Fichier HTML vide : " + platform::path_text(shown));
    }
    return decode_report_bytes(bytes);
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_quote(char c)
{
    return c == '"' || c == '\'';
}

std::size_t skip_blanks(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && is_blank(text[pos])) {
        ++pos;
    }
    return pos;
}

// What stands before an attribute's name in a tag: the blank that separates
// attributes, the quote that closed the value before, or the "/" of a
// self-closing form. Anything else ("-" of data-name, ":" of x:name) means
// `pos` is inside a longer name.
bool starts_attribute_name(std::string_view text, std::size_t pos)
{
    return pos > 0 && (is_blank(text[pos - 1]) || is_quote(text[pos - 1]) || text[pos - 1] == '/');
}

// At `pos` stands `attribute`, as a whole name, then blanks, "=", blanks and
// an opening quote. Gives the position just after the quote.
std::optional<std::size_t> attribute_value_start(std::string_view text, std::size_t pos, const AsciiPhrase& attribute)
{
    if (!starts_attribute_name(text, pos)) {
        return std::nullopt;
    }
    if (!attribute.matches_at(text, pos)) {
        return std::nullopt;
    }
    pos = skip_blanks(text, pos + attribute.phrase().size());
    if (pos >= text.size() || text[pos] != '=') {
        return std::nullopt;
    }
    pos = skip_blanks(text, pos + 1);
    if (pos >= text.size() || !is_quote(text[pos])) {
        return std::nullopt;
    }
    return pos + 1;
}

// The src of the frame tag opened at `open`, when the tag names itself
// "main" before giving a usable src.
std::optional<std::string_view> main_frame_src(std::string_view text, std::size_t open)
{
    std::size_t after = open + FRAME_TAG.phrase().size();
    // "<frame" also begins "<frameset": there the next character is s, a word character, so the
    // tag is passed over.
    if (after >= text.size() || is_ascii_word_char(text[after])) {
        return std::nullopt;
    }
    std::size_t close = text.find('>', after);
    if (close == std::string_view::npos) {
        close = text.size();
    }
    // Cut at the end only, never at the front, so that positions found in `tag` are valid in
    // `text` too.
    std::string_view tag = text.substr(0, close);

    for (std::size_t n = NAME_ATTRIBUTE.find_in(tag, after); n != std::string_view::npos;
         n = NAME_ATTRIBUTE.find_in(tag, n + 1)) {
        auto value = attribute_value_start(tag, n, NAME_ATTRIBUTE);
        if (!value || !MAIN_VALUE.matches_at(tag, *value)) {
            continue;
        }
        // The closing quote must follow at once: name="main" is accepted, name="main2" is not, and
        // the search goes on to the next "name" in the tag.
        std::size_t end_quote = *value + MAIN_VALUE.phrase().size();
        if (end_quote >= tag.size() || !is_quote(tag[end_quote])) {
            continue;
        }
        for (std::size_t s = SRC_ATTRIBUTE.find_in(tag, end_quote + 1); s != std::string_view::npos;
             s = SRC_ATTRIBUTE.find_in(tag, s + 1)) {
            // Only the attribute has to stand inside the tag; its quoted
            // value may hold a ">".
            auto start = attribute_value_start(tag, s, SRC_ATTRIBUTE);
            if (!start) {
                continue;
            }
            std::size_t end = *start;
            // Runs over the whole text, not `tag`, because a ">" inside the value would have cut
            // the tag short.
            while (end < text.size() && !is_quote(text[end])) {
                ++end;
            }
            // An empty or unclosed value does not count; the search moves on to a later src.
            if (end < text.size() && end > *start) {
                return text.substr(*start, end - *start);
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> find_main_frame_src(std::string_view text)
{
    // Resuming one character further is enough, since the phrase cannot overlap itself. The view
    // returned points into `text`, which must outlive it.
    for (std::size_t open = FRAME_TAG.find_in(text); open != std::string_view::npos;
         open = FRAME_TAG.find_in(text, open + 1)) {
        if (auto src = main_frame_src(text, open)) {
            return src;
        }
    }
    return std::nullopt;
}

// "/" and "\" both separate folders in a frame's src, whatever the system.
fs::path src_path(std::string_view src)
{
    std::string text(src);
    std::replace(text.begin(), text.end(), '\\', '/');
    return platform::path_from_text(text).make_preferred();
}

// A path ending in a separator iterates with an empty last part; skipping it makes "pages/item/"
// give "item", where filename() would give nothing.
fs::path last_component(const fs::path& path)
{
    fs::path last;
    for (const fs::path& part : path) {
        if (!part.empty()) {
            last = part;
        }
    }
    return last;
}

struct MainFrame {
    fs::path content_path;
    fs::path companion_dir;
};

// Tries three places in turn: the src relative to the frameset's folder, the src's last component
// inside the companion folder, then the loops page in that folder. With src "other/page.html"
// beside report.html, the second try is report_files/page.html.
MainFrame locate_main_frame(const fs::path& source, std::string_view text)
{
    auto src = find_main_frame_src(text);
    if (!src) {
        throw HtmlReadError("Format frameset non reconnu (frame 'main' introuvable) : " + platform::path_text(source));
    }
    fs::path folder = source.parent_path();
    fs::path relative = src_path(*src);
    // Frames are followed into the "{stem}_files" folder only.
    fs::path companion = companion_folders(source)[0];
    bool companion_exists = fs::exists(companion);

    fs::path candidate = resolved(folder / relative);
    // Only the file name is kept, so a src written with a folder name that has since changed still
    // finds its page in the companion folder.
    if (!fs::exists(candidate) && companion_exists) {
        candidate = resolved(companion / last_component(relative));
    }
    if (!fs::exists(candidate)) {
        fs::path loops = companion / LOOPS_PAGE;
        if (!fs::exists(loops)) {
            throw HtmlReadError("Contenu principal introuvable pour le frameset : " + platform::path_text(source));
        }
        candidate = resolved(loops);
    }
    // Without a companion folder, the folder of the page actually found stands in for it.
    return {candidate, companion_exists ? companion : candidate.parent_path()};
}

// TBC markers are not consulted, so a page is accepted only for what it holds of the other
// families or the loops page's name.
bool has_known_content(std::string_view text)
{
    return any_marker_in(FERMETURE_MARKERS, text) || LOOPS_PAGE_MARKER.found_in(text) ||
           any_marker_in(COORDONNEES_MARKERS, text);
}

bool is_loops_page(const fs::path& path)
{
    return platform::iequals_ascii(platform::path_text(path.filename()), LOOPS_PAGE);
}

} // namespace

HtmlDocument read_html(const fs::path& path)
{
    const fs::path source = resolved(path);
    if (!fs::exists(source)) {
        throw HtmlReadError("Fichier HTML introuvable : " + platform::path_text(source));
    }
    if (!fs::is_regular_file(source)) {
        throw HtmlReadError("Le chemin ne pointe pas vers un fichier : " + platform::path_text(source));
    }
    // The extension is checked before any byte is read, and on the resolved path, so a symbolic
    // link is judged by its target's name.
    if (!has_report_page_extension(source)) {
        throw HtmlReadError("Extension non reconnue : " + platform::path_text(source.extension()));
    }

    DecodedText page = read_page(source, source);
    // Tested before the known markers: a frameset page is often a mere shell, and its own text
    // need not contain any of them.
    if (FRAMESET_TAG.found_in(page.text)) {
        MainFrame frame = locate_main_frame(source, page.text);
        // The frame's page is named in the refusal if it is blank, since the frameset page itself
        // was not.
        DecodedText content = read_page(frame.content_path, frame.content_path);
        get_logger("html_reader")
            ->info("Format frameset d\u00e9tect\u00e9, contenu charg\u00e9 depuis {}",
                   platform::path_text(frame.content_path.filename()));
        // Both paths are kept: `source` is the file asked for, frame.content_path the one the text
        // came from. For a single page they are the same.
        return HtmlDocument{source, frame.content_path, std::move(content.text), std::move(content.encoding),
                            true,   frame.companion_dir};
    }

    if (!has_known_content(page.text)) {
        throw HtmlReadError("Format HTML CHC non reconnu (fermeture des boucles ou coordonn\u00e9es ajust\u00e9es 4.4 "
                            "attendu) : " +
                            platform::path_text(source));
    }
    // A loops page opened directly already sits among its companion files, so its own folder is
    // given. Any other single page leaves this empty.
    std::optional<fs::path> companion;
    if (is_loops_page(source)) {
        companion = source.parent_path();
    }
    return HtmlDocument{source, source, std::move(page.text), std::move(page.encoding), false, companion};
}

} // namespace bornelle::services
