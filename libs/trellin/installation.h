#pragma once

#include "trellin/result.h"
#include "trellin/services.h"

#include "platform/pinned_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trellin {

inline constexpr std::uint32_t INNO_OK = 0;
inline constexpr const char* NO_HASH = "0000000000000000000000000000000000000000000000000000000000000000";

// How long a file locked or refused for a moment (a virus scanner on a
// fresh installer) is retried, with growing pauses.
inline constexpr double PASSING_ERROR_RETRY_SEC = 30.0;

// Pins the installer (see platform::PinnedFile) so the file hashed is the
// file run, retrying passing errors. A file that stays unreadable is an
// unexpected failure.
Result<std::unique_ptr<platform::PinnedFile>> pin_installer(Services& services, const std::filesystem::path& setup,
                                                            const std::filesystem::path& private_parent);

// Checks the pinned installer's SHA-256 against `expected` (blanks around
// it dropped, lower-cased); a mismatch is "SHA-256 setup incorrect.\n
// Attendu: {exp}\nObtenu: {got}". A read error is an unexpected failure.
Result<void> verify_setup_sha256(Services& services, const platform::PinnedFile& setup, const std::string& expected);

// Checks the pinned installer's signature and, when the installation
// `install_dir` pins its publisher, the certificate that signed it
// (platform::check_installer_trust), with the file held so that what is
// checked is what runs. Logs the outcome, one WARNING line when the signer
// is not compared; a refusal is the failure, naming `shown_setup`.
Result<void> verify_installer_trust(Services& services, const platform::PinnedFile& setup,
                                    const std::filesystem::path& shown_setup, const std::filesystem::path& install_dir);

// The installer's arguments: the installer, the silent switches, and
// "/DIR=" with the folder as one argument.
std::vector<std::string> inno_arguments(const std::filesystem::path& setup, const std::filesystem::path& install_dir);

// Runs the pinned installer silently into `install_dir`, in a tree of its
// own that is ended and waited for on a time-out. Gives its exit code, or
// a failure: "Setup manquant : {path}", "Installation Inno timeout", or the
// system's reason it could not start.
Result<std::uint32_t> run_inno_silent(Services& services, const platform::PinnedFile& setup,
                                      const std::filesystem::path& shown_setup,
                                      const std::filesystem::path& install_dir, double timeout_sec);

// Reinstalls the previous version with its installer. An empty or
// all-zero previous hash skips the hash check; the signature and publisher
// check is never skipped. Its own failures are logged here and carry the
// logged text; an installer that cannot be read is an unexpected failure.
Result<void> rollback_with_previous(Services& services, const std::optional<std::filesystem::path>& previous_setup,
                                    const std::filesystem::path& install_dir, const std::string& previous_sha256,
                                    double timeout_sec, const std::filesystem::path& private_parent);

} // namespace trellin
