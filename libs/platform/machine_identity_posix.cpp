#include "platform/machine_identity.h"

#include "platform/file_bytes.h"

#include <filesystem>

namespace platform {

std::optional<std::string> machine_identity()
{
    // systemd's file first, then the D-Bus copy older systems keep.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        try {
            std::string text = read_file_bytes(path, 256);
            const auto first = text.find_first_not_of(" \t\r\n");
            if (first == std::string::npos) {
                continue;
            }
            const auto last = text.find_last_not_of(" \t\r\n");
            return text.substr(first, last - first + 1);
        } catch (const std::filesystem::filesystem_error&) {
        }
    }
    return std::nullopt;
}

} // namespace platform
