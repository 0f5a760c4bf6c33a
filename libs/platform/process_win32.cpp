#include "platform/process.h"

#include "platform/capture_buffer.h"
#include "platform/command_line.h"
#include "platform/process_list.h"
#include "platform/win32_handle.h"
#include "platform/win32_text.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

namespace {

using win32::Handle;
using Clock = std::chrono::steady_clock;

std::error_code last_error()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

DWORD milliseconds_until(Clock::time_point deadline)
{
    if (deadline == Clock::time_point::max()) {
        return INFINITE;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
        return 0;
    }
    // INFINITE itself is the largest DWORD; stay below it.
    return left >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(left);
}

Clock::time_point deadline_after(std::chrono::milliseconds timeout)
{
    if (timeout > std::chrono::hours(24 * 365)) {
        return Clock::time_point::max();
    }
    return Clock::now() + timeout;
}

// The read end of a captured stream: overlapped reads on a named pipe, so
// that one thread can wait on the child and both streams at once.
class PipeReader {
public:
    PipeReader(Handle pipe, std::size_t limit) : m_pipe(std::move(pipe)), m_text(limit)
    {
        m_event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        m_overlapped.hEvent = m_event.get();
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    ~PipeReader() { close(); }

    bool open() const { return static_cast<bool>(m_pipe); }
    HANDLE event() const { return m_event.get(); }
    const CaptureBuffer& text() const { return m_text; }

    // Takes what has arrived and keeps one read pending; reads at most
    // `budget` bytes before returning.
    void pump(std::size_t budget = SIZE_MAX)
    {
        while (m_pipe && budget > 0) {
            DWORD got = 0;
            if (m_pending) {
                if (!GetOverlappedResult(m_pipe.get(), &m_overlapped, &got, FALSE)) {
                    if (GetLastError() == ERROR_IO_INCOMPLETE) {
                        return;
                    }
                    close(); // broken pipe: every writer has gone
                    return;
                }
                m_pending = false;
                take(got, budget);
                continue;
            }
            ResetEvent(m_event.get());
            if (ReadFile(m_pipe.get(), m_buffer.data(), static_cast<DWORD>(m_buffer.size()), &got, &m_overlapped)) {
                take(got, budget);
                continue;
            }
            if (GetLastError() == ERROR_IO_PENDING) {
                m_pending = true;
                continue;
            }
            close();
        }
    }

    void close()
    {
        if (m_pending) {
            DWORD ignored = 0;
            CancelIoEx(m_pipe.get(), &m_overlapped);
            GetOverlappedResult(m_pipe.get(), &m_overlapped, &ignored, TRUE);
            m_pending = false;
        }
        m_pipe.reset();
    }

private:
    void take(DWORD got, std::size_t& budget)
    {
        m_text.append(std::string_view(m_buffer.data(), got));
        budget = got >= budget ? 0 : budget - got;
    }

    Handle m_pipe;
    Handle m_event;
    OVERLAPPED m_overlapped{};
    std::array<char, 65536> m_buffer{};
    bool m_pending = false;
    CaptureBuffer m_text;
};

// Waits until no process is left in the job, or the deadline passes.
void wait_job_empty(HANDLE job, Clock::time_point deadline)
{
    for (;;) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr) ||
            info.ActiveProcesses == 0 || Clock::now() >= deadline) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class Win32Child : public ChildProcess {
public:
    Win32Child(Handle process, DWORD pid, Handle job, std::unique_ptr<PipeReader> out, std::unique_ptr<PipeReader> err)
        : m_process(std::move(process)), m_pid(pid), m_job(std::move(job)), m_out(std::move(out)), m_err(std::move(err))
    {
    }

    ~Win32Child() override
    {
        if (m_job) {
            terminate_tree();
        }
    }

    ProcessId id() const override { return m_pid; }

    bool wait_for(std::chrono::milliseconds timeout) override { return wait_until(deadline_after(timeout)); }

    void wait() override { wait_until(Clock::time_point::max()); }

    std::optional<std::uint32_t> exit_code() const override { return m_code; }

    void terminate_tree() override
    {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        if (m_job) {
            TerminateJobObject(m_job.get(), 1);
            wait_until(deadline);
            wait_job_empty(m_job.get(), deadline);
            // Closing the last handle of a kill-on-close job ends whatever
            // the accounting has not seen leave yet.
            m_job.reset();
        } else if (!m_code) {
            TerminateProcess(m_process.get(), 1);
            wait_until(deadline);
        }
    }

    const std::string& captured_output() const override { return text_of(m_out); }
    const std::string& captured_error() const override { return text_of(m_err); }
    bool output_truncated() const override { return m_out && m_out->text().truncated(); }
    bool error_truncated() const override { return m_err && m_err->text().truncated(); }

private:
    static const std::string& text_of(const std::unique_ptr<PipeReader>& reader)
    {
        static const std::string none;
        return reader ? reader->text().text() : none;
    }

    bool check_ended()
    {
        if (m_code) {
            return true;
        }
        if (WaitForSingleObject(m_process.get(), 0) != WAIT_OBJECT_0) {
            return false;
        }
        DWORD code = 0;
        if (GetExitCodeProcess(m_process.get(), &code)) {
            m_code = code;
        }
        return m_code.has_value();
    }

    bool wait_until(Clock::time_point deadline)
    {
        while (!check_ended()) {
            std::array<HANDLE, 3> handles{};
            DWORD count = 0;
            handles[count++] = m_process.get();
            for (auto* reader : {m_out.get(), m_err.get()}) {
                if (reader != nullptr && reader->open()) {
                    reader->pump();
                    if (reader->open()) {
                        handles[count++] = reader->event();
                    }
                }
            }
            DWORD result = WaitForMultipleObjects(count, handles.data(), FALSE, milliseconds_until(deadline));
            if (result == WAIT_FAILED) {
                break;
            }
            if (!check_ended() && Clock::now() >= deadline) {
                for (auto* reader : {m_out.get(), m_err.get()}) {
                    if (reader != nullptr) {
                        reader->pump();
                    }
                }
                return false;
            }
        }
        if (m_code) {
            // What the child wrote before it ended is in the pipes; a
            // grandchild that holds them does not keep us.
            for (auto* reader : {m_out.get(), m_err.get()}) {
                if (reader != nullptr) {
                    reader->pump(1024 * 1024);
                    reader->close();
                }
            }
        }
        return m_code.has_value();
    }

    Handle m_process;
    DWORD m_pid;
    Handle m_job;
    std::unique_ptr<PipeReader> m_out;
    std::unique_ptr<PipeReader> m_err;
    std::optional<std::uint32_t> m_code;
};

class Win32Watch : public ProcessWatch {
public:
    Win32Watch(Handle process, DWORD pid) : m_process(std::move(process)), m_pid(pid) {}

    ProcessId id() const override { return m_pid; }

    bool wait_for(std::chrono::milliseconds timeout) override
    {
        return WaitForSingleObject(m_process.get(), milliseconds_until(deadline_after(timeout))) == WAIT_OBJECT_0;
    }

private:
    Handle m_process;
    DWORD m_pid;
};

SECURITY_ATTRIBUTES inheritable()
{
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = TRUE;
    return attributes;
}

// A pipe whose write end the child gets (inheritable) and whose read end we
// read with overlapped calls. Anonymous pipes cannot be overlapped, hence the
// named one with a name nobody else picks.
bool make_capture_pipe(Handle& read_end, Handle& write_end)
{
    static std::atomic<unsigned long> counter{0};
    const std::wstring name =
        L"\\\\.\\pipe\\bornelle-capture-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    read_end.reset(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr));
    if (!read_end) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes = inheritable();
    write_end.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &attributes, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(write_end);
}

// The child's standard handle for `mode`; `own` keeps what we made for it.
HANDLE stream_for(Stdio mode, DWORD std_id, HANDLE null_device, Handle& own)
{
    if (mode == Stdio::inherit) {
        HANDLE ours = GetStdHandle(std_id);
        HANDLE copy = nullptr;
        if (ours != nullptr && ours != INVALID_HANDLE_VALUE &&
            DuplicateHandle(GetCurrentProcess(), ours, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
            own.reset(copy);
            return copy;
        }
    }
    return null_device;
}

// The error mode is the process's own and children take it over at their
// start; changing it for the time of one start needs a lock.
std::mutex g_error_mode_lock;

std::unique_ptr<ChildProcess> spawn(const StartOptions& options, std::error_code& error)
{
    error.clear();
    if (options.argv.empty() || options.argv.front().empty() || options.argv.front().find('"') != std::string::npos) {
        error = std::make_error_code(std::errc::invalid_argument);
        return nullptr;
    }
    for (const auto& argument : options.argv) {
        if (argument.find('\0') != std::string::npos) {
            error = std::make_error_code(std::errc::invalid_argument);
            return nullptr;
        }
    }

    SECURITY_ATTRIBUTES attributes = inheritable();
    Handle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &attributes, OPEN_EXISTING, 0, nullptr));
    if (!null_device) {
        error = last_error();
        return nullptr;
    }
    Handle in_own;
    Handle out_own;
    Handle err_own;
    Handle out_read;
    Handle err_read;
    HANDLE in_handle = stream_for(options.input, STD_INPUT_HANDLE, null_device.get(), in_own);
    HANDLE out_handle = nullptr;
    HANDLE err_handle = nullptr;
    if (options.output == Stdio::capture) {
        if (!make_capture_pipe(out_read, out_own)) {
            error = last_error();
            return nullptr;
        }
        out_handle = out_own.get();
    } else {
        out_handle = stream_for(options.output, STD_OUTPUT_HANDLE, null_device.get(), out_own);
    }
    if (options.error == Stdio::capture) {
        if (!make_capture_pipe(err_read, err_own)) {
            error = last_error();
            return nullptr;
        }
        err_handle = err_own.get();
    } else {
        err_handle = stream_for(options.error, STD_ERROR_HANDLE, null_device.get(), err_own);
    }

    // Only the three standard handles are passed on, none of the others this
    // process holds.
    std::vector<HANDLE> passed = {in_handle, out_handle, err_handle};
    std::sort(passed.begin(), passed.end());
    passed.erase(std::unique(passed.begin(), passed.end()), passed.end());
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list_memory(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
        error = last_error();
        return nullptr;
    }
    struct ListGuard {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~ListGuard() { DeleteProcThreadAttributeList(list); }
    } list_guard{list};
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, passed.data(),
                                   passed.size() * sizeof(HANDLE), nullptr, nullptr)) {
        error = last_error();
        return nullptr;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in_handle;
    startup.StartupInfo.hStdOutput = out_handle;
    startup.StartupInfo.hStdError = err_handle;
    startup.lpAttributeList = list;

    Handle job;
    if (options.contain_tree) {
        job.reset(CreateJobObjectW(nullptr, nullptr));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (options.suppress_crash_dialogs) {
            limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
        }
        if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            error = last_error();
            return nullptr;
        }
    }

    DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
    if (options.detached) {
        flags |= DETACHED_PROCESS;
    }
    if (options.new_process_group) {
        flags |= CREATE_NEW_PROCESS_GROUP;
    }
    if (options.no_window) {
        flags |= CREATE_NO_WINDOW;
    }
    if (options.contain_tree) {
        flags |= CREATE_SUSPENDED; // in the job before it runs a single instruction
    }

    const std::wstring program = win32::to_wide(options.argv.front());
    std::wstring command_line = win32::to_wide(join_windows_command_line(options.argv));
    const std::wstring folder = options.working_dir.empty() ? std::wstring() : options.working_dir.wstring();
    PROCESS_INFORMATION started{};
    auto create = [&](DWORD creation_flags) {
        return CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, creation_flags, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started);
    };
    BOOL created = FALSE;
    {
        std::unique_lock<std::mutex> lock(g_error_mode_lock, std::defer_lock);
        UINT previous_mode = 0;
        if (options.suppress_crash_dialogs) {
            lock.lock();
            previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
        }
        created = FALSE;
        if (options.leave_parent_job) {
            created = create(flags | CREATE_BREAKAWAY_FROM_JOB);
            // A job that allows no breakaway refuses the flag; the child then
            // stays in it, as it would have without asking.
            if (!created && GetLastError() == ERROR_ACCESS_DENIED) {
                created = create(flags);
            }
        } else {
            created = create(flags);
        }
        const DWORD create_error = GetLastError();
        if (options.suppress_crash_dialogs) {
            SetErrorMode(previous_mode);
        }
        SetLastError(create_error);
    }
    if (!created) {
        error = last_error();
        return nullptr;
    }
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    if (job) {
        if (!AssignProcessToJobObject(job.get(), process.get())) {
            error = last_error();
            TerminateProcess(process.get(), 1);
            return nullptr;
        }
        ResumeThread(thread.get());
    }
    auto reader = [&](Handle& read_end) {
        return read_end ? std::make_unique<PipeReader>(std::move(read_end), options.capture_limit) : nullptr;
    };
    return std::make_unique<Win32Child>(std::move(process), started.dwProcessId, std::move(job), reader(out_read),
                                        reader(err_read));
}

bool valid_pid(ProcessId pid)
{
    return pid > 0 && pid <= static_cast<ProcessId>(MAXDWORD);
}

// Opens a process with `access`; the state says why when there is no handle.
ProcessState open_with(ProcessId pid, DWORD access, Handle& handle)
{
    if (!valid_pid(pid)) {
        return ProcessState::gone;
    }
    handle.reset(OpenProcess(access, FALSE, static_cast<DWORD>(pid)));
    if (!handle) {
        return GetLastError() == ERROR_ACCESS_DENIED ? ProcessState::access_denied : ProcessState::gone;
    }
    // A process that has ended lives on while someone holds a handle to it.
    if (WaitForSingleObject(handle.get(), 0) == WAIT_OBJECT_0) {
        handle.reset();
        return ProcessState::gone;
    }
    return ProcessState::alive;
}

class Win32Processes : public Processes {
public:
    std::unique_ptr<ChildProcess> start(const StartOptions& options, std::error_code& error) override
    {
        return spawn(options, error);
    }

    ProcessState probe(ProcessId pid) override
    {
        Handle handle;
        return open_with(pid, PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, handle);
    }

    OpenedProcess open(ProcessId pid) override
    {
        OpenedProcess opened;
        Handle handle;
        opened.state = open_with(pid, SYNCHRONIZE, handle);
        if (opened.state == ProcessState::alive) {
            opened.watch = std::make_unique<Win32Watch>(std::move(handle), static_cast<DWORD>(pid));
        }
        return opened;
    }

    bool any_process_named(std::string_view file_name) override { return program_named_is_running(file_name); }

    bool any_process_with_image(const std::filesystem::path& image) override { return program_image_is_running(image); }

    std::unique_ptr<InstanceGuard> instance_guard(const std::string& name) override
    {
        return system_instance_guard(name);
    }

    bool is_elevated() override { return IsUserAnAdmin() != FALSE; }

    std::unique_ptr<ChildProcess> start_elevated(const std::vector<std::string>& argv,
                                                 const std::filesystem::path& working_dir,
                                                 std::error_code& error) override
    {
        error.clear();
        if (argv.empty() || argv.front().empty()) {
            error = std::make_error_code(std::errc::invalid_argument);
            return nullptr;
        }
        const std::wstring program = win32::to_wide(argv.front());
        const std::wstring parameters =
            win32::to_wide(join_windows_command_line(std::vector<std::string>(argv.begin() + 1, argv.end())));
        std::error_code ignored;
        const std::wstring folder =
            working_dir.empty() ? std::wstring() : std::filesystem::absolute(working_dir, ignored).wstring();
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = L"runas";
        info.lpFile = program.c_str();
        info.lpParameters = parameters.c_str();
        info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
        info.nShow = SW_HIDE;
        if (!ShellExecuteExW(&info)) {
            error = last_error();
            return nullptr;
        }
        if (info.hProcess == nullptr) {
            // Started, but the shell gave no handle to follow it by.
            error = std::make_error_code(std::errc::no_such_process);
            return nullptr;
        }
        Handle process(info.hProcess);
        const DWORD pid = GetProcessId(process.get());
        return std::make_unique<Win32Child>(std::move(process), pid, Handle(), nullptr, nullptr);
    }
};

} // namespace

std::vector<std::string> own_arguments()
{
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) {
        return {};
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(win32::to_utf8(words[i]));
    }
    LocalFree(words);
    return arguments;
}

Processes& system_processes()
{
    static Win32Processes instance;
    return instance;
}

} // namespace platform
