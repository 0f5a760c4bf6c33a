/*
 * Starts the application in two ways: as a smoke test that is waited for and judged by its exit
 * code, and as a detached relaunch that is not waited for. Both check the executable first, start
 * it through services.processes and report a missing file or a failed start through failed(),
 * which logs the message and returns it as the Failure.
 */
#include "trellin/application_runs.h"

#include "platform/command_line.h"
#include "platform/executable_name.h"
#include "platform/path_text.h"

#include <system_error>

namespace trellin {

namespace fs = std::filesystem;

std::string first_characters(const std::string& text, std::size_t limit)
{
    // Example: "été" is five bytes, and with a limit of 2 the third character starts at byte 3
    // when the count is already 2, so the first three bytes, "ét", are returned.
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A byte that does not continue a sequence starts a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == limit) {
                return text.substr(0, i);
            }
            ++count;
        }
    }
    return text;
}

namespace {

// Logs a failure of a run and gives it.
Failure failed(Services& services, const std::string& message)
{
    services.log.error(message);
    return Failure{message};
}

} // namespace

Result<void> run_app_smoke_test(Services& services, const fs::path& main_exe, const std::string& expect_version,
                                double timeout_sec)
{
    // With an error code, an unreadable path counts as not found instead of throwing.
    std::error_code ec;
    if (!fs::is_regular_file(main_exe, ec)) {
        return failed(services, "Smoke : exe introuvable " + platform::path_text(main_exe));
    }
    platform::StartOptions options;
    options.argv = {platform::path_text(main_exe), "--update-smoke-test", "--expect-version", expect_version};
    options.working_dir = main_exe.parent_path();
    options.output = platform::Stdio::capture;
    options.error = platform::Stdio::capture;
    options.capture_limit = SMOKE_CAPTURE_LIMIT;
    options.no_window = true;
    // A time-out ends the whole tree, not just the direct child, so the tree is contained from the
    // start.
    options.contain_tree = true;
    options.suppress_crash_dialogs = true;
    services.log.info("Smoke : " + platform::join_windows_command_line(options.argv));

    std::error_code error;
    std::unique_ptr<platform::ChildProcess> child = services.processes.start(options, error);
    if (!child) {
        return failed(services, "Smoke OSError : " + error.message());
    }
    // The process is waited on, not its streams: a grandchild that keeps
    // them open cannot hold the run.
    if (!child->wait_for(to_millis(timeout_sec))) {
        child->terminate_tree();
        return failed(services, "Smoke timeout (" + seconds_text(timeout_sec) + "s)");
    }
    if (!child->captured_output().empty()) {
        services.log.info("Smoke stdout: " + first_characters(child->captured_output(), SMOKE_LOG_CHARS));
    }
    if (!child->captured_error().empty()) {
        services.log.info("Smoke stderr: " + first_characters(child->captured_error(), SMOKE_LOG_CHARS));
    }
    // A child that gives no exit code counts as failed, with code 1.
    const std::uint32_t code = child->exit_code().value_or(1);
    const std::string exit_line = "Smoke exit=" + std::to_string(code);
    services.log.info(exit_line);
    if (code != 0) {
        // The exit line has just been logged, so going through failed() would log it twice.
        return Failure{exit_line};
    }
    return {};
}

Result<void> relaunch_app(Services& services, const fs::path& main_exe)
{
    std::error_code ec;
    fs::path exe = main_exe;
    if (!fs::is_regular_file(exe, ec)) {
        // The fallback looks in the same folder under the application's usual name; if that is
        // missing too, the message names the path first asked for.
        exe = main_exe.parent_path() / platform::executable_name("Bornelle");
        if (!fs::is_regular_file(exe, ec)) {
            return failed(services, "Exe introuvable pour relance : " + platform::path_text(main_exe));
        }
    }
    platform::StartOptions options;
    options.argv = {platform::path_text(exe)};
    options.working_dir = exe.parent_path();
    // The application has to outlive this process, hence a start that is detached, in its own
    // process group and outside the parent's job.
    options.detached = true;
    options.new_process_group = true;
    options.leave_parent_job = true;
    std::error_code error;
    std::unique_ptr<platform::ChildProcess> child = services.processes.start(options, error);
    if (!child) {
        return failed(services, "Relance echouee : " + error.message());
    }
    // Success only means that the process started; nothing here waits to see whether it keeps
    // running.
    services.log.info("Relance OK : " + platform::path_text(exe));
    return {};
}

} // namespace trellin
