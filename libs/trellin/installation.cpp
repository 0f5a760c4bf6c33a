#include "trellin/installation.h"

#include "trellin/text.h"

#include "platform/ascii_case.h"
#include "platform/command_line.h"
#include "platform/installer_trust.h"
#include "platform/path_text.h"
#include "platform/sha256.h"

#include <algorithm>

namespace trellin {

namespace {

namespace fs = std::filesystem;

std::string trimmed_lower(std::string_view text)
{
    return platform::ascii_lower(trimmed(text));
}

// Runs `attempt` until it succeeds, fails for good, or passing errors have
// lasted PASSING_ERROR_RETRY_SEC; pauses grow from 0.1 s to 2 s.
template <class Attempt> auto with_retries(Services& services, const std::string& what, Attempt attempt)
{
    const auto deadline = services.clock.now() + to_millis(PASSING_ERROR_RETRY_SEC);
    std::chrono::milliseconds pause{100};
    while (true) {
        std::error_code error;
        auto result = attempt(error);
        if (!error || !platform::is_passing_file_error(error) || services.clock.now() >= deadline) {
            return std::make_pair(std::move(result), error);
        }
        services.log.warning(what + " : " + error.message() + " — nouvel essai");
        services.clock.sleep(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(2000));
    }
}

} // namespace

Result<std::unique_ptr<platform::PinnedFile>> pin_installer(Services& services, const fs::path& setup,
                                                            const fs::path& private_parent)
{
    auto [pinned, error] = with_retries(services, "Ouverture " + platform::path_text(setup), [&](std::error_code& e) {
        return platform::pin_file(setup, private_parent, e);
    });
    if (!pinned) {
        return unexpected_failure(fs::filesystem_error("cannot open the installer", setup, error));
    }
    return std::move(pinned);
}

Result<void> verify_setup_sha256(Services& services, const platform::PinnedFile& setup, const std::string& expected)
{
    auto [got, error] =
        with_retries(services, "SHA-256 " + platform::path_text(setup.path()), [&](std::error_code& e) -> std::string {
            try {
                return platform::sha256_file(setup.path());
            } catch (const fs::filesystem_error& failure) {
                e = failure.code();
                return {};
            }
        });
    if (error) {
        return unexpected_failure(fs::filesystem_error("cannot read the installer", setup.path(), error));
    }
    const std::string exp = trimmed_lower(expected);
    if (got != exp) {
        return Failure{"SHA-256 setup incorrect.\nAttendu: " + exp + "\nObtenu: " + got};
    }
    services.log.info("SHA-256 setup OK (" + got.substr(0, 12) + "…)");
    return {};
}

Result<void> verify_installer_trust(Services& services, const platform::PinnedFile& setup, const fs::path& shown_setup,
                                    const fs::path& install_dir)
{
    const platform::InstallerTrust trust =
        platform::check_installer_trust(setup.path(), platform::read_publisher_pins(install_dir), services.trust);
    const platform::SignatureCheck& check = trust.signature;
    if (!check.call_error.empty()) {
        services.log.warning("WinVerifyTrust indisponible : " + check.call_error);
    }
    services.log.info("Authenticode " + check.status + " — " + check.status_message);
    if (!trust.ok) {
        // The message names the installer as the job does, not its held copy.
        std::string refusal = trust.refusal;
        const std::string held = platform::path_text(setup.path());
        if (const std::size_t at = refusal.find(held); at != std::string::npos) {
            refusal.replace(at, held.size(), platform::path_text(shown_setup));
        }
        return Failure{"Setup refuse : " + refusal};
    }
    if (!trust.warning.empty()) {
        services.log.warning(trust.warning);
    }
    return {};
}

std::vector<std::string> inno_arguments(const fs::path& setup, const fs::path& install_dir)
{
    return {platform::path_text(setup),
            "/VERYSILENT",
            "/SUPPRESSMSGBOXES",
            "/NORESTART",
            "/CLOSEAPPLICATIONS",
            "/FORCECLOSEAPPLICATIONS",
            "/DIR=" + platform::path_text(install_dir)};
}

Result<std::uint32_t> run_inno_silent(Services& services, const platform::PinnedFile& setup,
                                      const fs::path& shown_setup, const fs::path& install_dir, double timeout_sec)
{
    std::error_code ec;
    if (!fs::is_regular_file(setup.path(), ec)) {
        return Failure{"Setup manquant : " + platform::path_text(shown_setup)};
    }
    services.log.info("Inno : " + platform::join_windows_command_line(inno_arguments(shown_setup, install_dir)));

    platform::StartOptions options;
    options.argv = inno_arguments(setup.path(), install_dir);
    options.input = platform::Stdio::null;
    options.output = platform::Stdio::inherit;
    options.error = platform::Stdio::inherit;
    options.no_window = true;
    options.contain_tree = true;
    options.suppress_crash_dialogs = true;
    auto [child, error] = with_retries(services, "Lancement " + platform::path_text(shown_setup),
                                       [&](std::error_code& e) { return services.processes.start(options, e); });
    if (!child) {
        return Failure{"Lancement impossible : " + error.message()};
    }
    if (!child->wait_for(to_millis(timeout_sec))) {
        // The installer may be a loader whose child does the work: the
        // whole tree goes, and is gone, before anything else runs.
        child->terminate_tree();
        services.log.error("Inno timeout apres " + seconds_text(timeout_sec) + "s");
        return Failure{"Installation Inno timeout"};
    }
    const std::uint32_t code = child->exit_code().value_or(1);
    services.log.info("Inno exit code=" + std::to_string(code));
    return code;
}

Result<void> rollback_with_previous(Services& services, const std::optional<fs::path>& previous_setup,
                                    const fs::path& install_dir, const std::string& previous_sha256, double timeout_sec,
                                    const fs::path& private_parent)
{
    // Logs one of the rollback's own failures and gives it.
    const auto failed = [&](std::string message) {
        services.log.error(message);
        return Failure{std::move(message)};
    };
    std::error_code ec;
    if (!previous_setup || !fs::is_regular_file(*previous_setup, ec)) {
        return failed("Rollback : setup precedent absent");
    }
    Result<std::unique_ptr<platform::PinnedFile>> pinned = pin_installer(services, *previous_setup, private_parent);
    if (!pinned) {
        return pinned.failure();
    }
    const platform::PinnedFile& setup = *pinned.value();
    const std::string expected = trimmed_lower(previous_sha256);
    if (!expected.empty() && expected != NO_HASH) {
        if (Result<void> hashed = verify_setup_sha256(services, setup, expected); !hashed) {
            return hashed.failure().unexpected ? hashed.failure()
                                               : failed("Rollback SHA : " + hashed.failure().message);
        }
    }
    if (Result<void> trusted = verify_installer_trust(services, setup, *previous_setup, install_dir); !trusted) {
        return failed("Rollback refuse : " + trusted.failure().message);
    }
    services.log.warning("ROLLBACK : reinstall " + platform::path_text(*previous_setup) + " -> " +
                         platform::path_text(install_dir));
    const Result<std::uint32_t> code = run_inno_silent(services, setup, *previous_setup, install_dir, timeout_sec);
    if (!code) {
        const std::string message = "Rollback Inno exception : " + code.failure().message;
        services.log.error_with_trace(message, code.failure().message);
        return Failure{message};
    }
    if (code.value() != INNO_OK) {
        return failed("Rollback Inno code=" + std::to_string(code.value()));
    }
    services.log.info("Rollback Inno OK");
    return {};
}

} // namespace trellin
