#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace bornelle::testing {

// A JSON value that no reader may build anything from, as its raw text.
struct HostileValue {
    const char* rule;
    std::string raw;
};

// The values every JSON reader of both programs is fed: arrays nested
// 200,000 deep (about 400 KB, which overflowed the stack of the printer and
// of the copy), a text that makes the file longer than 2 MiB, and a number
// that no double holds (1e400).
const std::vector<HostileValue>& hostile_values();

// The object's JSON text with `raw` as the value of `key` (added when the
// object lacks it).
std::string with_raw_value(nlohmann::ordered_json object, const std::string& key, std::string_view raw);

} // namespace bornelle::testing
