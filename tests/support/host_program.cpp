/*
 * Runs a program through a POSIX shell and takes its outputs and exit code from files, not from
 * the process. Each run picks a file stem of its own, starts the shell, polls for the code file,
 * then reads the files and removes them.
 */
#include "tests/support/host_program.h"

#include "platform/environment.h"
#include "platform/file_bytes.h"
#include "platform/process_id.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>

namespace bornelle::testing {

namespace fs = std::filesystem;

ChildResult run_host_program(const std::vector<std::string>& argv, const fs::path& folder, std::chrono::seconds timeout)
{
    static std::atomic<unsigned> runs{0};
    // Process id and counter keep runs in a shared folder apart, across threads and processes:
    // ".host-4711-0", then ".host-4711-1".
    const std::string stem = ".host-" + std::to_string(platform::current_process_id()) + "-" + std::to_string(runs++);
    // The code file takes its name last, once the outputs are whole.
    std::vector<std::string> shell{
        "sh", "-c", "\"$@\" > \"$0.out\" 2> \"$0.err\" < /dev/null; echo $? > \"$0.tmp\" && mv \"$0.tmp\" \"$0.code\"",
        stem};
    // The stem, first after the script, becomes $0; these become "$@" and reach the program
    // unchanged, without quoting.
    shell.insert(shell.end(), argv.begin(), argv.end());
    platform::StartOptions start = child_start(std::move(shell));
    start.working_dir = folder;
    start.contain_tree = false; // a Unix program that Wine starts is out of a Windows job's reach
    const ChildResult shell_run = run_child(std::move(start), {}, timeout);
    // The script's own status comes from echo and mv, so a program that was not found shows up as
    // 127 in the code file, not here.
    if (shell_run.exit_code == 127) {
        throw std::runtime_error("no POSIX shell to run " + argv.front() + ": " + shell_run.err);
    }
    const fs::path code_file = folder / (stem + ".code");
    // Where run_child cannot wait for the shell, this loop does the waiting.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::error_code ec;
    while (!fs::exists(code_file, ec) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ChildResult result;
    if (!fs::exists(code_file, ec)) {
        return result; // timed out: -1
    }
    const int code = std::stoi(platform::read_file_bytes(code_file));
    result.exit_code = code < 128 ? code : -1; // 128 + N: ended by signal N
    result.out = platform::read_file_bytes(folder / (stem + ".out"));
    result.err = platform::read_file_bytes(folder / (stem + ".err"));
    for (const char* suffix : {".code", ".out", ".err"}) {
        fs::remove(folder / (stem + suffix), ec);
    }
    return result;
}

} // namespace bornelle::testing
