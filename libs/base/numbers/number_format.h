#pragma once

#include "base/models/errors.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace bornelle::services {

// The value is not a decimal number, is not finite, or its rounded result
// needs more than 28 significant digits (or lies beyond the double range).
class NumberFormatError : public models::BornelleError {
public:
    using models::BornelleError::BornelleError;
};

// Half-even rounding to `places` decimals on the exact decimal value: a text
// is read as written ("," or "." as decimal point, no thousands separators),
// a double as its shortest round-trip text, so 2.675 gives 2.68. A negative
// value that becomes zero gives negative zero. Throws NumberFormatError.
double round_half_even(std::string_view text, int places = 2);
double round_half_even(double value, int places = 2);

// The rounded value with exactly `decimals` decimals and a decimal comma,
// without exponent or grouping: "-0,00", "1234567,89", "2" at 0 decimals.
// Throws NumberFormatError like round_half_even.
std::string format_fr(double value, int decimals = 2);
std::string format_fr(std::string_view text, int decimals = 2);

} // namespace bornelle::services
