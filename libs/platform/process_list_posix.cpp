#include "platform/process_list.h"

#include "platform/ascii_case.h"

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

namespace {

// The image of a process: its executable, or for a process whose executable
// this user may not read, the first word of its command line.
struct Image {
    std::filesystem::path path;
    bool readable = false;
};

std::optional<Image> image_of(ProcessId pid)
{
    const std::string base = "/proc/" + std::to_string(pid);
    std::error_code ec;
    auto exe = std::filesystem::read_symlink(base + "/exe", ec);
    if (!ec) {
        std::string text = exe.string();
        // An executable replaced on disk (by an installer) still runs.
        constexpr std::string_view deleted = " (deleted)";
        if (text.size() > deleted.size() && text.ends_with(deleted)) {
            text.resize(text.size() - deleted.size());
        }
        return Image{text, true};
    }
    if (ec != std::errc::permission_denied) {
        return std::nullopt; // gone, a zombie, or a kernel thread
    }
    std::ifstream in(base + "/cmdline", std::ios::binary);
    std::string first;
    if (!std::getline(in, first, '\0') || first.empty()) {
        return std::nullopt;
    }
    return Image{first, false};
}

} // namespace

std::vector<ProcessId> running_process_ids()
{
    std::vector<ProcessId> pids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 9) {
            continue;
        }
        pids.push_back(std::stol(name));
    }
    return pids;
}

bool program_named_is_running(std::string_view file_name)
{
    for (ProcessId pid : running_process_ids()) {
        if (auto image = image_of(pid); image && iequals_ascii(image->path.filename().string(), file_name)) {
            return true;
        }
    }
    return false;
}

bool program_image_is_running(const std::filesystem::path& image)
{
    std::error_code ec;
    auto wanted = std::filesystem::weakly_canonical(image, ec);
    if (ec) {
        wanted = image;
    }
    for (ProcessId pid : running_process_ids()) {
        auto found = image_of(pid);
        if (!found) {
            continue;
        }
        if (found->readable ? found->path == wanted : found->path.filename() == wanted.filename()) {
            return true;
        }
    }
    return false;
}

} // namespace platform
