#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// What a JSON text may be before anything is built from it. The values of
// nlohmann are copied, compared and printed recursively: a text nested
// deeper than a few thousand levels would overflow the stack there, so the
// depth is refused on the bytes, before parsing.
struct JsonBounds {
    std::size_t max_bytes = 1024 * 1024;
    std::size_t max_depth = 64;
};

// Why a JSON text was refused; what() is a short French text without
// accents (the updater's log has none), the parser's own text for a syntax
// error or a number out of range.
class JsonReadError : public std::runtime_error {
public:
    enum class Kind { too_large, too_deep, byte_order_mark, invalid };

    JsonReadError(Kind kind, const std::string& what) : std::runtime_error(what), m_kind(kind) {}

    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// Deepest nesting of arrays and objects outside strings; stops counting
// once past `limit` (the result is then limit + 1).
std::size_t json_nesting_depth(std::string_view text, std::size_t limit);

// Throws JsonReadError when the text is longer than the bounds allow, opens
// with a UTF-8 byte-order mark (nlohmann would skip it; these files are
// plain UTF-8) or nests deeper than the bounds.
void check_json_bounds(std::string_view text, const JsonBounds& bounds);

// The bytes of a JSON file, read no further than one byte past the cap:
// JsonReadError (too_large) for a longer file, std::filesystem::filesystem_error
// for one that cannot be read.
std::string read_json_file_bytes(const std::filesystem::path& path, const JsonBounds& bounds);

// The one way both programs parse JSON: the bounds first, then nlohmann.
// Every refusal is a JsonReadError, never one of nlohmann's exceptions.
template <class JsonT> JsonT parse_bounded_json(std::string_view text, const JsonBounds& bounds)
{
    check_json_bounds(text, bounds);
    try {
        return JsonT::parse(text.begin(), text.end());
    } catch (const typename JsonT::exception& e) {
        // Syntax errors, bytes that are not UTF-8, and numbers such as
        // 1e400 that do not fit a double (nlohmann's out_of_range).
        throw JsonReadError(JsonReadError::Kind::invalid, e.what());
    }
}

// A JSON file read and parsed within the bounds. Throws JsonReadError or
// std::filesystem::filesystem_error.
template <class JsonT> JsonT read_bounded_json(const std::filesystem::path& path, const JsonBounds& bounds)
{
    return parse_bounded_json<JsonT>(read_json_file_bytes(path, bounds), bounds);
}

} // namespace platform
