/*
 * Exercises read_html on pages written to a temporary folder or taken from fixtures, and checks
 * either the error it throws or the fields of the HtmlDocument it returns. The parameterized
 * suites keep one rule per table row: the shared test body lays out the row's files, reads the
 * page and compares. The remaining tests need a setup of their own, such as a symbolic link, a log
 * sink or changed permissions. Refusals pass through message_of, which turns an HtmlReadError into
 * its text, so the tables compare whole messages, paths included. System failures stay apart from
 * these as fs::filesystem_error.
 */
#include "reports/import/html_reader.h"

#include "base/core/logging.h"
#include "base/models/errors.h"
#include "platform/path_text.h"

#include "tests/support/temp_dir.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ostream_sink.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace bornelle::services;
using bornelle::models::HtmlDocument;
using bornelle::models::HtmlReadError;
using bornelle::testing::fixture;
using bornelle::testing::read_file;
using bornelle::testing::TempDir;
using bornelle::testing::write_file;
namespace fs = std::filesystem;

namespace {

// Holds one of the markers that ReadHtmlMarker tries, so a test using this page can be refused for
// its path, extension or permissions but not for its content.
const std::string LOOP_PAGE = "<html><body><h1>Loop Closure Report</h1></body></html>";
const std::string NOT_CHC = "Format HTML CHC non reconnu (fermeture des boucles ou coordonn\u00e9es ajust\u00e9es 4.4 "
                            "attendu) : ";
// Expected when the page is recognised as a frameset but no frame tag qualifies; the path that
// follows is that of the frameset page.
const std::string NO_MAIN_FRAME = "Format frameset non reconnu (frame 'main' introuvable) : ";
// Expected when the main frame was found but the page it points to was not; the path is again that
// of the frameset page.
const std::string NO_CONTENT = "Contenu principal introuvable pour le frameset : ";

// Inserts the tags as they are, without escaping, so a case can also pass malformed tags or text
// that stands outside a tag.
std::string frameset(const std::string& frame_tags)
{
    return "<html><frameset cols=\"20%,80%\">" + frame_tags + "</frameset></html>";
}

// Catches HtmlReadError only. A filesystem_error leaves the function and fails the calling test,
// which keeps refusals and system failures distinct. A read that succeeds gives a text that equals
// none of the expected messages, so a missing refusal shows up as a mismatch.
std::string message_of(const fs::path& path)
{
    try {
        read_html(path);
    } catch (const HtmlReadError& e) {
        return e.what();
    }
    return "(no refusal)";
}

// Each refusal: the files a case lays out, the path it reads, the message.
struct RefusalCase {
    const char* rule;
    // A function rather than a ready path, because the temporary folder exists only once the test
    // runs, after the table has been built. It returns the path to read, which need not exist.
    std::function<fs::path(const TempDir&)> lay_out;
    // Gets the same folder as lay_out, since most messages contain the full path.
    std::function<std::string(const TempDir&)> message;
};

class ReadHtmlRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ReadHtmlRefusal, FailsWithTheMessageTheUserSees)
{
    TempDir dir;
    fs::path path = GetParam().lay_out(dir);
    EXPECT_EQ(message_of(path), GetParam().message(dir));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ReadHtmlRefusal,
    ::testing::Values(
        RefusalCase{"missing_file", [](const TempDir& d) { return d / "absent.html"; },
                    [](const TempDir& d) { return "Fichier HTML introuvable : " + (d / "absent.html").string(); }},
        RefusalCase{"folder",
                    [](const TempDir& d) {
                        // The folder has an accepted extension, so the refusal must come from what
                        // the path points to and not from its name.
                        fs::create_directory(d / "rapport.html");
                        return d / "rapport.html";
                    },
                    [](const TempDir& d) {
                        return "Le chemin ne pointe pas vers un fichier : " + (d / "rapport.html").string();
                    }},
        RefusalCase{"other_extension",
                    [](const TempDir& d) {
                        // The content would be accepted in an .html file, so the extension alone
                        // causes the refusal.
                        write_file(d / "rapport.txt", LOOP_PAGE);
                        return d / "rapport.txt";
                    },
                    [](const TempDir&) { return std::string("Extension non reconnue : .txt"); }},
        RefusalCase{"extension_as_written",
                    [](const TempDir& d) {
                        // The message quotes the extension as the file name spells it. Although
                        // the comparison ignores case, ".Txt" must not be reported as ".txt".
                        write_file(d / "rapport.Txt", LOOP_PAGE);
                        return d / "rapport.Txt";
                    },
                    [](const TempDir&) { return std::string("Extension non reconnue : .Txt"); }},
        RefusalCase{"no_extension",
                    [](const TempDir& d) {
                        // The extension is empty here, so the message ends right after the colon
                        // and its space.
                        write_file(d / "rapport", LOOP_PAGE);
                        return d / "rapport";
                    },
                    [](const TempDir&) { return std::string("Extension non reconnue : "); }},
        RefusalCase{"empty_file",
                    [](const TempDir& d) {
                        fs::copy_file(fixture("reader/empty.html"), d / "vide.html");
                        return d / "vide.html";
                    },
                    [](const TempDir& d) { return "Fichier HTML vide : " + (d / "vide.html").string(); }},
        RefusalCase{"blank_lines_only",
                    [](const TempDir& d) {
                        // The file has three bytes, yet it counts as empty: blank content decides,
                        // not a size of zero.
                        write_file(d / "blanc.html", "\n\n\n");
                        return d / "blanc.html";
                    },
                    [](const TempDir& d) { return "Fichier HTML vide : " + (d / "blanc.html").string(); }},
        RefusalCase{"every_blank_byte",
                    [](const TempDir& d) {
                        // These are the six characters that isspace accepts in the C locale. If
                        // the reader overlooked one of them, the page would no longer count as
                        // blank and the "vide" message would not appear.
                        write_file(d / "blanc.html", " \t\n\v\f\r");
                        return d / "blanc.html";
                    },
                    [](const TempDir& d) { return "Fichier HTML vide : " + (d / "blanc.html").string(); }},
        RefusalCase{"page_of_another_kind",
                    [](const TempDir& d) {
                        // This page must get past the blank check and then fail for want of a
                        // known format, so the message is the format one.
                        fs::copy_file(fixture("reader/other_kind.html"), d / "autre.html");
                        return d / "autre.html";
                    },
                    [](const TempDir& d) { return NOT_CHC + (d / "autre.html").string(); }},
        RefusalCase{"frameset_without_main_frame",
                    [](const TempDir& d) {
                        // A frame tag is present, but its name is "menu". The page is therefore
                        // handled as a frameset and refused for its missing main frame, not as an
                        // unknown format.
                        write_file(d / "rapport.html", frameset("<frame name=\"menu\" src=\"menu.html\">"));
                        return d / "rapport.html";
                    },
                    [](const TempDir& d) { return NO_MAIN_FRAME + (d / "rapport.html").string(); }},
        RefusalCase{"frameset_moved_without_companion_folder",
                    [](const TempDir& d) {
                        // Only the page is copied, not the rapport_files folder that stands beside
                        // it in the fixtures. Neither the src path nor the search in the companion
                        // folder can then find a content page.
                        fs::copy_file(fixture("reader/frameset/rapport.html"), d / "rapport.html");
                        return d / "rapport.html";
                    },
                    [](const TempDir& d) { return NO_CONTENT + (d / "rapport.html").string(); }},
        RefusalCase{"frameset_content_page_blank",
                    [](const TempDir& d) {
                        // The frameset page itself is sound and the blank one is its content page,
                        // so the message must name page.html and not rapport.html.
                        write_file(d / "rapport.html", frameset("<frame name=\"main\" src=\"page.html\">"));
                        write_file(d / "page.html", "  \r\n");
                        return d / "rapport.html";
                    },
                    [](const TempDir& d) { return "Fichier HTML vide : " + (d / "page.html").string(); }}),
    bornelle::testing::RuleName());

// Covers the short extension .htm as well as upper case. Lower case serves the comparison only:
// source_path keeps the name RAPPORT.HTM.
TEST(ReadHtml, ComparesTheExtensionInLowerCase)
{
    TempDir dir;
    write_file(dir / "RAPPORT.HTM", LOOP_PAGE);
    HtmlDocument document = read_html(dir / "RAPPORT.HTM");
    EXPECT_EQ(document.source_path, dir / "RAPPORT.HTM");
    EXPECT_EQ(document.content, LOOP_PAGE);
}

// Reads "../lien.html" from inside sub, which takes two steps to resolve: the relative path leads
// to the link in the temporary folder, and the link leads to vrai.html. The expected paths are
// built from dir directly, so TempDir must hand out a path that is itself free of links.
TEST(ReadHtml, MakesTheSourcePathAbsoluteWithLinksResolved)
{
    TempDir dir;
    fs::copy_file(fixture("reader/loop_closure.html"), dir / "vrai.html");
    fs::create_directory(dir / "sub");
    fs::create_symlink(dir / "vrai.html", dir / "lien.html");
    // The current folder belongs to the whole process. It is saved here and put back on both ways
    // out, since a relative path in a later test would otherwise resolve from sub.
    fs::path previous = fs::current_path();
    fs::current_path(dir / "sub");
    HtmlDocument document;
    // The exception is rethrown after the folder is restored, so a failing read is still reported
    // by GoogleTest.
    try {
        document = read_html(fs::path("..") / "lien.html");
    } catch (...) {
        fs::current_path(previous);
        throw;
    }
    fs::current_path(previous);
    EXPECT_EQ(document.source_path, dir / "vrai.html");
    // For a plain page the content is the page itself, so both paths are the same and both have
    // the link resolved.
    EXPECT_EQ(document.content_path, dir / "vrai.html");
    EXPECT_FALSE(document.is_frameset);
    EXPECT_FALSE(document.companion_dir.has_value());
}

struct EncodingCase {
    const char* rule;
    const char* file;
    // The label the reader records for the decoding, spelled exactly like this: "utf-8", "cp1252"
    // or "latin-1".
    const char* encoding;
    const char* excerpt; // as UTF-8
};

class ReadHtmlEncoding : public ::testing::TestWithParam<EncodingCase> {};

// The content is UTF-8 whatever the file's encoding, so one search for a UTF-8 excerpt works for
// the three files. Checking the label alone would miss a page that was labelled correctly but
// converted wrongly.
TEST_P(ReadHtmlEncoding, RecordsTheDecodingThatSucceeded)
{
    HtmlDocument document = read_html(fixture(std::string("reader/") + GetParam().file));
    EXPECT_EQ(document.encoding, GetParam().encoding);
    EXPECT_NE(document.content.find(GetParam().excerpt), std::string::npos) << document.content;
}

// A byte order mark does not change the label: the page is still "utf-8". In cp1252 the euro sign
// is byte 0x80, which latin-1 would turn into the control character U+0080, so that excerpt tells
// the two apart. Byte 0x81 has no character in cp1252, so a page holding it is read as latin-1,
// where it becomes U+0081.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadHtmlEncoding,
    ::testing::Values(EncodingCase{"utf8_with_bom", "utf8_bom.html", "utf-8", "\xEF\xBB\xBF<html>"},
                      EncodingCase{"cp1252_e_acute", "cp1252.html", "cp1252", "Op\u00e9rateur : Andr\u00e9 \u20ac"},
                      EncodingCase{"latin1_when_0x81", "latin1.html", "latin-1", "Code \u0081 de contr\u00f4le"}),
    bornelle::testing::RuleName());

TEST(ReadHtml, Utf8ByteOrderMarkStaysAtTheStartOfTheText)
{
    HtmlDocument document = read_html(fixture("reader/utf8_bom.html"));
    // With a start position of 0, rfind can match at index 0 only, so this checks the beginning of
    // the text. The find in the encoding suite would accept the mark anywhere.
    EXPECT_EQ(document.content.rfind("\xEF\xBB\xBF", 0), 0u);
}

class ReadHtmlMarker : public ::testing::TestWithParam<std::string> {};

// The marker is the only text in the page, so the page is accepted on its account alone. Without
// it the same page would be refused with the NOT_CHC message.
TEST_P(ReadHtmlMarker, AnyKnownMarkerInAnyCaseIsAccepted)
{
    TempDir dir;
    write_file(dir / "page.html", "<html><body><p>" + GetParam() + "</p></body></html>");
    EXPECT_NO_THROW(read_html(dir / "page.html"));
}

// The values vary the case and put other text after the marker, as in "COUNT: 4". The link shows
// that the search also covers the inside of tags and not just the visible text.
INSTANTIATE_TEST_SUITE_P(Markers, ReadHtmlMarker,
                         ::testing::Values("Loop Closure Report", "LOOP CLOSURE COUNT: 4",
                                           "<a href=\"LoopsItem.html\">",
                                           "ADJUSTED Grid Coordinates and Height in "
                                           "Local System"));

// Both pages have the same content and lie in the same folder, so the name alone makes the
// difference. It is compared without regard to case, and the companion folder is then the one that
// holds the page.
TEST(ReadHtml, PlainPagesGetACompanionFolderOnlyWhenNamedLoopsItem)
{
    TempDir dir;
    write_file(dir / "LOOPSITEM.HTML", LOOP_PAGE);
    write_file(dir / "loops.html", LOOP_PAGE);
    EXPECT_EQ(read_html(dir / "LOOPSITEM.HTML").companion_dir, dir.path());
    EXPECT_EQ(read_html(dir / "loops.html").companion_dir, std::nullopt);
}

TEST(ReadHtml, FramesetFollowsItsMainFrameIntoTheCompanionFolder)
{
    // The reader reports paths with links resolved, so the expected paths must be made canonical
    // too, or a checkout reached through a link would fail.
    fs::path source = fs::canonical(fixture("reader/frameset/rapport.html"));
    fs::path companion = source.parent_path() / "rapport_files";

    std::ostringstream log;
    // The sink receives the message only if read_html logs through this same named logger.
    auto logger = get_logger("html_reader");
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
    // One line feed a line, as the test writes it, whatever the system's line end.
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("[%l] %v", spdlog::pattern_time_type::local, "\n"));
    // The sink writes to a stream local to this test, so it has to come off the logger before the
    // test ends. pop_back removes the last sink, which is this one as long as nothing adds another
    // during the read.
    logger->sinks().push_back(sink);
    HtmlDocument document = read_html(source);
    logger->sinks().pop_back();

    EXPECT_EQ(document.source_path, source);
    EXPECT_EQ(document.content_path, companion / "LoopsItem.html");
    EXPECT_TRUE(document.is_frameset);
    EXPECT_EQ(document.companion_dir, companion);
    EXPECT_EQ(document.encoding, "utf-8");
    // The page is UTF-8, so decoding leaves its bytes unchanged and the text can be compared with
    // the raw file.
    EXPECT_EQ(document.content, read_file(companion / "LoopsItem.html"));
    // Compares the whole log, so an extra line at a level the logger lets through would fail here
    // as well. The message gives the content page's file name without its folder.
    EXPECT_EQ(log.str(), "[info] Format frameset d\u00e9tect\u00e9, contenu charg\u00e9 depuis LoopsItem.html\n");
}

// Where the content page of a frameset is found.
struct ContentCase {
    const char* rule;
    // Goes into the src attribute unchanged, backslashes and ".." included.
    std::string src;
    std::vector<std::string> files; // laid out beside rapport.html
    std::string content;            // expected content page, relative
    std::string companion;          // expected companion folder, relative
};

class ReadHtmlFramesetContent : public ::testing::TestWithParam<ContentCase> {};

// The frameset page is always rapport.html, which makes rapport_files its companion folder. The
// rows vary what src says and which files exist.
TEST_P(ReadHtmlFramesetContent, FindsTheContentPage)
{
    TempDir dir;
    write_file(dir / "rapport.html", frameset("<frame name=\"main\" src=\"" + GetParam().src + "\">"));
    for (const std::string& file : GetParam().files) {
        // The body of a file is its own relative path, so the content check proves which file was
        // read even if content_path were wrong.
        write_file(dir / file, "<html><body>" + file + "</body></html>");
    }
    HtmlDocument document = read_html(dir / "rapport.html");
    EXPECT_EQ(document.content_path, dir / GetParam().content);
    EXPECT_EQ(document.content, "<html><body>" + GetParam().content + "</body></html>");
    // A companion of "." stands for the page's own folder; weakly_canonical reduces dir/. to dir
    // so that the paths compare equal.
    EXPECT_EQ(document.companion_dir, fs::weakly_canonical(dir / GetParam().companion));
}

// A src that exists beside the page is used directly. If it is missing, its file name is looked
// for in rapport_files, so x/y/Main.html leads to rapport_files/Main.html, while Absent.html,
// found nowhere, leads to rapport_files/LoopsItem.html. The companion is rapport_files whenever
// that folder exists, even when the content lies beside the page, and otherwise the page's folder.
// The folder sub is never created, so sub/../main.html has to be reduced as text before the file
// is looked up. A content page needs no marker.
INSTANTIATE_TEST_SUITE_P(
    Steps, ReadHtmlFramesetContent,
    ::testing::Values(ContentCase{"src_beside_the_page", "main.html", {"main.html"}, "main.html", "."},
                      ContentCase{"src_beside_with_companion",
                                  "main.html",
                                  {"main.html", "rapport_files/other.html"},
                                  "main.html",
                                  "rapport_files"},
                      ContentCase{"src_in_the_companion_folder",
                                  "rapport_files/LoopsItem.html",
                                  {"rapport_files/LoopsItem.html"},
                                  "rapport_files/LoopsItem.html",
                                  "rapport_files"},
                      ContentCase{"backslashes_separate_folders",
                                  "rapport_files\\Main.html",
                                  {"rapport_files/Main.html"},
                                  "rapport_files/Main.html",
                                  "rapport_files"},
                      ContentCase{"missing_src_found_by_name_in_companion",
                                  "x/y/Main.html",
                                  {"rapport_files/Main.html"},
                                  "rapport_files/Main.html",
                                  "rapport_files"},
                      ContentCase{"missing_src_falls_back_to_loops_page",
                                  "Absent.html",
                                  {"rapport_files/LoopsItem.html"},
                                  "rapport_files/LoopsItem.html",
                                  "rapport_files"},
                      ContentCase{"src_resolved_through_dot_dot", "sub/../main.html", {"main.html"}, "main.html", "."},
                      ContentCase{
                          "content_without_marker_is_returned", "notes.html", {"notes.html"}, "notes.html", "."}),
    bornelle::testing::RuleName());

// Which frame tag is the main frame, and which of its attributes count.
struct FrameTagCase {
    const char* rule;
    std::string tags;
    std::string chosen; // page that must be read, or "" when no tag qualifies
};

class ReadHtmlMainFrame : public ::testing::TestWithParam<FrameTagCase> {};

// With an empty chosen the page must be refused for lacking a main frame; otherwise content_path
// tells which tag was picked.
TEST_P(ReadHtmlMainFrame, PicksTheFirstQualifyingFrameTag)
{
    TempDir dir;
    write_file(dir / "rapport.html", frameset(GetParam().tags));
    // Both pages exist in every case, so picking the wrong tag shows as the wrong page and not as
    // a missing one.
    for (const char* page : {"a.html", "b.html"}) {
        write_file(dir / page, std::string("<p>") + page + "</p>");
    }
    if (GetParam().chosen.empty()) {
        EXPECT_EQ(message_of(dir / "rapport.html"), NO_MAIN_FRAME + (dir / "rapport.html").string());
    } else {
        EXPECT_EQ(read_html(dir / "rapport.html").content_path, dir / GetParam().chosen);
    }
}

// A tag qualifies when a whole attribute called name has the quoted value main and a non-empty
// quoted src follows it within the same tag. Either quote character opens or closes a value, so
// "b.html'x" yields b.html. Names that merely end in the wanted word, such as framename, data-name
// or x:name, do not count, yet name may directly follow a closing quote. A ">" ends the tag except
// inside the src value: x>y/../a.html reduces to a.html.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadHtmlMainFrame,
    ::testing::Values(
        FrameTagCase{"double_quotes", R"(<frame name="main" src="a.html">)", "a.html"},
        FrameTagCase{"single_quotes", R"(<frame name='main' src='a.html'>)", "a.html"},
        FrameTagCase{"quotes_need_not_match", R"(<frame name='main" src="a.html'>)", "a.html"},
        FrameTagCase{"blanks_around_equals", "<frame\tname \t=\n 'main' src = \"a.html\">", "a.html"},
        FrameTagCase{"case_ignored", R"(<FRAME NAME="MAIN" SRC="a.html">)", "a.html"},
        FrameTagCase{"other_attributes_between", R"(<frame id="f" name="main" scrolling="no" src="a.html">)", "a.html"},
        FrameTagCase{"first_qualifying_tag", R"(<frame name="menu" src="b.html"><frame name="main" src="a.html">)",
                     "a.html"},
        FrameTagCase{"two_main_frames_first_wins",
                     R"(<frame name="main" src="b.html"><frame name="main" src="a.html">)", "b.html"},
        FrameTagCase{"empty_src_passed_for_a_later_one", R"(<frame name="main" src="" src="a.html">)", "a.html"},
        FrameTagCase{"quote_ends_the_src_value", R"(<frame name="main" src="b.html'x">)", "b.html"},
        // Windows forbids ">" in a file name; a folder name that ".." takes back may hold one.
        FrameTagCase{"src_value_may_hold_a_closing_bracket", R"(<frame name="main" src="x>y/../a.html">)", "a.html"},
        FrameTagCase{"src_before_name", R"(<frame src="a.html" name="main">)", ""},
        FrameTagCase{"name_after_the_tag_closed", R"(<frame src="b.html">name="main" src="a.html")", ""},
        FrameTagCase{"src_after_the_tag_closed", R"(<frame name="main">src="a.html")", ""},
        FrameTagCase{"frameset_tag_is_no_frame", R"(<frameset name="main" src="a.html">)", ""},
        FrameTagCase{"frame_followed_by_underscore", R"(<frame_x name="main" src="a.html">)", ""},
        FrameTagCase{"unquoted_name", R"(<frame name=main src="a.html">)", ""},
        FrameTagCase{"other_name_value", R"(<frame name="mainframe" src="a.html">)", ""},
        FrameTagCase{"attribute_ending_in_name", R"(<frame framename="main" src="a.html">)", ""},
        FrameTagCase{"hyphenated_attribute_ending_in_name", R"(<frame data-name="main" src="a.html">)", ""},
        FrameTagCase{"hyphenated_attribute_ending_in_src", R"(<frame name="main" data-src="b.html" src="a.html">)",
                     "a.html"},
        FrameTagCase{"hyphenated_src_only", R"(<frame name="main" data-src="a.html">)", ""},
        FrameTagCase{"attribute_ending_in_name_with_a_colon", R"(<frame x:name="main" src="a.html">)", ""},
        FrameTagCase{"attribute_right_after_a_quoted_value", R"(<frame id="f"name="main" src="a.html">)", "a.html"},
        FrameTagCase{"empty_src_only", R"(<frame name="main" src="">)", ""},
        FrameTagCase{"unquoted_src", R"(<frame name="main" src=a.html>)", ""}),
    bornelle::testing::RuleName());

TEST(ReadHtml, FramesetTakesTheEncodingOfItsContentPage)
{
    TempDir dir;
    // The byte order mark makes the frameset page UTF-8 while its content page is cp1252, so the
    // two labels differ and the result shows which one is reported. The frame tag must also be
    // found in a text that starts with the mark.
    write_file(dir / "rapport.html", "\xEF\xBB\xBF" + frameset("<frame name=\"main\" src=\"page.html\">"));
    fs::copy_file(fixture("reader/cp1252.html"), dir / "page.html");
    HtmlDocument document = read_html(dir / "rapport.html");
    EXPECT_EQ(document.encoding, "cp1252");
    EXPECT_NE(document.content.find("Op\u00e9rateur"), std::string::npos) << document.content;
}

// A folder that src names counts as found, so the reader neither searches further nor reports
// missing content. The failure comes when the folder is to be read as a file, and it is a
// filesystem_error, not an HtmlReadError.
TEST(ReadHtml, FramesetWhoseSrcNamesAFolderFailsWithTheSystemError)
{
    TempDir dir;
    write_file(dir / "rapport.html", frameset(R"(<frame name="main" src="rapport_files">)"));
    fs::create_directory(dir / "rapport_files");
    EXPECT_THROW(read_html(dir / "rapport.html"), fs::filesystem_error);
}

// Devices of both systems that never end or wait for typing. Where the system
// has the device, it is refused as no regular file; where it has none, the
// frameset has no content. Either way nothing is read.
struct DeviceCase {
    const char* rule;
    std::string src;
};

class ReadHtmlDeviceFrame : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(ReadHtmlDeviceFrame, FailsInsteadOfReadingForever)
{
    TempDir dir;
    write_file(dir / "rapport.html", frameset("<frame name=\"main\" src=\"" + GetParam().src + "\">"));
    // Returning normally is recorded as a failure. An exception of another type is not caught here
    // and fails the test as well.
    try {
        read_html(dir / "rapport.html");
        ADD_FAILURE() << "the device was read";
    } catch (const fs::filesystem_error&) {
    } catch (const HtmlReadError& e) {
        EXPECT_EQ(e.what(), NO_CONTENT + platform::path_text(dir / "rapport.html"));
    }
}

// On POSIX the /dev rows name existing devices and end in a filesystem_error. CON and NUL are
// ordinary file names there, absent from the new folder, so those rows end in the missing content
// message.
INSTANTIATE_TEST_SUITE_P(Devices, ReadHtmlDeviceFrame,
                         ::testing::Values(DeviceCase{"dev_zero", "/dev/zero"},
                                           DeviceCase{"dev_urandom", "/dev/urandom"}, DeviceCase{"console", "CON"},
                                           DeviceCase{"null_device", "NUL"},
                                           DeviceCase{"console_by_device_path", R"(\\.\CON)"}),
                         bornelle::testing::RuleName());

TEST(ReadHtml, UnreadableFileFailsWithTheSystemError)
{
    TempDir dir;
    write_file(dir / "rapport.html", LOOP_PAGE);
    // The name, the extension and the content are all acceptable, so permission is the only reason
    // left for the read to fail.
    fs::permissions(dir / "rapport.html", fs::perms::none);
    // Tries to open the file instead of asking who the user is: root, for one, can read it despite
    // the missing permissions, and the expected error would then never come.
    if (std::ifstream(dir / "rapport.html").good()) {
        GTEST_SKIP() << "permissions do not apply to this user";
    }
    EXPECT_THROW(read_html(dir / "rapport.html"), fs::filesystem_error);
}

} // namespace
