/*
 * Runs render_html_to_pdf against small shell scripts that take the place of weasyprint. They show
 * what the program is given as arguments and standard input, and how each kind of failure becomes
 * a PdfGenerationError. The common rule is that the result goes to a sibling file first and
 * replaces the output only on success, so an earlier PDF survives a failed run.
 */
#include "app/models/errors.h"
#include "app/services/loop_pdf/html_renderer.h"

#include "tests/services/loop_pdf/loop_pdf_support.h"
#include "tests/support/case_names.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

using namespace bornelle;
using namespace bornelle::services;
using namespace bornelle::testing;
using namespace std::chrono_literals;

namespace {

using bornelle::testing::PrintTo;

// A stand-in for the renderer on a PATH of its own; the real program is
// exercised by the PDF tests.
class Renderer : public ::testing::Test {
protected:
    // The order of these members matters: output is built from out and path_env from bin. On
    // destruction PATH is restored before the folders go.
    TempDir bin;
    TempDir out;
    std::filesystem::path output = out / "rapport.pdf";
    ScopedEnv path_env{"PATH", bin.path().string()};

    void stand_in(const std::string& body) { write_script(bin.path(), "weasyprint", body); }
};

struct FailureCase {
    const char* rule;
    const char* script; // empty: no program on PATH
    const char* message_part;
};

// Renderer already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class RendererFailure : public Renderer, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RendererFailure, FailsAndLeavesTheOutputAsItWas)
{
    const auto& c = GetParam();
    if (*c.script != '\0') {
        stand_in(c.script);
    }
    write_file(output, "previous");
    // Larger than a pipe's buffer, so a program that never reads it is covered too.
    const std::string html(1 << 20, 'x');

    const auto start = std::chrono::steady_clock::now();
    try {
        // The script folder serves as the templates folder here, since these cases do not look at
        // the base URL.
        render_html_to_pdf(html, bin.path(), output, 500ms);
        FAIL() << "no error";
    } catch (const models::PdfGenerationError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
    // Far above the 500 ms limit and far below the 60 s sleep, so it fails if the call waits for
    // the hanging program to end by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(read_file(output), "previous");
    EXPECT_EQ(folder_entries(out.path()), std::vector<std::string>{"rapport.pdf"});
}

// The empty file case shows that a file must also have content. In the hanging case exec replaces
// the shell, so the process that gets stopped is the sleep itself and no child stays behind.
INSTANTIATE_TEST_SUITE_P(
    Renderer, RendererFailure,
    ::testing::Values(FailureCase{"not_on_path", "", "weasyprint introuvable"},
                      FailureCase{"exit_code_with_error_output", "echo 'fichier illisible' >&2\nexit 3",
                                  "weasyprint a échoué (code 3) : fichier illisible"},
                      FailureCase{"exit_zero_without_file", "exit 0", "weasyprint n'a écrit aucun PDF"},
                      FailureCase{"exit_zero_with_empty_file", "for last; do :; done\n: > \"$last\"\nexit 0",
                                  "weasyprint n'a écrit aucun PDF"},
                      FailureCase{"killed_by_a_signal", "kill -9 $$", "weasyprint s'est arrêté anormalement"},
                      FailureCase{"hangs_until_the_time_out", "exec /bin/sleep 60",
                                  "weasyprint sans réponse après 500 ms"}),
    bornelle::testing::RuleName());

TEST_F(Renderer, PassesHtmlOnStandardInputAndTheTemplatesFolderAsBaseUrl)
{
    // Records its arguments, then writes what it read as "the PDF" to its last argument.
    stand_in("for a; do echo \"$a\"; done > \"" + (out / "args.txt").string() +
             "\"\nfor last; do :; done\n/bin/cat > \"$last\"");
    TempDir templates;

    render_html_to_pdf("<p>é</p>", templates.path(), output, 5s);

    EXPECT_EQ(read_file(output), "<p>é</p>");
    // One argument per line, so a name followed by a line break and a value proves that the two
    // were passed next to each other.
    const std::string args = read_file(out / "args.txt");
    EXPECT_NE(args.find("--base-url\nfile://" + templates.path().string() + "/\n"), std::string::npos) << args;
    EXPECT_NE(args.find("--encoding\nutf-8\n"), std::string::npos) << args;
    // The dash makes weasyprint read standard input. The final argument is the output path plus a
    // dot and a suffix, hence a different file in the same folder.
    EXPECT_NE(args.find("\n-\n" + output.string() + "."), std::string::npos) << "writes a sibling first: " << args;
    EXPECT_EQ(folder_entries(out.path()), (std::vector<std::string>{"args.txt", "rapport.pdf"}));
}

TEST_F(Renderer, ReplacesAnExistingOutputOnlyOnSuccess)
{
    stand_in("for last; do :; done\necho '%PDF-1.7' > \"$last\"");
    write_file(output, "previous");

    render_html_to_pdf("<p/>", bin.path(), output, 5s);

    // The line break comes from echo.
    EXPECT_EQ(read_file(output), "%PDF-1.7\n");
}

} // namespace
