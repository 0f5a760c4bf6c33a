/*
 * Builds the list of raw JSON values, and splices such a value into an object's text after the
 * dump, since a number like 1e400 has no place in the object itself.
 */
#include "tests/support/hostile_json.h"

namespace bornelle::testing {

const std::vector<HostileValue>& hostile_values()
{
    constexpr std::size_t DEPTH = 200000;
    // Built once, on the first call; callers share it by reference.
    static const std::vector<HostileValue> values = {
        {"DeepValue", std::string(DEPTH, '[') + std::string(DEPTH, ']')},
        {"HugeFile", "\"" + std::string(2 * 1024 * 1024, 'x') + "\""},
        {"NumberOutOfRange", "1e400"},
    };
    return values;
}

std::string with_raw_value(nlohmann::ordered_json object, const std::string& key, std::string_view raw)
{
    // A placeholder no other value holds, replaced by the raw text.
    const std::string mark = "\"@@hostile@@\"";
    // object is a copy, so the caller's own stays unchanged.
    object[key] = "@@hostile@@";
    std::string text = object.dump(2);
    text.replace(text.find(mark), mark.size(), raw);
    return text;
}

} // namespace bornelle::testing
