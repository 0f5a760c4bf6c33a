/*
 * Implements the Processes interface with fixed answers and no system call. Both ways of starting
 * a program return a null child and set the error code, so callers must test one of them before
 * using the child.
 */
#include "platform/process.h"

namespace platform {

namespace {

// Placeholder until the Win32 calls are in: every call reports that nothing
// can be done, honestly.
class Win32Processes : public Processes {
public:
    std::unique_ptr<ChildProcess> start(const StartOptions&, std::error_code& error) override
    {
        error = std::make_error_code(std::errc::function_not_supported);
        return nullptr;
    }
    // Access denied claims neither that the process runs nor that it has ended.
    ProcessState probe(ProcessId) override { return ProcessState::access_denied; }
    OpenedProcess open(ProcessId) override { return {ProcessState::access_denied, nullptr}; }
    bool any_process_named(std::string_view) override { return false; }
    bool any_process_with_image(const std::filesystem::path&) override { return false; }
    std::unique_ptr<InstanceGuard> instance_guard(const std::string&) override { return nullptr; }
    bool is_elevated() override { return false; }
    std::unique_ptr<ChildProcess> start_elevated(const std::vector<std::string>&, const std::filesystem::path&,
                                                 std::error_code& error) override
    {
        error = std::make_error_code(std::errc::operation_not_supported);
        return nullptr;
    }
};

} // namespace

std::vector<std::string> own_arguments()
{
    return {};
}

Processes& system_processes()
{
    // Built on the first call and kept until the program ends; callers share this one object and
    // must not delete it.
    static Win32Processes instance;
    return instance;
}

} // namespace platform
