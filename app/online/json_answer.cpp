/*
 * Turns the raw body of an answer into a JSON object and reads single fields from it. parse_answer
 * first counts nesting over the plain characters, so that a body nested too deep is refused before
 * any value is built, then parses, then checks the top level. Each refusal there is an
 * AnswerError, while the field readers report absence by a null pointer or an empty optional.
 */
#include "app/online/json_answer.h"

#include "app/services/core/settings_json.h"
#include "app/services/core/white_space.h"

#include <algorithm>

namespace bornelle::online {

namespace {

// Deepest nesting of arrays and objects, strings skipped; stops counting
// once past the limit.
std::size_t nesting_depth(std::string_view body)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : body) {
        // Brackets inside a string are text: {"a":"[["} reaches depth 1, not 3.
        if (in_string) {
            // The character after a backslash is passed over, so an escaped quote does not end the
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
            // The 65th open bracket makes this return 65, which is enough for parse_answer to
            // refuse.
            if (deepest > MAX_JSON_DEPTH) {
                return deepest;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The test above keeps the unsigned count from wrapping on a stray closing bracket,
            // which the parser then reports.
            --depth;
        }
    }
    return deepest;
}

} // namespace

Json parse_answer(std::string_view body)
{
    if (nesting_depth(body) > MAX_JSON_DEPTH) {
        throw AnswerError("JSON trop imbriqué");
    }
    Json value;
    try {
        // nlohmann's reader checks the UTF-8 of every string and refuses any
        // other byte outside them.
        value = Json::parse(body.begin(), body.end());
    } catch (const Json::parse_error& e) {
        throw AnswerError("JSON illisible ou non UTF-8 (octet " + std::to_string(e.byte) + ")");
    }
    if (!value.is_object()) {
        throw AnswerError("Réponse JSON invalide.");
    }
    return value;
}

const Json* find_field(const Json& object, std::string_view key)
{
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(std::string(key));
    // The pointer leads into `object` itself, so it must not outlive it.
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> trimmed_text(const Json& object, std::string_view key)
{
    const Json* value = find_field(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    auto text = services::text_value(*value);
    if (!text) {
        return std::nullopt;
    }
    return std::string(services::trim_white_space(*text));
}

} // namespace bornelle::online
