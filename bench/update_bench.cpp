// Update client speed: sha256_file of a 200 MB file against the system's
// sha256sum on the same file in the same run, and a 200 MB download from a
// loopback server (throughput, and how much the process's peak memory grew).
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBORNELLE_BUILD_BENCH=ON
//   ninja -C build-bench update_bench && build-bench/bin/update_bench

#include "platform/process.h"
#include "platform/sha256.h"
#include "update/download.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Both hash timings read one random file, which big_file() writes on first use, while the download
// timing takes its bytes from a BlockServer thread in this same process. Files live under
// work_dir(), which main() deletes after the last timing. The size is in decimal megabytes,
// 200,000,000 bytes, and all three timings use it for their throughput.
constexpr std::size_t FILE_BYTES = 200u * 1000u * 1000u;

const fs::path& work_dir()
{
    // Made on the first call and then kept; the process id in the name gives each running bench
    // its own folder.
    static const fs::path dir = [] {
        fs::path made = fs::temp_directory_path() / ("bornelle-update-bench-" + std::to_string(::getpid()));
        fs::create_directories(made);
        return made;
    }();
    return dir;
}

// 200 MB of random bytes, written once.
const fs::path& big_file()
{
    // If the lambda throws, the static stays unset and the next call writes the file again.
    static const fs::path path = [] {
        fs::path made = work_dir() / "setup.bin";
        std::mt19937_64 random{42};
        std::string piece(1 << 20, '\0');
        std::ofstream out(made, std::ios::binary | std::ios::trunc);
        // The count goes up by whole 1 MiB pieces, and the min() below trims the last one: 191
        // passes, the final one writing 770,560 bytes. A piece must stay a multiple of 8 bytes
        // long, or the word copy would run past its end.
        for (std::size_t written = 0; written < FILE_BYTES; written += piece.size()) {
            for (std::size_t i = 0; i < piece.size(); i += 8) {
                const std::uint64_t word = random();
                std::memcpy(piece.data() + i, &word, 8);
            }
            out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), FILE_BYTES - written)));
        }
        if (!out) {
            throw std::runtime_error("cannot write the test file");
        }
        return made;
    }();
    return path;
}

void BM_sha256_file(benchmark::State& state)
{
    // Fetched before the loop, so writing the file is not timed.
    const fs::path& file = big_file();
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::sha256_file(file));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(FILE_BYTES));
}
BENCHMARK(BM_sha256_file)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_sha256sum_program(benchmark::State& state)
{
    const fs::path& file = big_file();
    for (auto _ : state) {
        // Starting the program and waiting for its end are part of each timed round.
        platform::StartOptions options;
        options.argv = {"/usr/bin/sha256sum", file.string()};
        std::error_code error;
        auto child = platform::system_processes().start(options, error);
        if (!child) {
            state.SkipWithError("sha256sum cannot be started");
            return;
        }
        child->wait();
        if (child->exit_code() != 0u) {
            state.SkipWithError("sha256sum failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(FILE_BYTES));
}
// Wall time matters here because the hashing happens in a child, whose processor time is not
// counted as this process's own.
BENCHMARK(BM_sha256sum_program)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process's peak resident memory, in bytes (Linux).
long peak_rss_bytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The text after the six-character label is a number in kB; stol skips the blanks before
        // it and stops at the unit, so 5120 kB becomes 5,242,880 bytes.
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// Serves FILE_BYTES bytes with a Content-Length, from one 256 KiB block, so
// that the server itself holds no copy of the file.
class BlockServer {
public:
    BlockServer() : m_block(256 * 1024, 'x')
    {
        m_server.Get("/setup.exe", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(FILE_BYTES, "application/octet-stream",
                                     [this](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         (void)offset;
                                         // The library calls this again with the remaining length
                                         // until all is sent: 763 full-write calls, the last of
                                         // 246,272 bytes. The offset can be ignored since every
                                         // byte is the same.
                                         return sink.write(m_block.data(), std::min(length, m_block.size()));
                                     });
        });
        // Binding before the thread starts means url() has its port as soon as the constructor
        // returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~BlockServer()
    {
        // stop() makes the listening call return, so that join() can finish; destroying a thread
        // that is still joinable would end the program.
        m_server.stop();
        m_thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/setup.exe"; }

private:
    std::string m_block;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

void BM_download_200MB(benchmark::State& state)
{
    BlockServer server;
    const fs::path dest = work_dir() / "download" / "Bornelle_Setup_9.9.9.exe";
    bornelle::update::download_to_file(server.url(), dest); // warm up: libcurl, TLS tables, page cache
    // Read after the warm-up, so memory first needed by that transfer is not counted as growth.
    const long before = peak_rss_bytes();
    for (auto _ : state) {
        bornelle::update::download_to_file(server.url(), dest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(FILE_BYTES));
    state.counters["peak_rss_growth_MB"] = static_cast<double>(peak_rss_bytes() - before) / 1e6;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(dest)) / 1e6;
}
// Five timed rounds, with the warm-up, move 1.2 GB each time the function runs.
BENCHMARK(BM_download_200MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

// Written out instead of using the library's main macro, so that the work folder can be removed
// once the timings are done. The error code keeps a failed removal from throwing.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(work_dir(), ignored);
    return 0;
}
