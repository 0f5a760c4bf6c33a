// A stand-in for a release's Inno Setup installer. It accepts the silent
// switches, records its command line, and does what its trailer says:
//   "exit": code         end with this code (after the rest)
//   "hang": true         never end
//   "loader": true       run the real work in a child (itself again) and wait
//   "payload": {...}     install a fake application of "version" into /DIR=
//                        ("app": the application's trailer, "broken": true
//                        for a file that cannot be started); with "tree":
//                        FOLDER, copy that whole folder (a real release laid
//                        out by cmake --install) into /DIR= instead
//   "crash_half_way": true   write half of the application, then crash
//   "replace_updater": true  put a new updater/Trellin in place
// `fake_installer --lock FILE SECONDS` holds FILE locked for that long.
#include "tests/trellin/programs/release_trailer.h"

#include "platform/environment.h"
#include "platform/executable_name.h"
#include "platform/path_text.h"
#include "platform/pinned_file.h"
#include "platform/process.h"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

[[noreturn]] void hang()
{
    while (true) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

// The fake application and Trellin that a payload installs: in the folder
// FAKE_PROGRAMS_DIR names, else beside this program.
fs::path companion(const std::string& base)
{
    const auto dir = platform::get_env("FAKE_PROGRAMS_DIR");
    return (dir ? platform::path_from_text(*dir) : platform::executable_dir()) / platform::executable_name(base);
}

// Each file written aside and renamed in, as an installer replaces a running file.
void copy_tree(const fs::path& tree, const fs::path& dir)
{
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree)) {
        const fs::path target = dir / fs::relative(entry.path(), tree);
        if (entry.is_directory()) {
            fs::create_directories(target);
            continue;
        }
        fs::create_directories(target.parent_path());
        const fs::path fresh = target.string() + ".new";
        fs::copy_file(entry.path(), fresh, fs::copy_options::overwrite_existing);
        fs::rename(fresh, target);
    }
}

void install_payload(const json& payload, const fs::path& dir, bool crash_half_way)
{
    if (payload.contains("tree")) {
        copy_tree(platform::path_from_text(payload["tree"].get<std::string>()), dir);
        return;
    }
    fs::create_directories(dir / "_internal");
    const fs::path app = dir / platform::executable_name("Bornelle");
    std::string program = fake_release::program_bytes(companion("fake_app"));
    if (payload.value("broken", false)) {
        program = "not a program";
    }
    if (crash_half_way) {
        std::ofstream out(app, std::ios::binary | std::ios::trunc);
        out << program.substr(0, program.size() / 2);
        out.close();
        std::abort();
    }
    // Written aside and renamed in, as an installer replaces a running file.
    const fs::path fresh = dir / (app.filename().string() + ".new");
    fake_release::write_release(fresh, program, payload.value("app", json::object()));
    fs::rename(fresh, app);
    fs::permissions(app, payload.value("broken", false)
                             ? fs::perms::owner_read | fs::perms::owner_write
                             : fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    fake_release::append_line(dir / "_internal" / "version.txt", payload.value("version", "?"));
}

void replace_updater(const fs::path& dir)
{
    const fs::path updater = dir / "updater" / platform::executable_name("Trellin");
    fs::create_directories(updater.parent_path());
    std::error_code ignored;
    // A running program cannot be overwritten on Windows, but it can be moved aside.
    fs::rename(updater, updater.string() + ".old", ignored);
    fs::copy_file(companion("Trellin"), updater, fs::copy_options::overwrite_existing);
}

int lock_for(const fs::path& file, double seconds)
{
    std::error_code error;
    auto lock = platform::lock_file_exclusively(file, error);
    if (!lock) {
        std::cerr << "cannot lock " << file << ": " << error.message() << "\n";
        return 98;
    }
    std::cout << "locked" << std::endl;
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    return 0;
}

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
    if (args.size() == 3 && args[0] == "--lock") {
        return lock_for(platform::path_from_text(args[1]), std::atof(args[2].c_str()));
    }
    const bool is_child = !args.empty() && args.back() == "--fake-child";
    if (is_child) {
        args.pop_back();
    }

    fs::path dir;
    int switches = 0;
    for (const std::string& arg : args) {
        if (arg.starts_with("/DIR=")) {
            dir = platform::path_from_text(arg.substr(5));
        } else if (arg == "/VERYSILENT" || arg == "/SUPPRESSMSGBOXES" || arg == "/NORESTART" ||
                   arg == "/CLOSEAPPLICATIONS" || arg == "/FORCECLOSEAPPLICATIONS") {
            ++switches;
        }
    }
    if (auto record = platform::get_env("FAKE_INSTALLER_RECORD"); record && !is_child) {
        json line = json::array();
        for (const std::string& arg : args) {
            line.push_back(arg);
        }
        fake_release::append_line(platform::path_from_text(*record), line.dump());
    }
    if (switches != 5 || dir.empty()) {
        std::cerr << "fake installer: not run silently with a folder\n";
        return 97;
    }

    const json trailer = fake_release::read_trailer(self);
    if (trailer.value("loader", false) && !is_child) {
        platform::StartOptions options;
        options.argv = {platform::path_text(self)};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.argv.push_back("--fake-child");
        options.output = platform::Stdio::inherit;
        options.error = platform::Stdio::inherit;
        std::error_code error;
        auto child = platform::processes().start(options, error);
        if (!child) {
            return 96;
        }
        fs::create_directories(dir);
        fake_release::append_line(dir / "installer_child.pid", std::to_string(child->id()));
        child->wait();
        return static_cast<int>(child->exit_code().value_or(1));
    }
    if (trailer.value("hang", false)) {
        hang();
    }
    if (trailer.contains("payload")) {
        install_payload(trailer["payload"], dir, trailer.value("crash_half_way", false));
    }
    if (trailer.value("replace_updater", false)) {
        replace_updater(dir);
    }
    return trailer.value("exit", 0);
}
