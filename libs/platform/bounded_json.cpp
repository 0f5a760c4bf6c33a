/*
 * Refuses JSON text that is too long, starts with a byte-order mark or nests too deeply, before a
 * parser sees it. The checks run from the cheapest to the one that scans the text, and the file
 * reader applies the same size cap while reading.
 */
#include "platform/bounded_json.h"

#include "platform/file_bytes.h"

#include <algorithm>
#include <cstdint>

namespace platform {

// Tracks only strings and brackets, without checking that the brackets match. For example,
// [{"a":"[["}] gives 2, as the brackets inside the string do not count.
std::size_t json_nesting_depth(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) {
                return deepest;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Reached only above zero, so a stray closing bracket cannot wrap the unsigned depth.
            --depth;
        }
    }
    return deepest;
}

void check_json_bounds(std::string_view text, const JsonBounds& bounds)
{
    using Kind = JsonReadError::Kind;
    if (text.size() > bounds.max_bytes) {
        throw JsonReadError(Kind::too_large,
                            "fichier JSON trop volumineux (plus de " + std::to_string(bounds.max_bytes) + " octets)");
    }
    if (starts_with_utf8_bom(text)) {
        throw JsonReadError(Kind::byte_order_mark, "BOM UTF-8 en tete du fichier (octets EF BB BF)");
    }
    if (json_nesting_depth(text, bounds.max_depth) > bounds.max_depth) {
        throw JsonReadError(Kind::too_deep,
                            "JSON trop imbrique (plus de " + std::to_string(bounds.max_depth) + " niveaux)");
    }
}

std::string read_json_file_bytes(const std::filesystem::path& path, const JsonBounds& bounds)
{
    // One byte past the cap tells a file at the cap from a longer one
    // without reading all of a huge file.
    const std::size_t limit = bounds.max_bytes == SIZE_MAX ? SIZE_MAX : bounds.max_bytes + 1;
    // With a cap of SIZE_MAX the limit stays at the cap, since adding one would wrap to 0.
    std::string bytes = read_file_bytes(path, limit);
    if (bytes.size() > bounds.max_bytes) {
        throw JsonReadError(JsonReadError::Kind::too_large,
                            "fichier JSON trop volumineux (plus de " + std::to_string(bounds.max_bytes) + " octets)");
    }
    return bytes;
}

} // namespace platform
