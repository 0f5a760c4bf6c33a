/*
 * Checks in what order generate_fermeture_boucles_pdf uses its two engines: the outside program
 * weasyprint first, then the Qt layout engine if that fails. The tests steer the first engine
 * through PATH, either hiding the program or putting a RendererStandIn in its place that fails,
 * hangs or copies its input. They then look at the engine named in the result, the files left in
 * the output folder and the lines captured from the "pdf" log. Changes to PATH have to be undone
 * before pdf_info runs. The sentence shown when both engines fail is also tested directly, without
 * running either.
 */
#include "base/core/app_paths.h"
#include "base/models/errors.h"
#include "reports/loop_pdf/engine_failure.h"
#include "reports/loop_pdf/fermeture_boucles_pdf.h"
#include "reports/pdf/layout/pdf_write_error.h"

#include "tests/reports/loop_pdf/loop_pdf_support.h"
#include "tests/support/case_names.h"
#include "tests/support/pdf_inspect.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>
#include <vector>

using namespace bornelle;
using namespace bornelle::services;
using namespace bornelle::testing;
using namespace std::chrono_literals;

namespace {

using bornelle::testing::PrintTo;

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The HTML engine fails in each of these ways without the real renderer, so
// the layout engine must write the file.
struct FallbackCase {
    const char* rule;
    const char* steps; // of the renderer stand-in on PATH; empty: no renderer
    bool without_template;
    const char* reason; // part of the warning
};

class Fallback : public ::testing::TestWithParam<FallbackCase> {
protected:
    // Nothing is put in this folder here. As the whole PATH it hides a weasyprint that may be
    // installed on the machine.
    TempDir bin;
    TempDir out;
    LogCapture log{"pdf"};
};

TEST_P(Fallback, LayoutEngineWritesThePdfAfterAWarning)
{
    const auto& c = GetParam();
    TempDir resources;
    // Optional, so that the override is set only for the row that needs it and still lasts until
    // the end of the test.
    std::optional<ScopedEnv> resources_env;
    if (c.without_template) {
        // The replacement resources hold settings.json but no template. The settings therefore
        // stay available, and the missing template is what stops the HTML engine. The copy is made
        // before the override is set.
        std::filesystem::create_directories(resources / "app" / "config");
        std::filesystem::copy_file(services::resources_dir() / "app" / "config" / "settings.json",
                                   resources / "app" / "config" / "settings.json");
        resources_env.emplace("BORNELLE_RESOURCES_DIR", resources.path().string());
    }
    const auto output = out / "boucles.pdf";

    std::optional<ScopedEnv> path_env(std::in_place, "PATH", bin.path().string());
    std::optional<RendererStandIn> renderer;
    if (*c.steps != '\0') {
        renderer.emplace(c.steps);
    }
    // The 300 ms limit cuts off the row that sleeps for 60000 ms, so a hanging renderer does not
    // hold up the test.
    const auto result = generate_fermeture_boucles_pdf(loop_report(16), output, LoopPdfOptions{300ms});
    renderer.reset();
    path_env.reset(); // the PDF tools live on the ordinary PATH

    EXPECT_EQ(result.engine, "Qt");
    EXPECT_EQ(result.path, output);
    EXPECT_EQ(pdf_info(output).pages, 2);
    // The PDF must be the only entry, so a failed HTML attempt may leave no partial or temporary
    // file behind.
    EXPECT_EQ(folder_entries(out.path()), std::vector<std::string>{"boucles.pdf"});

    // Exactly one warning is expected, and it must hold both the cause and the change of engine.
    const auto warnings = log.at(spdlog::level::warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(contains(warnings[0].text, "WeasyPrint indisponible")) << warnings[0].text;
    EXPECT_TRUE(contains(warnings[0].text, c.reason)) << warnings[0].text;
    EXPECT_TRUE(contains(warnings[0].text, "moteur Qt prend le relais")) << warnings[0].text;
    const auto infos = log.at(spdlog::level::info);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].text, "PDF généré : " + output.string() + " (" +
                                 std::to_string(std::filesystem::file_size(output)) + " octets, moteur=Qt)");
}

// An exit code of 0 is not enough: without a PDF the run still counts as failed. The last row uses
// the same steps, yet its reason is the template, so that failure is reported instead of the
// missing PDF.
INSTANTIATE_TEST_SUITE_P(HtmlEngineFails, Fallback,
                         ::testing::Values(FallbackCase{"renderer_not_installed", "", false, "weasyprint introuvable"},
                                           FallbackCase{"renderer_exits_non_zero", "stderr=erreur interne\nexit=2",
                                                        false, "code 2) : erreur interne"},
                                           FallbackCase{"renderer_writes_nothing", "exit=0", false,
                                                        "n'a écrit aucun PDF"},
                                           FallbackCase{"renderer_hangs", "sleep=60000", false, "sans réponse"},
                                           FallbackCase{"template_missing", "exit=0", true, "Modèle introuvable"}),
                         bornelle::testing::RuleName());

// The user reads one sentence, the cause first; the engines' whole texts
// (WeasyPrint's error output here) go to the log.
TEST(EngineOrder, BothEnginesFailingGiveTheCauseFirstAndLogTheirTexts)
{
    TempDir out;
    RendererStandIn renderer{"stderr=Traceback (most recent call last): panne\nexit=1"};
    LogCapture log{"pdf"};
    // A folder where the file should be: neither engine can write there.
    const auto output = out / "boucles.pdf";
    std::filesystem::create_directory(output);

    try {
        generate_fermeture_boucles_pdf(loop_report(1), output);
        FAIL() << "no error";
    } catch (const models::PdfGenerationError& e) {
        // The user's sentence gives only the cause and the path. The renderer's own error output
        // must not appear in it.
        EXPECT_EQ(std::string(e.what()), "Le chemin désigne un dossier : le PDF " + output.string() +
                                             " n'a pas pu être écrit (détails dans le journal).");
    }
    const auto errors = log.at(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    // Only the beginning is compared, up to the label "Qt: ", so the wording of the layout
    // engine's own error is left open.
    EXPECT_TRUE(errors[0].text.starts_with(
        "Erreur génération PDF. WeasyPrint: weasyprint a échoué (code 1) : Traceback (most recent call last): "
        "panne | Qt: "))
        << errors[0].text;
    // The line announcing a generated PDF is an info message, so none may appear when no file was
    // written.
    EXPECT_TRUE(log.at(spdlog::level::info).empty());
}

struct BothFailedCase {
    const char* rule;
    // Chooses which exception stands for the HTML engine's failure: HtmlEngineMissingError if
    // true, a plain PdfGenerationError if false.
    bool html_engine_missing;
    std::errc layout_reason; // std::errc{}: the layout failed for no system reason
    const char* cause;
};

TEST(EngineOrder, BothFailedSentenceNamesTheCause)
{
    // A system reason from the layout engine comes first, even when the HTML engine is not
    // installed, as in the disk_full row. Without such a reason the sentence names both engines,
    // and the type of the HTML error decides between "non installé" and a general failure.
    const BothFailedCase cases[] = {
        {"read_only_folder", false, std::errc::read_only_file_system, "Dossier de sortie en lecture seule"},
        {"missing_folder", false, std::errc::no_such_file_or_directory, "Dossier de sortie introuvable"},
        {"disk_full", true, std::errc::no_space_on_device, "Disque plein"},
        {"refused_folder", false, std::errc::permission_denied, "Écriture refusée dans le dossier de sortie"},
        {"other_system_reason", false, std::errc::too_many_files_open, "Trop de fichiers ouverts"},
        {"engine_not_installed", true, std::errc{},
         "Moteur WeasyPrint non installé et moteur Qt en échec (Police impossible à intégrer au PDF : X)"},
        {"both_engines_failed_otherwise", false, std::errc{},
         "Échec des moteurs WeasyPrint et Qt (Police impossible à intégrer au PDF : X)"},
    };
    const std::filesystem::path output = "/sortie/boucles.pdf";
    for (const BothFailedCase& c : cases) {
        SCOPED_TRACE(c.rule);
        const HtmlEngineMissingError missing("programme weasyprint introuvable (PATH), moteur HTML non disponible");
        // This text mentions a read-only file system in every row that uses it, but only the row
        // with that layout_reason expects such a cause. The cause must therefore not be drawn from
        // the HTML engine's text.
        const models::PdfGenerationError failed(
            "weasyprint a échoué (code 1) : Traceback …\nOSError: [Errno 30] Read-only file system");
        // The cast gives both branches the same base type, so html refers to the existing object
        // without copying it and its real type can still be recognised.
        const std::exception& html = c.html_engine_missing ? static_cast<const std::exception&>(missing) : failed;
        const layout::PdfWriteError layout_failure =
            c.layout_reason == std::errc{}
                ? layout::PdfWriteError("Police impossible à intégrer au PDF : X")
                : layout::PdfWriteError("Impossible d'écrire le fichier /sortie/boucles.pdf : …",
                                        std::make_error_code(c.layout_reason));
        EXPECT_EQ(both_engines_failed_text(html, layout_failure, output),
                  std::string(c.cause) +
                      " : le PDF /sortie/boucles.pdf n'a pas pu être écrit (détails dans le journal).");
    }
}

// Batch generation calls from up to three worker threads at once.
TEST(EngineOrder, ConcurrentCallsEachGetTheirOwnFile)
{
    TempDir out;
    // Copies its input to the file it was given, late enough for the calls to overlap.
    RendererStandIn renderer{"sleep=200\ncopy"};

    // Sized before the threads start, and each thread writes only its own element, so no lock is
    // needed. The elements are read after the joins.
    std::vector<models::PdfResult> results(3);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value because the loop goes on changing i while the threads
        // run.
        workers.emplace_back([&, i] {
            auto report = loop_report(1);
            report.cadastre.requisition = "REQ-" + std::to_string(i);
            results[i] = generate_fermeture_boucles_pdf(report, out / ("boucles-" + std::to_string(i) + ".pdf"));
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }

    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].engine, "WeasyPrint");
        EXPECT_TRUE(contains(read_file(results[i].path), "REQ-" + std::to_string(i)));
    }
    // Also proves that the overlapping calls leave no intermediate files in the output folder.
    EXPECT_EQ(folder_entries(out.path()),
              (std::vector<std::string>{"boucles-0.pdf", "boucles-1.pdf", "boucles-2.pdf"}));
}

TEST(EngineOrder, CreatesTheMissingOutputFolders)
{
    TempDir bin;
    TempDir out;
    const auto output = out / "a" / "b" / "boucles.pdf";

    // With no renderer to be found the Qt engine does the work, so this test covers folder
    // creation on that path. A report without loops still gives one page.
    std::optional<ScopedEnv> path_env(std::in_place, "PATH", bin.path().string());
    const auto result = generate_fermeture_boucles_pdf(loop_report(0), output);
    path_env.reset();

    EXPECT_EQ(result.engine, "Qt");
    EXPECT_EQ(pdf_info(output).pages, 1);
}

TEST(EngineOrder, AFolderThatCannotBeCreatedIsTheFileSystemsError)
{
    TempDir out;
    // A regular file stands where the output folder should be, so the folder cannot be created.
    // The error reaches the caller as a filesystem_error and is not turned into a
    // PdfGenerationError.
    write_file(out / "fichier", "x");
    EXPECT_THROW(generate_fermeture_boucles_pdf(loop_report(1), out / "fichier" / "boucles.pdf"),
                 std::filesystem::filesystem_error);
}

} // namespace
