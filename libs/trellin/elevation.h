#pragma once

#include "trellin/result.h"
#include "trellin/services.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace trellin {

// Creates the folder when missing, writes ".bornelle_write_test" holding
// "ok" and deletes it; false on any file error.
bool dir_is_writable(const std::filesystem::path& folder);

// False for an administrator; otherwise true when the folder is not writable.
bool needs_elevation(Services& services, const std::filesystem::path& install_dir);

// The updater of the installation `install_dir` (updater/Trellin.exe),
// the program that the elevated instance runs.
std::filesystem::path installation_updater(const std::filesystem::path& install_dir);

// This program's own arguments with "--elevated" added when missing.
std::vector<std::string> elevated_arguments(const std::vector<std::string>& own_arguments);

// Starts `program` again with administrator rights and the elevated
// arguments, keeps the handle and waits for that instance's exit code.
// Fails when the prompt was declined or the start failed
// ("UAC refuse ou ShellExecuteEx echec (err=%s)", logged).
Result<std::uint32_t> run_elevated_instance(Services& services, const std::filesystem::path& program,
                                            const std::vector<std::string>& own_arguments);

} // namespace trellin
