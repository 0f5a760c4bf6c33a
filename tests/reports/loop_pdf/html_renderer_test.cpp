#include "base/models/errors.h"
#include "platform/path_text.h"
#include "reports/loop_pdf/html_renderer.h"

#include "tests/reports/loop_pdf/loop_pdf_support.h"
#include "tests/support/case_names.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>

using namespace bornelle;
using namespace bornelle::services;
using namespace bornelle::testing;
using namespace std::chrono_literals;

namespace {

using bornelle::testing::PrintTo;

// A folder as a file URL: slashes throughout, and one more before a drive.
std::string file_url(const std::filesystem::path& folder)
{
    std::string text = platform::path_text(folder);
    std::replace(text.begin(), text.end(), '\\', '/');
    return (text.starts_with('/') ? "file://" : "file:///") + text;
}

// The renderer's stand-in alone on PATH, or no renderer at all (an empty
// folder); the real program is exercised by the PDF tests.
class Renderer : public ::testing::Test {
protected:
    // Declaration order matters: output is built from out and path_env from bin, and members are
    // destroyed in reverse, so PATH is restored before the folders go.
    TempDir bin;
    TempDir out;
    std::filesystem::path output = out / "rapport.pdf";
    ScopedEnv path_env{"PATH", bin.path().string()};
    // Stays empty until stand_in is called, which is how a test gets a PATH without the program.
    std::optional<RendererStandIn> renderer;

    void stand_in(const std::string& steps) { renderer.emplace(steps); }
};

struct FailureCase {
    const char* rule;
    const char* steps; // empty: no program on PATH
    const char* message_part;
};

class RendererFailure : public Renderer, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RendererFailure, FailsAndLeavesTheOutputAsItWas)
{
    const auto& c = GetParam();
    // An empty script installs nothing, which is the case of a program that cannot be found.
    if (*c.steps != '\0') {
        stand_in(c.steps);
    }
    // Gives the failing call something to damage; the checks at the end want this text back.
    write_file(output, "previous");
    // Larger than a pipe's buffer, so a program that never reads it is covered too.
    const std::string html(1 << 20, 'x');

    const auto start = std::chrono::steady_clock::now();
    try {
        render_html_to_pdf(html, bin.path(), output, 500ms);
        FAIL() << "no error";
    } catch (const models::PdfGenerationError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
    // The hanging program would sleep far beyond the 500 ms limit, so a call that waited for its
    // natural end would break this generous bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(read_file(output), "previous");
    // No partly written sibling may remain next to the old report.
    EXPECT_EQ(folder_entries(out.path()), std::vector<std::string>{"rapport.pdf"});
}

// An exit code of zero is not enough for success: a missing or empty file is an error too.
INSTANTIATE_TEST_SUITE_P(
    Renderer, RendererFailure,
    ::testing::Values(FailureCase{"not_on_path", "", "weasyprint introuvable"},
                      FailureCase{"exit_code_with_error_output", "stderr=fichier illisible\nexit=3",
                                  "weasyprint a échoué (code 3) : fichier illisible"},
                      FailureCase{"exit_zero_without_file", "exit=0", "weasyprint n'a écrit aucun PDF"},
                      FailureCase{"exit_zero_with_empty_file", "empty\nexit=0", "weasyprint n'a écrit aucun PDF"},
                      FailureCase{"ends_abnormally", "crash", "weasyprint s'est arrêté anormalement"},
                      FailureCase{"hangs_until_the_time_out", "sleep=60000", "weasyprint sans réponse après 500 ms"}),
    bornelle::testing::RuleName());

TEST_F(Renderer, PassesHtmlOnStandardInputAndTheTemplatesFolderAsBaseUrl)
{
    // Records its arguments, then writes what it read as "the PDF" to its last argument.
    stand_in("args=" + platform::path_text(out / "args.txt") + "\ncopy");
    TempDir templates;

    render_html_to_pdf("<p>é</p>", templates.path(), output, 5s);

    EXPECT_EQ(read_file(output), "<p>é</p>");
    const std::string args = read_file(out / "args.txt");
    // The trailing slash makes relative links resolve inside the templates folder; without it a
    // URL's last segment is dropped.
    EXPECT_NE(args.find("--base-url\n" + file_url(templates.path()) + "/\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--encoding\nutf-8\n"), std::string::npos) << args;
    // The "-" stands for standard input, and the last argument is the output path with a further
    // suffix.
    EXPECT_NE(args.find("\n-\n" + platform::path_text(output) + "."), std::string::npos)
        << "writes a sibling first: " << args;
    // The sibling has been moved into place, leaving only the record of the arguments and the
    // report.
    EXPECT_EQ(folder_entries(out.path()), (std::vector<std::string>{"args.txt", "rapport.pdf"}));
}

TEST_F(Renderer, ReplacesAnExistingOutputOnlyOnSuccess)
{
    stand_in("copy");
    write_file(output, "previous");

    render_html_to_pdf("%PDF-1.7\n", bin.path(), output, 5s);

    // The earlier text is replaced whole, in contrast to the failure cases, where it survives.
    EXPECT_EQ(read_file(output), "%PDF-1.7\n");
}

} // namespace
