/*
 * Loads the list of certificate thumbprints kept beside an installation and brings each to one
 * comparable form. read_publisher_pins finds and reads the file, parse_publisher_pins walks its
 * lines, and normalised_thumbprint checks and rewrites each entry. Failures travel in the error
 * field, which the reader prefixes with the file's path.
 */
#include "platform/publisher_pins.h"

#include "platform/ascii_case.h"
#include "platform/file_bytes.h"
#include "platform/path_text.h"

#include <algorithm>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

// A real file holds a few lines; anything much longer is not one.
constexpr std::size_t MAX_PINS_FILE_BYTES = 65536;

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Takes lower case only, so the text must be lowered before this test.
bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

fs::path publisher_pins_path(const fs::path& install_dir)
{
    return install_dir / "_internal" / PUBLISHER_PINS_FILE;
}

std::optional<std::string> normalised_thumbprint(std::string_view text)
{
    std::string out;
    for (char c : trimmed(text)) {
        if (c != ':') {
            out.push_back(ascii_lower(c));
        }
    }
    // The length is tested once colons are gone: 32 pairs joined by 31 colons are 95 characters in
    // and 64 out.
    if (out.size() != 64 || !std::all_of(out.begin(), out.end(), is_hex_digit)) {
        return std::nullopt;
    }
    return out;
}

PublisherPins parse_publisher_pins(std::string_view text)
{
    PublisherPins pins;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without a newline leaves an empty view, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::optional<std::string> pin = normalised_thumbprint(line);
        if (!pin) {
            // One bad line drops the pins already collected; the error alone then keeps pinned()
            // true.
            pins.thumbprints.clear();
            pins.error = "ligne " + std::to_string(number) + " : empreinte SHA-256 invalide";
            return pins;
        }
        // Duplicates are compared after normalising, so the same thumbprint with and without
        // colons is stored once.
        if (std::find(pins.thumbprints.begin(), pins.thumbprints.end(), *pin) == pins.thumbprints.end()) {
            pins.thumbprints.push_back(std::move(*pin));
        }
    }
    return pins;
}

PublisherPins read_publisher_pins(const fs::path& install_dir)
{
    const fs::path file = publisher_pins_path(install_dir);
    std::error_code ec;
    // The link itself is examined, not its target: a dangling link goes on to the read instead of
    // counting as absent.
    if (!fs::exists(fs::symlink_status(file, ec))) {
        return {};
    }
    PublisherPins pins;
    try {
        // Asks for one byte past the limit, so 65536 bytes pass and 65537 are refused.
        const std::string bytes = read_file_bytes(file, MAX_PINS_FILE_BYTES + 1);
        if (bytes.size() > MAX_PINS_FILE_BYTES) {
            pins.error = "fichier trop long";
        } else {
            pins = parse_publisher_pins(bytes);
        }
    } catch (const std::exception& failure) {
        pins.error = failure.what();
    }
    if (!pins.error.empty()) {
        pins.error = path_text(file) + " : " + pins.error;
    }
    return pins;
}

} // namespace platform
