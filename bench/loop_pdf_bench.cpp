// The two loop-closure PDF engines on the same 15-row report, in one run:
// the layout engine is meant to be at least 50 times faster than the HTML
// engine (template + WeasyPrint).
#include "base/core/app_paths.h"
#include "base/models/records.h"
#include "reports/loop_pdf/fermeture_boucles_layout.h"
#include "reports/loop_pdf/fermeture_boucles_pdf.h"
#include "reports/loop_pdf/html_renderer.h"

#include "base/qt/offscreen_platform.h"
#include "platform/environment.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace bornelle;

// Times two ways of turning the same closure report into a PDF, direct layout and HTML rendering,
// and reports the size of each file. Both benchmarks build the report before their loop and write
// into one folder per process, which main deletes after the run. main must settle the platform and
// the resources folder before the application object and the benchmarks use them.
models::FermetureBouclesReport fifteen_loops()
{
    models::FermetureBouclesReport report;
    report.cadastre = {"Antananarivo", "Immatriculation", "Ambohibe", "1234-BA", "5678", "SD", "42"};
    for (int i = 1; i <= 15; ++i) {
        // Row 1 is S1——S2——S3 with 0.001, -0.0015, 1.25 and 1510.5; row 15 ends at S17 with
        // 1657.5.
        report.rows.push_back({"S" + std::to_string(i) + "——S" + std::to_string(i + 1) + "——S" + std::to_string(i + 2),
                               0.001 * i, -0.0015 * i, 1.25 * i, 1500.0 + 10.5 * i});
    }
    return report;
}

// Every call in one process gives the same folder, so main can call it again to find what to
// delete.
std::filesystem::path bench_folder()
{
    auto dir = std::filesystem::temp_directory_path() / ("bornelle-loop-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

void BM_LayoutEngine15Rows(benchmark::State& state)
{
    const auto report = fifteen_loops();
    const auto output = bench_folder() / "layout.pdf";
    for (auto _ : state) {
        services::write_fermeture_boucles_layout(report, output);
    }
    // file_size throws if no file was written, so an engine that produced nothing can't pass for a
    // fast one.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(output));
}
BENCHMARK(BM_LayoutEngine15Rows)->Unit(benchmark::kMillisecond);

void BM_HtmlEngine15Rows(benchmark::State& state)
{
    const auto report = fifteen_loops();
    const auto output = bench_folder() / "html.pdf";
    for (auto _ : state) {
        // Filling the template is timed together with the PDF rendering.
        services::render_html_to_pdf(services::render_fermeture_boucles_html(report), services::templates_dir(),
                                     output);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(output));
}
// A fixed count of five keeps the slow engine from being repeated until the library's minimum time
// is reached.
BENCHMARK(BM_HtmlEngine15Rows)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    bornelle::services::use_offscreen_platform_by_default();
    // The template and settings are read from the build tree's copy.
    if (!platform::get_env("BORNELLE_RESOURCES_DIR")) {
        // Set only when absent, so a folder chosen by the caller wins.
        platform::set_env("BORNELLE_RESOURCES_DIR", BORNELLE_BIN_DIR);
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(bench_folder(), ignored);
    return 0;
}
