/*
 * Simulates starting, awaiting, ending and querying processes in memory, without running anything
 * or letting time pass. A start looks up a script by program file name, stores a FakeChild record
 * and hands out a FakeChildProcess sharing it, so the record can still be inspected once the
 * process object is gone. Watches and guards work on the tables of their FakeProcesses through a
 * reference, so it must outlive them. ScopedProcesses swaps a replacement into the platform layer
 * while it lives.
 */
#include "tests/support/fake_processes.h"

#include "platform/ascii_case.h"

#include <algorithm>

namespace bornelle::testing {

namespace {

// Plays one scripted run. Captured output is complete from construction on; only the end of the
// run is left to happen, and it happens once, by a wait or by termination.
class FakeChildProcess : public platform::ChildProcess {
public:
    explicit FakeChildProcess(std::shared_ptr<FakeChild> child) : m_child(std::move(child))
    {
        const auto& options = m_child->options;
        if (options.output == platform::Stdio::capture) {
            // With a limit of 4, "abcdef" is kept as "abcd" and marked as cut, while "abcd" is
            // kept whole and not marked.
            m_out = m_child->run.output.substr(0, options.capture_limit);
            m_out_cut = m_child->run.output.size() > options.capture_limit;
        }
        if (options.error == platform::Stdio::capture) {
            m_err = m_child->run.error.substr(0, options.capture_limit);
            m_err_cut = m_child->run.error.size() > options.capture_limit;
        }
    }

    ~FakeChildProcess() override
    {
        // Dropping the object ends a contained child that still runs; without contain_tree the
        // record stays as it is.
        if (m_child->options.contain_tree && !m_child->ended) {
            end_by_termination();
        }
    }

    platform::ProcessId id() const override { return m_child->pid; }

    bool wait_for(std::chrono::milliseconds timeout) override
    {
        // The time-out is only noted for the test. A run that does not hang ends at its first
        // wait, even one of zero length.
        m_child->waits.push_back(timeout);
        return settle();
    }

    void wait() override
    {
        // A wait without limit is noted as -1 ms. For a hanging run it returns at once with the
        // child still running.
        m_child->waits.push_back(std::chrono::milliseconds(-1));
        settle();
    }

    std::optional<std::uint32_t> exit_code() const override
    {
        // There is no code before a wait or a termination, even if the script already holds one.
        if (!m_child->ended) {
            return std::nullopt;
        }
        return m_code;
    }

    void terminate_tree() override
    {
        if (!m_child->ended) {
            end_by_termination();
        }
    }

    const std::string& captured_output() const override { return m_out; }
    const std::string& captured_error() const override { return m_err; }
    bool output_truncated() const override { return m_out_cut; }
    bool error_truncated() const override { return m_err_cut; }

private:
    bool settle()
    {
        // A child that was terminated keeps its code 1, because the scripted code is taken only
        // while it has not ended.
        if (!m_child->ended && !m_child->run.hangs) {
            m_child->ended = true;
            m_code = m_child->run.exit_code;
        }
        return m_child->ended;
    }

    void end_by_termination()
    {
        m_child->ended = true;
        m_child->terminated = true;
        m_code = 1;
    }

    std::shared_ptr<FakeChild> m_child;
    std::uint32_t m_code = 0;
    std::string m_out;
    std::string m_err;
    bool m_out_cut = false;
    bool m_err_cut = false;
};

class FakeWatch : public platform::ProcessWatch {
public:
    FakeWatch(FakeProcesses& owner, platform::ProcessId pid) : m_owner(owner), m_pid(pid) {}

    platform::ProcessId id() const override { return m_pid; }

    bool wait_for(std::chrono::milliseconds timeout) override
    {
        // Looked up again at each wait, so the test may change or erase the process while a watch
        // on it exists.
        auto found = m_owner.processes.find(m_pid);
        if (found == m_owner.processes.end()) {
            return true; // forgotten by the test: it has ended
        }
        FakeProcess& process = found->second;
        process.waits.push_back(timeout);
        if (process.state == platform::ProcessState::gone) {
            return true;
        }
        // A negative count stands for a process that does not end by being waited for.
        if (process.waits_until_end < 0) {
            return false;
        }
        // With a count of 2, the first two waits return false (2 to 1, 1 to 0) and the third marks
        // the process gone and returns true.
        if (process.waits_until_end == 0) {
            process.state = platform::ProcessState::gone;
            return true;
        }
        --process.waits_until_end;
        return false;
    }

private:
    FakeProcesses& m_owner;
    platform::ProcessId m_pid;
};

// Guards of one name compete for its entry in held_guards. m_owned records which object made the
// entry, so releasing a guard that never got it leaves another's hold alone.
class FakeGuard : public platform::InstanceGuard {
public:
    FakeGuard(FakeProcesses& owner, std::string name) : m_owner(owner), m_name(std::move(name)) {}
    ~FakeGuard() override { release(); }

    Acquire acquire() override
    {
        // Acquiring again is not counted: a single release gives the name up.
        if (m_owned) {
            return Acquire::acquired;
        }
        if (m_owner.guards_fail) {
            return Acquire::failed;
        }
        // The insertion fails when the name is already in the set, whether another guard or the
        // test put it there.
        if (!m_owner.held_guards.insert(m_name).second) {
            return Acquire::held_elsewhere;
        }
        m_owned = true;
        return Acquire::acquired;
    }

    void release() override
    {
        if (m_owned) {
            m_owner.held_guards.erase(m_name);
            m_owned = false;
        }
    }

    bool owned() const override { return m_owned; }

    bool held_elsewhere() override { return !m_owned && m_owner.held_guards.count(m_name) > 0; }

private:
    FakeProcesses& m_owner;
    std::string m_name;
    bool m_owned = false;
};

} // namespace

void FakeProcesses::script(const std::string& program_file_name, ScriptedRun run)
{
    // A later script for the same name replaces the earlier one, and it stays in force for each
    // start that follows.
    m_scripts[program_file_name] = std::move(run);
}

std::unique_ptr<platform::ChildProcess> FakeProcesses::start_child(const platform::StartOptions& options,
                                                                   bool elevated_start, std::error_code& error)
{
    error.clear();
    if (options.argv.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return nullptr;
    }
    auto child = std::make_shared<FakeChild>();
    child->options = options;
    child->elevated = elevated_start;
    // Only the last part of the path counts: "/opt/a/setup.exe" finds the script for "setup.exe".
    // A name without a script gets a default ScriptedRun.
    const std::string name = std::filesystem::path(options.argv.front()).filename().string();
    if (auto found = m_scripts.find(name); found != m_scripts.end()) {
        child->run = found->second;
    }
    // Stored before the scripted error is looked at, so failed starts are on record too, though
    // without a process id of their own.
    m_children.push_back(child);
    if (child->run.start_error) {
        error = child->run.start_error;
        child->ended = true;
        return nullptr;
    }
    child->pid = m_next_pid++;
    return std::make_unique<FakeChildProcess>(child);
}

std::unique_ptr<platform::ChildProcess> FakeProcesses::start(const platform::StartOptions& options,
                                                             std::error_code& error)
{
    return start_child(options, false, error);
}

std::unique_ptr<platform::ChildProcess> FakeProcesses::start_elevated(const std::vector<std::string>& argv,
                                                                      const std::filesystem::path& working_dir,
                                                                      std::error_code& error)
{
    // A refused elevation returns before start_child, so unlike a scripted start error it leaves
    // no child on record.
    if (elevation_error) {
        error = elevation_error;
        return nullptr;
    }
    platform::StartOptions options;
    options.argv = argv;
    options.working_dir = working_dir;
    options.no_window = true;
    return start_child(options, true, error);
}

void FakeProcesses::queried()
{
    // The queries call this before they look at the tables, so the hook can change the state that
    // the same query then reports, and no iterator is held while it does.
    if (on_query) {
        on_query(*this);
    }
}

platform::ProcessState FakeProcesses::probe(platform::ProcessId pid)
{
    queried();
    auto found = processes.find(pid);
    // Zero and negative ids count as gone even if the table has an entry for them.
    return (pid <= 0 || found == processes.end()) ? platform::ProcessState::gone : found->second.state;
}

platform::OpenedProcess FakeProcesses::open(platform::ProcessId pid)
{
    queried();
    platform::OpenedProcess opened;
    auto found = processes.find(pid);
    if (pid <= 0 || found == processes.end()) {
        return opened;
    }
    opened.state = found->second.state;
    // Only a live process gets a watch; otherwise the caller has just the state to go by.
    if (opened.state == platform::ProcessState::alive) {
        opened.watch = std::make_unique<FakeWatch>(*this, pid);
    }
    return opened;
}

bool FakeProcesses::any_process_named(std::string_view file_name)
{
    queried();
    return std::any_of(running_images.begin(), running_images.end(), [&](const std::filesystem::path& image) {
        // Compares the file name alone, ignoring ASCII case, whereas any_process_with_image needs
        // the whole path to be equal.
        return platform::iequals_ascii(image.filename().string(), file_name);
    });
}

bool FakeProcesses::any_process_with_image(const std::filesystem::path& image)
{
    queried();
    return std::find(running_images.begin(), running_images.end(), image) != running_images.end();
}

std::unique_ptr<platform::InstanceGuard> FakeProcesses::instance_guard(const std::string& name)
{
    return std::make_unique<FakeGuard>(*this, name);
}

// Keeps the replaced object for the destructor. The replacement must outlive this scope, and
// nested scopes must end in reverse order.
ScopedProcesses::ScopedProcesses(platform::Processes& replacement) : m_previous(platform::set_processes(&replacement))
{
}

ScopedProcesses::~ScopedProcesses()
{
    platform::set_processes(m_previous);
}

} // namespace bornelle::testing
