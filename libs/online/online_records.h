#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bornelle::online {

// The JSON values of the service's answers, keys in the server's order.
using Json = nlohmann::ordered_json;

// A SHA-256 as the service's answers and the update files write it: 64
// lower-case hexadecimal digits.
inline bool is_sha256_hex(std::string_view text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The offer of a newer version.
struct UpdateInfo {
    std::string version; // trimmed, never empty
    std::string url;     // download address, trimmed, passes platform::is_web_address
    std::string notes;
    bool mandatory = false;
    std::optional<std::string> min_version;
    std::optional<std::string> sha256; // 64 lower-case hexadecimal digits, never all zeros
    std::string package_type = "innosetup";
    bool auto_update = false;
};

struct PolicyInfo {
    std::string announcement; // the older single text, trimmed
    bool maintenance = false;
    std::vector<Json> announcements; // objects whose "id" is true by JSON truth, in order
};

} // namespace bornelle::online
