#pragma once

#include <cstdint>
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

// A number's text split into its parts, without arithmetic; the views point
// into the text that was scanned.
struct DecimalParts {
    bool negative = false;
    std::string_view integer_digits;
    std::string_view fraction_digits;
    long long exponent = 0; // as written after "e", saturated

    bool is_zero() const
    {
        return integer_digits.find_first_not_of('0') == std::string_view::npos &&
               fraction_digits.find_first_not_of('0') == std::string_view::npos;
    }
};

// Reads a report's number: blanks around it are removed, "," stands for
// ".", then an optional sign, digits with at most one point (digits on at
// least one side) and an optional exponent. Anything else gives nothing,
// named non-finite values included. Exponents far beyond any meaningful
// value are saturated instead of being expanded.
std::optional<DecimalParts> scan_decimal(std::string_view text);
std::optional<ExactDecimal> read_decimal(std::string_view text);
ExactDecimal to_exact(const DecimalParts& parts);

// A value quantised to `places` decimals whose units fit in a double's
// 53-bit significand: (-1)^negative × units × 10^-places.
struct SmallQuantized {
    bool negative = false;
    std::uint64_t units = 0;
    int places = 0;
};

// The same half-even quantisation as quantize_half_even, in integer
// arithmetic, for the short numbers that fill reports. Nothing when the
// value needs the general path: more than 19 significant digits, units
// beyond 2^53, or places outside 0..22.
std::optional<SmallQuantized> quantize_small(const DecimalParts& parts, int places);

// Quantises to `places` decimals (negative places round to tens, hundreds...)
// with the half-even rule; the sign survives a result of zero. Nothing when
// the result needs more than DECIMAL_PRECISION significant digits.
std::optional<ExactDecimal> quantize_half_even(const ExactDecimal& value, int places);

// The nearest double; nothing when the value lies beyond the double range.
// Values too small for a double give a zero of the same sign.
std::optional<double> to_double(const ExactDecimal& value);
// Exact operands, so the one IEEE division gives the nearest double.
double to_double(const SmallQuantized& value);

// Fixed-point text with "." and exactly max(places, 0) decimals, for a value
// already quantised to `places`.
std::string fixed_point_text(const ExactDecimal& quantized, int places);
std::string fixed_point_text(const SmallQuantized& quantized);

} // namespace bornelle::services
