#pragma once

#include "online/http_transfer.h"
#include "online/online_records.h"
#include "platform/bounded_json.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace bornelle::online {

// Deeper nesting than this is refused before parsing: the service never
// needs it, and nested values are copied and printed recursively. The
// length is the transfer's own cap.
inline constexpr platform::JsonBounds ANSWER_BOUNDS{.max_bytes = MAX_ANSWER_BYTES, .max_depth = 64};

class AnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The body of an answer as a JSON object. Refuses (AnswerError, never one of
// nlohmann's exceptions) a body that is longer than ANSWER_BOUNDS, not
// UTF-8, not JSON (a byte-order mark or a number out of range included),
// nested too deep, or whose top level is not an object ("Réponse JSON
// invalide.").
Json parse_answer(std::string_view body);

// A field of an object, or nullptr when the object lacks it.
const Json* find_field(const Json& object, std::string_view key);

// A text field trimmed of white space at both ends; a JSON number counts as
// its decimal text. Absent for a missing field or another type.
std::optional<std::string> trimmed_text(const Json& object, std::string_view key);

} // namespace bornelle::online
