// The batch on 30 coordinates reports (layout engine) with one and with three
// workers, and on 300 with one and with six: the pool should come close to
// three and six times faster. BM_BatchSpeedup gives that ratio directly,
// BM_MachineSpeedup what the machine gives for work with nothing shared, and
// BM_ProcessSpeedup what separate processes give for the batch's own work.
#include "reports/batch/batch.h"

#include "base/qt/offscreen_platform.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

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

fs::path report_path(int index)
{
    return scratch() / "in" / ("rapport_" + std::to_string(index) + ".html");
}

// Copies of a two-page adjustment report, each under its own name.
std::vector<fs::path> reports()
{
    const fs::path source = fs::path(BORNELLE_SAMPLES_DIR) / "ajustement_lotissement_sud.html";
    fs::create_directories(scratch() / "in");
    std::vector<fs::path> paths;
    for (int i = 0; i < MOST_FILES; ++i) {
        paths.push_back(report_path(i));
        fs::copy_file(source, paths.back(), fs::copy_options::overwrite_existing);
    }
    return paths;
}

// Each iteration is a round that times every run once, back to back; the
// order turns from one round to the next, so that no run always meets the
// caches or the clock speed another left. Gives each run's times by round.
std::vector<std::vector<double>> timed_rounds(benchmark::State& state, const std::vector<std::function<double()>>& runs)
{
    std::vector<std::vector<double>> times(runs.size());
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const std::size_t run = (first + k) % runs.size();
            times[run].push_back(runs[run]());
        }
        first = (first + 1) % runs.size();
    }
    return times;
}

// The median over the rounds of `slow` over `fast`.
double median_ratio(const std::vector<double>& slow, const std::vector<double>& fast)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < slow.size() && i < fast.size(); ++i) {
        ratios.push_back(slow[i] / fast[i]);
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

// The median ratio of the time `alone` takes to the time `pooled` takes.
double median_speedup(benchmark::State& state, const std::function<double()>& alone,
                      const std::function<double()>& pooled)
{
    const auto times = timed_rounds(state, {alone, pooled});
    return median_ratio(times[0], times[1]);
}

struct Batch {
    std::vector<fs::path> items;
    models::CadastreInfo cadastre;
    fs::path out = scratch() / "out";

    explicit Batch(std::size_t files)
    {
        static const std::vector<fs::path> all = reports();
        items.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(files));
        set_cadastre();
    }

    // Every `slices`-th report from `slice` on, of reports already copied.
    Batch(std::size_t files, std::size_t slice, std::size_t slices, fs::path folder) : out(std::move(folder))
    {
        for (std::size_t i = slice; i < files; i += slices) {
            items.push_back(report_path(static_cast<int>(i)));
        }
        set_cadastre();
    }

    void set_cadastre()
    {
        cadastre.requisition = "2024/117";
        cadastre.service_cadastre = "Rabat-Hassan";
    }

    // One batch with one worker into `out` (left as it is); false on any
    // failed report.
    bool run_once() const
    {
        services::BatchOptions options;
        options.max_workers = 1;
        const auto results = services::generate_batch(items, out, cadastre, options);
        return std::all_of(results.begin(), results.end(), [](const auto& result) { return result.ok(); });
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

// The batch's own work in separate processes, which share nothing at all:
// each process runs its slice of the reports with one worker when told to,
// all at once, and the time is until the last one is done. They are started
// before the clock and stay warm from one round to the next, as the pool's
// workers do; what keeps this ratio under the number of processes is the
// machine, and the pool can at best match it.
class SliceProcesses {
public:
    static constexpr const char* SLICE_FLAG = "--slice-process";

    // The child's side: a round for every byte it reads.
    static int serve(std::size_t files, std::size_t slice, std::size_t count)
    {
        const Batch batch(files, slice, count, out() / std::to_string(slice));
        char go = 0;
        while (::read(GO_FD, &go, 1) == 1) {
            const char answer = batch.run_once() ? '1' : '0';
            if (::write(DONE_FD, &answer, 1) != 1) {
                return 1;
            }
        }
        return 0;
    }

    SliceProcesses(std::size_t files, std::size_t count)
    {
        for (std::size_t slice = 0; slice < count; ++slice) {
            m_children.push_back(start(files, slice, count));
        }
        // Each child registers its fonts and loads its code on a first round.
        run();
    }
    ~SliceProcesses()
    {
        for (const Child& child : m_children) {
            ::close(child.go);
            ::close(child.done);
            int status = 0;
            ::waitpid(child.pid, &status, 0);
        }
    }
    SliceProcesses(const SliceProcesses&) = delete;
    SliceProcesses& operator=(const SliceProcesses&) = delete;

    static fs::path out() { return scratch() / "out-slices"; }

    // One round: every child runs its slice into a folder of its own.
    double run() const
    {
        fs::remove_all(out());
        const auto start = std::chrono::steady_clock::now();
        for (const Child& child : m_children) {
            if (::write(child.go, "g", 1) != 1) {
                throw std::runtime_error("slice process gone");
            }
        }
        for (const Child& child : m_children) {
            char answer = 0;
            if (::read(child.done, &answer, 1) != 1 || answer != '1') {
                throw std::runtime_error("slice process failed");
            }
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    struct Child {
        pid_t pid;
        int go;   // the parent writes a byte for each round
        int done; // the child answers '1' (all written) or '0'
    };

    // The child reads its rounds on GO_FD and answers on DONE_FD; every
    // other end of the pipes closes on exec, so a child sees the end of its
    // input as soon as the parent closes it.
    static constexpr int GO_FD = 100;
    static constexpr int DONE_FD = 101;

    static Child start(std::size_t files, std::size_t slice, std::size_t count)
    {
        int go[2];
        int done[2];
        if (::pipe2(go, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, go[0], GO_FD);
        posix_spawn_file_actions_adddup2(&actions, done[1], DONE_FD);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args{self, SLICE_FLAG, std::to_string(files), std::to_string(slice),
                                      std::to_string(count)};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(go[0]);
        ::close(done[1]);
        if (failed != 0) {
            throw std::runtime_error("posix_spawn");
        }
        return Child{pid, go[1], done[0]};
    }

    std::vector<Child> m_children;
};

// The pool against the same batch split over separate processes, in the
// same rounds: `speedup` for the pool, `processes` for the processes, and
// `pool_vs_processes` how much faster the pool is than the processes.
void BM_ProcessSpeedup(benchmark::State& state)
{
    const auto files = static_cast<std::size_t>(state.range(0));
    const auto workers = static_cast<int>(state.range(1));
    const Batch batch(files);
    const SliceProcesses processes(files, static_cast<std::size_t>(workers));
    const auto times =
        timed_rounds(state, {[&] { return batch.run(state, 1).wall; }, [&] { return batch.run(state, workers).wall; },
                             [&] { return processes.run(); }});
    state.counters["speedup"] = median_ratio(times[0], times[1]);
    state.counters["processes"] = median_ratio(times[0], times[2]);
    state.counters["pool_vs_processes"] = median_ratio(times[2], times[1]);
}
BENCHMARK(BM_ProcessSpeedup)
    ->ArgNames({"files", "workers"})
    ->Args({30, 3})
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ProcessSpeedup)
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
    if (argc == 5 && std::string(argv[1]) == SliceProcesses::SLICE_FLAG) {
        return SliceProcesses::serve(std::stoul(argv[2]), std::stoul(argv[3]), std::stoul(argv[4]));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(scratch());
    return 0;
}
