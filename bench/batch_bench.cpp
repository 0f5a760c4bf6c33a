// The batch on 30 coordinates reports (layout engine) with one and with three
// workers, and on 300 with one and with six: the pool should come close to
// three and six times faster.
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

constexpr int MOST_FILES = 300;

fs::path scratch()
{
    return fs::temp_directory_path() / "bornelle-batch-bench";
}

// Copies of a two-page adjustment report, each under its own name.
std::vector<fs::path> reports()
{
    const fs::path source = fs::path(BORNELLE_SAMPLES_DIR) / "ajustement_lotissement_sud.html";
    const fs::path dir = scratch() / "in";
    fs::create_directories(dir);
    std::vector<fs::path> paths;
    for (int i = 0; i < MOST_FILES; ++i) {
        paths.push_back(dir / ("rapport_" + std::to_string(i) + ".html"));
        fs::copy_file(source, paths.back(), fs::copy_options::overwrite_existing);
    }
    return paths;
}

void BM_BatchCoordonnees(benchmark::State& state)
{
    static const std::vector<fs::path> all = reports();
    const std::vector<fs::path> items(all.begin(), all.begin() + state.range(0));
    models::CadastreInfo cadastre;
    cadastre.requisition = "2024/117";
    cadastre.service_cadastre = "Rabat-Hassan";
    services::BatchOptions options;
    options.max_workers = static_cast<int>(state.range(1));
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
    state.counters["per_file"] = benchmark::Counter(
        static_cast<double>(items.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BatchCoordonnees)
    ->ArgNames({"files", "workers"})
    ->Args({30, 1})
    ->Args({30, 3})
    ->Args({300, 1})
    ->Args({300, 6})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
