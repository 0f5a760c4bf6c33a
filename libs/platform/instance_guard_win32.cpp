#include "platform/instance_guard.h"

#include "platform/win32_handle.h"
#include "platform/win32_text.h"

#include <windows.h>

namespace platform {

namespace {

using win32::Handle;

class MutexGuard : public InstanceGuard {
public:
    explicit MutexGuard(std::string name) : m_name(win32::to_wide(name)) {}

    Acquire acquire() override
    {
        if (m_mutex) {
            return Acquire::acquired;
        }
        // No security attributes: the handle is not inheritable. The mutex is
        // never waited on; its existence is the guard.
        Handle mutex(CreateMutexW(nullptr, FALSE, m_name.c_str()));
        if (!mutex) {
            return Acquire::failed;
        }
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            return Acquire::held_elsewhere;
        }
        m_mutex = std::move(mutex);
        return Acquire::acquired;
    }

    void release() override { m_mutex.reset(); }

    bool owned() const override { return static_cast<bool>(m_mutex); }

    // Opens the mutex only if it exists, so a look never makes it exist.
    bool held_elsewhere() override
    {
        if (m_mutex) {
            return false;
        }
        const Handle mutex(OpenMutexW(SYNCHRONIZE, FALSE, m_name.c_str()));
        return mutex || GetLastError() == ERROR_ACCESS_DENIED;
    }

private:
    std::wstring m_name;
    Handle m_mutex;
};

} // namespace

std::unique_ptr<InstanceGuard> system_instance_guard(const std::string& name)
{
    return std::make_unique<MutexGuard>(name);
}

} // namespace platform
