#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file of an installation that names the certificates allowed to sign
// its installers: `_internal/publisher_thumbprints.txt`, written at build
// time from the CMake option BORNELLE_PUBLISHER_THUMBPRINTS. One SHA-256
// thumbprint a line (64 hexadecimal digits, colons allowed, any case);
// blank lines and lines starting with '#' are ignored.
inline constexpr const char* PUBLISHER_PINS_FILE = "publisher_thumbprints.txt";

// The file in the support folder of the installation `install_dir`.
std::filesystem::path publisher_pins_path(const std::filesystem::path& install_dir);

struct PublisherPins {
    std::vector<std::string> thumbprints; // 64 lower-case hexadecimal digits each
    // Set when the file exists but cannot be read or holds a line that is
    // no thumbprint: nothing is trusted then.
    std::string error;

    // False for a development build: no file, or a file without a line.
    bool pinned() const { return !thumbprints.empty() || !error.empty(); }
};

// A thumbprint made comparable (blanks around it and colons dropped, lower
// case), or absent when that is not 64 hexadecimal digits.
std::optional<std::string> normalised_thumbprint(std::string_view text);

// The lines of a thumbprint file.
PublisherPins parse_publisher_pins(std::string_view text);

// Reads the file of `install_dir`; a missing file gives no pins. Never throws.
PublisherPins read_publisher_pins(const std::filesystem::path& install_dir);

} // namespace platform
