#pragma once

#include <memory>
#include <string>

namespace platform {

// A guard that only one process of the logon session (Windows) or of the
// user (POSIX) holds at a time, by name. It is the existence of a named
// object (Windows: a mutex that is never waited on; POSIX: a lock on a file
// with the user's id in its name, held by the open file, in XDG_RUNTIME_DIR,
// else in the per-user data folder, whichever is a real folder that only
// the user can write; neither usable: failed), freed by the system when the
// holder ends, even by a crash, and never passed on to children.
class InstanceGuard {
public:
    enum class Acquire {
        acquired,       // this guard now holds the name
        held_elsewhere, // another guard, in this process or another, holds it
        failed,         // the system object could not be made
    };

    virtual ~InstanceGuard() = default;

    // Takes the name; a guard that already holds it gives acquired again.
    virtual Acquire acquire() = 0;
    // Gives the name up; does nothing when it is not held.
    virtual void release() = 0;
    virtual bool owned() const = 0;
    // Whether another guard holds the name now. Only looks: a guard being
    // acquired meanwhile, here or in another process, is not refused because
    // of the look, with one exception on Windows: a look that has the mutex
    // open while its holder releases it keeps it in being for that instant.
    virtual bool held_elsewhere() = 0;
};

// The system's guard for `name`, not yet held. Callers go through
// Processes::instance_guard, which tests can replace.
std::unique_ptr<InstanceGuard> system_instance_guard(const std::string& name);

} // namespace platform
