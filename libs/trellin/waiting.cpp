#include "trellin/waiting.h"

#include "platform/path_text.h"

#include <algorithm>

namespace trellin {

namespace {

constexpr std::chrono::milliseconds POLL_INTERVAL{500};

} // namespace

Result<std::unique_ptr<platform::InstanceGuard>> acquire_single_instance(Services& services, const std::string& name)
{
    std::unique_ptr<platform::InstanceGuard> guard = services.processes.instance_guard(name);
    switch (guard->acquire()) {
    case platform::InstanceGuard::Acquire::acquired:
        return guard;
    case platform::InstanceGuard::Acquire::held_elsewhere:
        services.log.warning("Autre instance Trellin deja active");
        return Failure{"Autre instance Trellin deja active"};
    case platform::InstanceGuard::Acquire::failed:
        break;
    }
    services.log.error("CreateMutex echoue");
    return Failure{"CreateMutex echoue"};
}

Result<void> wait_for_pid(Services& services, platform::ProcessId pid, double timeout_sec)
{
    // Logs the deadline and gives it as the failure.
    const auto timed_out = [&](const std::string& message) {
        services.log.error(message);
        return Failure{message};
    };
    const std::string id = std::to_string(pid);
    if (pid <= 0) {
        services.log.info("Pas de PID app a attendre");
        return {};
    }
    const auto deadline = services.clock.now() + to_millis(timeout_sec);
    platform::OpenedProcess opened = services.processes.open(pid);
    if (opened.state == platform::ProcessState::gone) {
        services.log.info("PID " + id + " deja termine");
        return {};
    }
    if (opened.state == platform::ProcessState::access_denied || !opened.watch) {
        // A process we may not open is still a running process.
        services.log.warning("OpenProcess(" + id + ") echoue — poll");
        while (true) {
            if (services.processes.probe(pid) == platform::ProcessState::gone) {
                services.log.info("PID " + id + " termine");
                return {};
            }
            const auto now = services.clock.now();
            if (now >= deadline) {
                return timed_out("Timeout attente PID " + id + " (Wait=poll)");
            }
            services.clock.sleep(
                std::min(POLL_INTERVAL, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
        }
    }
    services.log.info("Attente PID " + id + " (timeout " + seconds_text(timeout_sec) + "s)");
    const auto wait = std::max(std::chrono::milliseconds(1000), to_millis(timeout_sec));
    if (opened.watch->wait_for(wait)) {
        services.log.info("PID " + id + " termine");
        return {};
    }
    return timed_out("Timeout attente PID " + id + " (Wait=258)");
}

Result<void> wait_main_exe_gone(Services& services, const std::filesystem::path& main_exe, double timeout_sec)
{
    const std::string name = platform::path_text(main_exe.filename());
    const auto deadline = services.clock.now() + to_millis(timeout_sec);
    while (true) {
        if (!services.processes.any_process_with_image(main_exe)) {
            services.log.info("Plus de process " + name);
            return {};
        }
        const auto now = services.clock.now();
        if (now >= deadline) {
            break;
        }
        services.clock.sleep(
            std::min(POLL_INTERVAL, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
    }
    const std::string message = "Process " + name + " encore presents apres " + seconds_text(timeout_sec) + "s";
    services.log.warning(message);
    return Failure{message};
}

} // namespace trellin
