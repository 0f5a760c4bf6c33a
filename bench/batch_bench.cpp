// The batch on 30 coordinates reports (layout engine) with one and with three
// workers: the pool should come close to three times faster.
#include "app/services/batch/batch.h"

#include "app/services/qt/offscreen_platform.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bornelle;

constexpr int FILES = 30;

fs::path scratch()
{
    return fs::temp_directory_path() / "bornelle-batch-bench";
}

// Thirty copies of a two-page adjustment report, each under its own name.
std::vector<fs::path> reports()
{
    const fs::path source = fs::path(BORNELLE_SAMPLES_DIR) / "ajustement_lotissement_sud.html";
    const fs::path dir = scratch() / "in";
    fs::create_directories(dir);
    std::vector<fs::path> paths;
    for (int i = 0; i < FILES; ++i) {
        paths.push_back(dir / ("rapport_" + std::to_string(i) + ".html"));
        fs::copy_file(source, paths.back(), fs::copy_options::overwrite_existing);
    }
    return paths;
}

void BM_BatchCoordonnees(benchmark::State& state)
{
    static const std::vector<fs::path> items = reports();
    models::CadastreInfo cadastre;
    cadastre.requisition = "2024/117";
    cadastre.service_cadastre = "Rabat-Hassan";
    services::BatchOptions options;
    options.max_workers = static_cast<int>(state.range(0));
    const fs::path out = scratch() / "out";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        const auto results = services::generate_batch(items, out, cadastre, options);
        state.PauseTiming();
        for (const auto& result : results) {
            if (!result.ok()) {
                state.SkipWithError(result.error.value_or("?").c_str());
            }
        }
        state.ResumeTiming();
    }
    state.counters["per_file"] =
        benchmark::Counter(FILES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BatchCoordonnees)->ArgName("workers")->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    bornelle::services::use_offscreen_platform_by_default();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(scratch());
    return 0;
}
