// A small program that the process tests start, to see from the outside what
// a child gets and does: `process_helper MODE ARGS…`.
#include "platform/path_text.h"
#include "platform/process.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* state_name(platform::ProcessState state)
{
    switch (state) {
    case platform::ProcessState::alive:
        return "alive";
    case platform::ProcessState::gone:
        return "gone";
    case platform::ProcessState::access_denied:
        return "access_denied";
    }
    return "?";
}

void write_result(const std::string& file, const std::string& text)
{
    const std::string part = file + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        out << text;
    }
    std::filesystem::rename(part, file);
}

void sleep_ms(long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void write_bytes(std::FILE* stream, char c, std::size_t count)
{
    std::string chunk(4096, c);
    while (count > 0) {
        std::size_t n = count < chunk.size() ? count : chunk.size();
        std::fwrite(chunk.data(), 1, n, stream);
        count -= n;
    }
    std::fflush(stream);
}

// Starts this program again with `arguments`, sharing our standard streams.
std::unique_ptr<platform::ChildProcess> start_self(const std::string& self, std::vector<std::string> arguments,
                                                   bool leave_parent_job = false)
{
    platform::StartOptions options;
    options.leave_parent_job = leave_parent_job;
    options.argv = {self};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.output = platform::Stdio::inherit;
    options.error = platform::Stdio::inherit;
    std::error_code error;
    auto child = platform::system_processes().start(options, error);
    if (!child) {
        std::cerr << "start failed: " << error.message() << "\n";
        std::exit(120); // NOLINT(concurrency-mt-unsafe): the helper runs no other thread
    }
    return child;
}

// Inside a fresh PID namespace (we are its first process): a watch opened
// on a child must see it end even when its number is given to a new child.
int pid_reuse(const std::string& self)
{
    auto& system = platform::system_processes();
    auto first = start_self(self, {"sleep", "60000"});
    const auto pid = first->id();
    auto opened = system.open(pid);
    if (!opened.watch) {
        std::cout << "open failed\n";
        return 1;
    }
    first->terminate_tree();
    first.reset(); // reaped: the number is free
    std::unique_ptr<platform::ChildProcess> second;
    for (int attempt = 0; attempt < 5 && (!second || second->id() != pid); ++attempt) {
        if (second) {
            second->terminate_tree();
            second.reset();
        }
        std::ofstream("/proc/sys/kernel/ns_last_pid") << (pid - 1);
        second = start_self(self, {"sleep", "60000"});
    }
    std::cout << "reused=" << (second->id() == pid) << " watch_ended=" << opened.watch->wait_for({})
              << " probe=" << state_name(system.probe(pid)) << "\n";
    second->terminate_tree();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv, argv + argc);
    if (args.size() < 2) {
        return 100;
    }
    const std::string& mode = args[1];
    auto number = [&](std::size_t i) { return std::stoll(args.at(i)); };
    auto& system = platform::system_processes();

    if (mode == "exit") {
        // The whole 32 bits reach the parent on Windows.
        return static_cast<int>(static_cast<std::uint32_t>(std::stoull(args.at(2))));
    }
    if (mode == "sleep") {
        sleep_ms(static_cast<long>(number(2)));
        return 0;
    }
    if (mode == "write") { // write OUT_BYTES ERR_BYTES CODE: the error stream first
        write_bytes(stderr, 'e', static_cast<std::size_t>(number(3)));
        write_bytes(stdout, 'o', static_cast<std::size_t>(number(2)));
        return static_cast<int>(number(4));
    }
    if (mode == "write-and-leave") { // as write, then FILE: a grandchild that keeps both streams open, its id in FILE
        auto grandchild = start_self(args[0], {"sleep", "30000"});
        write_result(args.at(5), std::to_string(grandchild->id()));
        write_bytes(stderr, 'e', static_cast<std::size_t>(number(3)));
        write_bytes(stdout, 'o', static_cast<std::size_t>(number(2)));
        std::fflush(nullptr);
        std::_Exit(static_cast<int>(number(4)));
    }
    if (mode == "tree") { // tree FILE [leave]: a grandchild, its id in FILE, and no end
        auto grandchild = start_self(args[0], {"sleep", "600000"}, args.size() > 3 && args[3] == "leave");
        write_result(args.at(2), std::to_string(grandchild->id()));
        sleep_ms(600000);
        return 0;
    }
    if (mode == "crash") { // crash ADDRESS: writes to an address that is not ours
        // NOLINTNEXTLINE(performance-no-int-to-ptr): an address from outside, on purpose
        auto* target = reinterpret_cast<volatile int*>(static_cast<std::uintptr_t>(std::stoull(args.at(2))));
        *target = 1;
        return 0;
    }
    if (mode == "capture-child") { // capture-child FILE: what is captured of a child writing to both streams
        platform::StartOptions options;
        options.argv = {args[0], "write", "5", "7", "0"};
        options.output = platform::Stdio::capture;
        std::error_code error;
        auto child = system.start(options, error);
        if (!child) {
            write_result(args.at(2), "start failed: " + error.message());
            return 1;
        }
        child->wait();
        write_result(args.at(2), "out=" + child->captured_output() + " err=" + child->captured_error());
        return 0;
    }
    if (mode == "cwd") { // cwd FILE
        write_result(args.at(2), platform::path_text(std::filesystem::current_path()));
        return 0;
    }
    if (mode == "args") { // args FILE ARG…: each argument as it arrived, length first
        std::string text;
        const auto own = platform::own_arguments();
        for (std::size_t i = 3; i < own.size(); ++i) {
            text += std::to_string(own[i].size()) + ":" + own[i];
        }
        write_result(args.at(2), text);
        return 0;
    }
    if (mode == "stdin") { // stdin FILE: how many bytes standard input gives
        std::size_t count = 0;
        while (std::getchar() != EOF) {
            ++count;
        }
        write_result(args.at(2), std::to_string(count));
        return 0;
    }
    if (mode == "probe") {
        std::cout << state_name(system.probe(number(2))) << std::endl;
        return 0;
    }
    if (mode == "open") {
        auto opened = system.open(number(2));
        std::cout << state_name(opened.state) << (opened.watch ? " watch" : "") << std::endl;
        return 0;
    }
    if (mode == "guard") { // guard NAME HOLD_MS
        auto guard = system.instance_guard(args.at(2));
        switch (guard->acquire()) {
        case platform::InstanceGuard::Acquire::acquired:
            std::cout << "acquired" << std::endl;
            break;
        case platform::InstanceGuard::Acquire::held_elsewhere:
            std::cout << "held_elsewhere" << std::endl;
            break;
        case platform::InstanceGuard::Acquire::failed:
            std::cout << "failed" << std::endl;
            break;
        }
        sleep_ms(static_cast<long>(number(3)));
        return 0;
    }
    if (mode == "elevated") {
        std::error_code error;
        auto child = system.start_elevated({args[0], "exit", "5"}, {}, error);
        if (!child) {
            std::cout << "not_elevated " << error.message() << std::endl;
            return 0;
        }
        child->wait();
        std::cout << "code " << child->exit_code().value_or(999) << std::endl;
        return 0;
    }
    if (mode == "pid-reuse") {
        return pid_reuse(args[0]);
    }
    return 101;
}
