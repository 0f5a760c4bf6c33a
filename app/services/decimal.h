#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bornelle::services {

// Significant digits of every rounded result.
inline constexpr int DECIMAL_PRECISION = 28;

// An exact decimal number: (-1)^negative × coefficient × 10^exponent.
struct ExactDecimal {
    bool negative = false;
    std::string coefficient = "0"; // decimal digits without leading zeros; "0" for zero
    long long exponent = 0;

    bool is_zero() const { return coefficient == "0"; }
};

// Reads a report's number: blanks around it are removed, every "," becomes
// ".", then an optional sign, digits with at most one point (digits on at
// least one side) and an optional exponent. Anything else gives nothing,
// named non-finite values included. Exponents far beyond any meaningful
// value are saturated instead of being expanded.
std::optional<ExactDecimal> read_decimal(std::string_view text);

// Quantises to `places` decimals (negative places round to tens, hundreds...)
// with the half-even rule; the sign survives a result of zero. Nothing when
// the result needs more than DECIMAL_PRECISION significant digits.
std::optional<ExactDecimal> quantize_half_even(const ExactDecimal& value, int places);

// The nearest double; nothing when the value lies beyond the double range.
// Values too small for a double give a zero of the same sign.
std::optional<double> to_double(const ExactDecimal& value);

// Fixed-point text with "." and exactly max(places, 0) decimals, for a value
// already quantised to `places`.
std::string fixed_point_text(const ExactDecimal& quantized, int places);

} // namespace bornelle::services
