#include "trellin/elevation.h"

#include "platform/command_line.h"
#include "platform/executable_name.h"
#include "platform/path_text.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace trellin {

namespace fs = std::filesystem;

bool dir_is_writable(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        return false;
    }
    const fs::path probe = folder / ".bornelle_write_test";
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out << "ok";
        out.close();
        if (!out) {
            fs::remove(probe, ec);
            return false;
        }
    }
    fs::remove(probe, ec);
    return !ec;
}

bool needs_elevation(Services& services, const fs::path& install_dir)
{
    if (services.processes.is_elevated()) {
        return false;
    }
    return services.folder_is_writable ? !services.folder_is_writable(install_dir) : !dir_is_writable(install_dir);
}

fs::path installation_updater(const fs::path& install_dir)
{
    return install_dir / "updater" / platform::executable_name("Trellin");
}

std::vector<std::string> elevated_arguments(const std::vector<std::string>& own_arguments)
{
    std::vector<std::string> args = own_arguments;
    if (std::find(args.begin(), args.end(), "--elevated") == args.end()) {
        args.push_back("--elevated");
    }
    return args;
}

namespace {

Result<std::uint32_t> start_elevated_and_wait(Services& services, const fs::path& program,
                                              const std::vector<std::string>& own_arguments)
{
    const std::vector<std::string> params = elevated_arguments(own_arguments);
    services.log.info("Elevation UAC : " + platform::path_text(program) + " " +
                      platform::join_windows_command_line(params));
    std::vector<std::string> argv{platform::path_text(program)};
    argv.insert(argv.end(), params.begin(), params.end());
    std::error_code error;
    std::unique_ptr<platform::ChildProcess> child =
        services.processes.start_elevated(argv, fs::absolute(program).parent_path(), error);
    if (!child) {
        const std::string message = "UAC refuse ou ShellExecuteEx echec (err=" + std::to_string(error.value()) + ")";
        services.log.error(message);
        return Failure{message};
    }
    services.log.info("Processus eleve lance");
    // The elevated instance is bounded by its own time-outs; its code
    // becomes this instance's.
    child->wait();
    const std::uint32_t code = child->exit_code().value_or(1);
    services.log.info("Instance elevee terminee (code " + std::to_string(code) + ")");
    return code;
}

} // namespace

Result<std::uint32_t> run_elevated_instance(Services& services, const fs::path& program,
                                            const std::vector<std::string>& own_arguments)
{
    return catching_file_errors([&] { return start_elevated_and_wait(services, program, own_arguments); });
}

} // namespace trellin
