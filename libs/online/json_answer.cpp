#include "online/json_answer.h"

#include "base/core/settings_json.h"
#include "base/core/white_space.h"

namespace bornelle::online {

Json parse_answer(std::string_view body)
{
    using Kind = platform::JsonReadError::Kind;
    Json value;
    try {
        // The reader checks the UTF-8 of every string and refuses any other
        // byte outside them, a byte-order mark, and a number that does not
        // fit a double (1e400).
        value = platform::parse_bounded_json<Json>(body, ANSWER_BOUNDS);
    } catch (const platform::JsonReadError& e) {
        switch (e.kind()) {
        case Kind::too_large:
            throw AnswerError("réponse trop longue");
        case Kind::too_deep:
            throw AnswerError("JSON trop imbriqué");
        case Kind::byte_order_mark:
        case Kind::invalid:
            break;
        }
        throw AnswerError(std::string("JSON illisible ou non UTF-8 : ") + e.what());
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
