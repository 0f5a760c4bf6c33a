// The batch on 30 coordinates reports (layout engine) with one and with three
// workers, and on 300 with one and with six: the pool should come close to
// three and six times faster. BM_BatchSpeedup gives that ratio directly,
// BM_MachineSpeedup what the machine gives for work with nothing shared.
#include "app/services/batch/batch.h"

#include "app/services/qt/offscreen_platform.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bornelle;

constexpr int MOST_FILES = 300;

// Page faults of the process so far (the kernel's work when memory freed by
// one document is given back and taken again by the next).
double page_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

// CPU time of every thread of the process.
double process_cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

// The median over the iterations of the time `alone` takes over the time
// `pooled` takes, run back to back. Which comes first alternates, so that
// neither always meets the caches or the clock speed the other left.
double median_speedup(benchmark::State& state, const std::function<double()>& alone,
                      const std::function<double()>& pooled)
{
    std::vector<double> ratios;
    bool alone_first = true;
    for (auto _ : state) {
        double one = 0;
        double many = 0;
        if (alone_first) {
            one = alone();
            many = pooled();
        } else {
            many = pooled();
            one = alone();
        }
        alone_first = !alone_first;
        ratios.push_back(one / many);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

struct Batch {
    std::vector<fs::path> items;
    models::CadastreInfo cadastre;
    fs::path out = scratch() / "out";

    explicit Batch(std::size_t files)
    {
        static const std::vector<fs::path> all = reports();
        items.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(files));
        cadastre.requisition = "2024/117";
        cadastre.service_cadastre = "Rabat-Hassan";
    }

    // One batch into an empty folder: its wall and process CPU seconds and
    // its page faults.
    struct Run {
        double wall;
        double cpu;
        double faults;
    };
    Run run(benchmark::State& state, int workers) const
    {
        state.PauseTiming();
        fs::remove_all(out);
        services::BatchOptions options;
        options.max_workers = workers;
        state.ResumeTiming();
        const double faults_start = page_faults();
        const double cpu_start = process_cpu_seconds();
        const auto wall_start = std::chrono::steady_clock::now();
        const auto results = services::generate_batch(items, out, cadastre, options);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        const double cpu = process_cpu_seconds() - cpu_start;
        const double faults = page_faults() - faults_start;
        state.PauseTiming();
        for (const auto& result : results) {
            if (!result.ok()) {
                state.SkipWithError(result.error.value_or("?").c_str());
            }
        }
        state.ResumeTiming();
        return Run{wall, cpu, faults};
    }
};

void BM_BatchCoordonnees(benchmark::State& state)
{
    const Batch batch(static_cast<std::size_t>(state.range(0)));
    const int workers = static_cast<int>(state.range(1));
    // Cores busy during the batch and CPU per file tell idle workers from
    // workers slowed by one another.
    double cpu = 0;
    double wall = 0;
    double faults = 0;
    for (auto _ : state) {
        const Batch::Run run = batch.run(state, workers);
        wall += run.wall;
        cpu += run.cpu;
        faults += run.faults;
    }
    state.counters["cores_busy"] = wall > 0 ? cpu / wall : 0;
    state.counters["faults_per_file"] =
        faults / static_cast<double>(state.iterations()) / static_cast<double>(batch.items.size());
    state.counters["cpu_ms_per_file"] =
        cpu / static_cast<double>(state.iterations()) / static_cast<double>(batch.items.size()) * 1e3;
    state.counters["per_file"] =
        benchmark::Counter(static_cast<double>(batch.items.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BatchCoordonnees)
    ->ArgNames({"files", "workers"})
    ->Args({30, 1})
    ->Args({30, 3})
    ->Args({300, 1})
    ->Args({300, 6})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The speed-up itself: each iteration runs the batch with one worker and
// with the pool, back to back, so that both meet the same machine;
// `speedup` is the median of the pairs' ratios.
void BM_BatchSpeedup(benchmark::State& state)
{
    const Batch batch(static_cast<std::size_t>(state.range(0)));
    const int workers = static_cast<int>(state.range(1));
    state.counters["speedup"] = median_speedup(
        state, [&] { return batch.run(state, 1).wall; }, [&] { return batch.run(state, workers).wall; });
}
// A fixed number of pairs, odd so that the median is one of them: left to
// the library, the 300-file pair would run twice.
BENCHMARK(BM_BatchSpeedup)
    ->ArgNames({"files", "workers"})
    ->Args({30, 3})
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BatchSpeedup)
    ->ArgNames({"files", "workers"})
    ->Args({300, 6})
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the machine itself gives: a fixed amount of work that needs no lock
// and shares no memory, on one thread and then split over the pool's, in
// pairs back to back as above. Each thread stirs a buffer of its own, made
// before the clock starts, of about the size a report's parse and PDF
// touch. On a virtual machine whose cores share their physical cores or
// slow down together, this ratio stays under the number of threads, and
// the batch cannot do better.
using Buffer = std::vector<std::uint32_t>;

Buffer filled_buffer()
{
    Buffer buffer(256 * 1024);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<std::uint32_t>(i * 2654435761U);
    }
    return buffer;
}

std::uint64_t stir(Buffer& buffer, std::size_t rounds)
{
    std::uint64_t hash = 0;
    for (std::size_t round = 0; round < rounds; ++round) {
        for (std::uint32_t& word : buffer) {
            hash = hash * 31 + word;
            word ^= static_cast<std::uint32_t>(hash);
        }
    }
    return hash;
}

double split_work(std::vector<Buffer>& buffers, std::size_t threads)
{
    constexpr std::size_t ROUNDS = 600;
    std::vector<std::uint64_t> hashes(threads);
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::jthread> pool;
        for (std::size_t t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] { hashes[t] = stir(buffers[t], ROUNDS / threads); });
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(hashes);
    return seconds;
}

void BM_MachineSpeedup(benchmark::State& state)
{
    const auto threads = static_cast<std::size_t>(state.range(0));
    std::vector<Buffer> buffers;
    for (std::size_t t = 0; t < threads; ++t) {
        buffers.push_back(filled_buffer());
    }
    state.counters["speedup"] = median_speedup(
        state, [&] { return split_work(buffers, 1); }, [&] { return split_work(buffers, threads); });
}
BENCHMARK(BM_MachineSpeedup)
    ->ArgName("threads")
    ->Arg(3)
    ->Arg(6)
    ->Iterations(11)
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
