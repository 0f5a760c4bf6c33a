#pragma once

#include "app/online/online_records.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bornelle::online {

// Deeper nesting than this is refused before parsing: the service never
// needs it, and nested values are copied and destroyed recursively.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;

class AnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body of an answer as a JSON object. Refuses (AnswerError) a body that
// is not UTF-8, not JSON, nested too deep, or whose top level is not an
// object ("Réponse JSON invalide.").
Json parse_answer(std::string_view body);

// A field of an object, or nullptr when the object lacks it.
const Json* find_field(const Json& object, std::string_view key);

// A text field trimmed of white space at both ends; a JSON number counts as
// its decimal text. Absent for a missing field or another type.
std::optional<std::string> trimmed_text(const Json& object, std::string_view key);

} // namespace bornelle::online
