// A stand-in for Bornelle. Started without arguments it notes its launch in
// the file FAKE_APP_RECORD names (launches.log beside it by default) and ends. With --update-smoke-test
// --expect-version V it does what its trailer's "smoke" says: "pass" (0 when V is its own "version", 3 otherwise),
// "exit2", "exit3", "exit5", "hang", "crash", "stderr_1mib" (1 MiB on standard error, then 0), "grandchild" (leaves a
// child holding both streams for a while, then 0).
#include "tests/trellin/programs/release_trailer.h"

#include "platform/environment.h"
#include "platform/path_text.h"
#include "platform/process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

} // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): a failure ends the helper at once, which its test sees
int main(int argc, char** argv)
{
    std::vector<std::string> args = fake_release::arguments(argc, argv);
    if (args.empty()) {
        return 99;
    }
    const fs::path self = platform::path_from_text(args.front());
    args.erase(args.begin());
    if (args.size() == 2 && args[0] == "--hold-streams") {
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(args[1].c_str())));
        return 0;
    }
    const nlohmann::json trailer = fake_release::read_trailer(self);
    const std::string version = trailer.value("version", "?");
    if (args.empty()) {
        const auto record = platform::get_env("FAKE_APP_RECORD");
        fake_release::append_line(record ? platform::path_from_text(*record) : self.parent_path() / "launches.log",
                                  version);
        return 0;
    }
    if (args.size() != 3 || args[0] != "--update-smoke-test" || args[1] != "--expect-version") {
        return 2;
    }
    const std::string smoke = trailer.value("smoke", "pass");
    std::cout << "smoke " << version << " expecting " << args[2] << std::endl;
    if (smoke == "exit2") {
        return 2;
    }
    if (smoke == "exit3") {
        return 3;
    }
    if (smoke == "exit5") {
        return 5;
    }
    if (smoke == "hang") {
        while (true) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
    if (smoke == "crash") {
        std::abort();
    }
    if (smoke == "stderr_1mib") {
        const std::string block(1024, 'e');
        for (int i = 0; i < 1024; ++i) {
            std::fwrite(block.data(), 1, block.size(), stderr);
        }
        return 0;
    }
    if (smoke == "grandchild") {
        platform::StartOptions options;
        options.argv = {platform::path_text(self), "--hold-streams", "20"};
        options.output = platform::Stdio::inherit;
        options.error = platform::Stdio::inherit;
        std::error_code error;
        auto child = platform::processes().start(options, error);
        if (!child) {
            return 4;
        }
        return 0;
    }
    return args[2] == version ? 0 : 3;
}
