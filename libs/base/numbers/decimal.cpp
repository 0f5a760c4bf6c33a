/*
 * Reads decimal texts, rounds them half-even and writes them back, working on decimal digits so
 * that no binary error enters the rounding. scan_decimal splits a text into views; a value then
 * goes either through quantize_small, in 64-bit integers, or through to_exact and
 * quantize_half_even, on digit strings of any length. When the small path gives nothing, the
 * general one takes over, so both must round alike. The views in DecimalParts point into the
 * scanned text, which must outlive them.
 */
#include "base/numbers/decimal.h"

#include "base/core/white_space.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace bornelle::services {
namespace {

// Far beyond any exponent that can still give a finite, representable
// result, yet small enough that sums with places and digit counts never
// overflow.
constexpr long long EXPONENT_LIMIT = 1'000'000'000'000LL;

// Digits that fit in 64 bits whatever they are: 10^19 - 1 < 2^64.
constexpr int MAX_SMALL_DIGITS = 19;
// Up to 2^53 every whole number is a double; up to 10^22 every power of ten.
constexpr std::uint64_t MAX_EXACT_UNITS = std::uint64_t{1} << 53;
constexpr int MAX_EXACT_POWER = 22;

// The last multiplication, 10^19 × 10, wraps around; this is defined for unsigned integers, and
// the wrapped value is not stored.
constexpr auto POWERS_OF_TEN = [] {
    std::array<std::uint64_t, MAX_SMALL_DIGITS + 1> powers{};
    std::uint64_t power = 1;
    for (auto& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// Each power up to 10^22 is exact in a double, so the repeated multiplication adds no error. A
// longer table would hold rounded entries and to_double would then round twice.
constexpr auto EXACT_POWERS_OF_TEN = [] {
    std::array<double, MAX_EXACT_POWER + 1> powers{};
    double power = 1.0;
    for (auto& p : powers) {
        p = power;
        power *= 10.0;
    }
    return powers;
}();

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_point(char c)
{
    return c == '.' || c == ',';
}

// Digits of `text` from `pos`; returns the position after them.
std::size_t scan_digits(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && is_digit(text[pos])) {
        ++pos;
    }
    return pos;
}

// An empty or all-zero string becomes "0", the one form that is_zero() recognises.
void strip_leading_zeros(std::string& digits)
{
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        digits.assign(1, '0');
    } else if (first > 0) {
        digits.erase(0, first);
    }
}

// Adds one unit to a digit string, carrying to the left.
void increment(std::string& digits)
{
    // "129" becomes "130" and stops at the 2; "999" runs through to "000" and gets a new leading
    // 1.
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

std::optional<DecimalParts> scan_decimal(std::string_view raw)
{
    const std::string_view text = trim_white_space(raw);
    DecimalParts parts;
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        parts.negative = text[pos] == '-';
        ++pos;
    }
    std::size_t int_begin = pos;
    pos = scan_digits(text, pos);
    parts.integer_digits = text.substr(int_begin, pos - int_begin);
    if (pos < text.size() && is_point(text[pos])) {
        std::size_t frac_begin = ++pos;
        pos = scan_digits(text, pos);
        parts.fraction_digits = text.substr(frac_begin, pos - frac_begin);
    }
    // A sign or a point alone is not a number, while "5." and ",5" are.
    if (parts.integer_digits.empty() && parts.fraction_digits.empty()) {
        return std::nullopt;
    }

    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool exponent_negative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            exponent_negative = text[pos] == '-';
            ++pos;
        }
        std::size_t exp_begin = pos;
        pos = scan_digits(text, pos);
        // An "e" must be followed by digits: "1e" and "1e+" are refused.
        if (pos == exp_begin) {
            return std::nullopt;
        }
        long long exponent = 0;
        for (std::size_t i = exp_begin; i < pos; ++i) {
            exponent = exponent * 10 + (text[i] - '0');
            // Stopping early is harmless to the end check below, since pos already stands after
            // the last exponent digit.
            if (exponent > EXPONENT_LIMIT) {
                exponent = EXPONENT_LIMIT;
                break;
            }
        }
        parts.exponent = exponent_negative ? -exponent : exponent;
    }
    // Any remainder refuses the whole text: "1.234,5" stops at the comma, because a number has one
    // point at most.
    if (pos != text.size()) {
        return std::nullopt;
    }
    return parts;
}

ExactDecimal to_exact(const DecimalParts& parts)
{
    ExactDecimal result;
    result.negative = parts.negative;
    result.coefficient.assign(parts.integer_digits);
    result.coefficient.append(parts.fraction_digits);
    strip_leading_zeros(result.coefficient);
    // Joining the digits moves the point to the right end, so each decimal lowers the exponent by
    // one: "12,50" gives coefficient "1250" and exponent -2.
    result.exponent = parts.exponent - static_cast<long long>(parts.fraction_digits.size());
    return result;
}

std::optional<ExactDecimal> read_decimal(std::string_view text)
{
    auto parts = scan_decimal(text);
    if (!parts) {
        return std::nullopt;
    }
    return to_exact(*parts);
}

std::optional<SmallQuantized> quantize_small(const DecimalParts& parts, int places)
{
    // places later indexes EXACT_POWERS_OF_TEN in to_double, so this range must match that table.
    if (places < 0 || places > MAX_EXACT_POWER) {
        return std::nullopt;
    }
    // The digits as one integer, leading zeros aside.
    std::uint64_t coefficient = 0;
    int significant = 0;
    for (std::string_view digits : {parts.integer_digits, parts.fraction_digits}) {
        for (char c : digits) {
            // Leading zeros do not use up the 19 digits, even across the point: "0,0012" counts
            // two.
            if (significant == 0 && c == '0') {
                continue;
            }
            if (++significant > MAX_SMALL_DIGITS) {
                return std::nullopt;
            }
            coefficient = coefficient * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }

    SmallQuantized result;
    result.negative = parts.negative;
    result.places = places;
    // value = coefficient × 10^exponent, to be expressed in units of 10^-places.
    const long long exponent = parts.exponent - static_cast<long long>(parts.fraction_digits.size());
    // "2,675" at 2 places has coefficient 2675 and exponent -3, so shift is -1: one digit must be
    // dropped.
    const long long shift = exponent + places;
    // Zero leaves before the range checks, so "0e999" stays on this path, and "-0" keeps its sign.
    if (coefficient == 0) {
        return result;
    }
    if (shift >= 0) {
        // The limit is divided rather than the product compared, so the multiplication below
        // cannot overflow. The first test also keeps the table index in range.
        if (shift > MAX_SMALL_DIGITS ||
            coefficient > MAX_EXACT_UNITS / POWERS_OF_TEN[static_cast<std::size_t>(shift)]) {
            return std::nullopt;
        }
        result.units = coefficient * POWERS_OF_TEN[static_cast<std::size_t>(shift)];
        return result;
    }
    const long long dropped = -shift;
    if (dropped > MAX_SMALL_DIGITS) {
        // The coefficient is below 10^19, less than half of 10^dropped.
        return result;
    }
    const std::uint64_t divisor = POWERS_OF_TEN[static_cast<std::size_t>(dropped)];
    std::uint64_t units = coefficient / divisor;
    const std::uint64_t remainder = coefficient % divisor;
    const std::uint64_t half = divisor / 2;
    // The divisor is at least 10 and even, so half is exact. For 2675 with one digit dropped,
    // units is 267 and the remainder 5 equals half; 267 is odd, so the result is 268. With 2665
    // the units stay at 266.
    if (remainder > half || (remainder == half && units % 2 == 1)) {
        ++units;
    }
    if (units > MAX_EXACT_UNITS) {
        return std::nullopt;
    }
    result.units = units;
    return result;
}

std::optional<ExactDecimal> quantize_half_even(const ExactDecimal& value, int places)
{
    const long long target = -static_cast<long long>(places);
    ExactDecimal result;
    result.negative = value.negative;
    result.exponent = target;

    const auto length = static_cast<long long>(value.coefficient.size());
    if (value.exponent >= target) {
        // Zero takes no padding, so a large exponent does not count against the precision.
        if (value.is_zero()) {
            return result;
        }
        long long padding = value.exponent - target;
        // Tested before the zeros are added: a saturated exponent would otherwise ask for a string
        // of about 10^12 characters.
        if (length + padding > DECIMAL_PRECISION) {
            return std::nullopt;
        }
        result.coefficient = value.coefficient + std::string(static_cast<std::size_t>(padding), '0');
        return result;
    }

    long long dropped = target - value.exponent;
    if (dropped > length) {
        // What is discarded is less than a tenth of the last kept unit.
        return result;
    }
    auto kept_length = static_cast<std::size_t>(length - dropped);
    std::string kept = value.coefficient.substr(0, kept_length);
    std::string_view discarded(value.coefficient.data() + kept_length, value.coefficient.size() - kept_length);
    // Every digit is discarded when dropped equals length. "0,6" at 0 places keeps "0" and rounds
    // up to "1"; "0,5" is a tie and stays at the even 0.
    if (kept.empty()) {
        kept.assign(1, '0');
    }
    bool round_up = false;
    // The first discarded digit settles the rounding unless it is a 5. Then any later non-zero
    // digit puts the value above half, and without one the last kept digit decides: an odd one
    // goes up.
    if (discarded[0] > '5') {
        round_up = true;
    } else if (discarded[0] == '5') {
        bool above_half = discarded.find_first_not_of('0', 1) != std::string_view::npos;
        bool last_odd = ((kept.back() - '0') % 2) == 1;
        round_up = above_half || last_odd;
    }
    if (round_up) {
        increment(kept);
    }
    strip_leading_zeros(kept);
    // Counted after rounding, because a carry can add a digit: 28 nines rounded up make 29 digits.
    if (static_cast<long long>(kept.size()) > DECIMAL_PRECISION) {
        return std::nullopt;
    }
    result.coefficient = std::move(kept);
    return result;
}

std::optional<double> to_double(const ExactDecimal& value)
{
    double zero = value.negative ? -0.0 : 0.0;
    if (value.is_zero()) {
        return zero;
    }
    // The sign stays out of the text and is applied to the result, so from_chars sees only digits
    // and an exponent.
    std::string text = value.coefficient + "e" + std::to_string(value.exponent);
    double result = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    // from_chars reports the same error for values too small and too large. The digit count plus
    // the exponent tells them apart: "1" with exponent -400 gives -399, so the value is below 1
    // and reads as zero.
    if (error == std::errc::result_out_of_range) {
        // Below the smallest double the value reads as zero; above the largest there is no answer.
        if (static_cast<long long>(value.coefficient.size()) + value.exponent <= 0) {
            return zero;
        }
        return std::nullopt;
    }
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value.negative ? -result : result;
}

double to_double(const SmallQuantized& value)
{
    double magnitude = static_cast<double>(value.units) / EXACT_POWERS_OF_TEN[static_cast<std::size_t>(value.places)];
    return value.negative ? -magnitude : magnitude;
}

std::string fixed_point_text(const ExactDecimal& quantized, int places)
{
    std::string digits = quantized.coefficient;
    // A positive exponent comes from negative places: 1234 rounded to -2 places is "12" with
    // exponent 2, printed "1200". Zero is left alone, or it would print as "000".
    if (!quantized.is_zero() && quantized.exponent > 0) {
        digits.append(static_cast<std::size_t>(quantized.exponent), '0');
    }
    std::string text = quantized.negative ? "-" : "";
    if (places <= 0) {
        text += digits;
        return text;
    }
    auto decimals = static_cast<std::size_t>(places);
    // Pads so that one digit remains before the point: "5" at 2 decimals becomes "005", then
    // "0.05".
    if (digits.size() <= decimals) {
        digits.insert(0, decimals + 1 - digits.size(), '0');
    }
    text.append(digits, 0, digits.size() - decimals);
    text += '.';
    text.append(digits, digits.size() - decimals, decimals);
    return text;
}

std::string fixed_point_text(const SmallQuantized& quantized)
{
    // The longest 64-bit number has 20 digits, so to_chars has room enough and its error needs no
    // test.
    std::array<char, 24> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), quantized.units);
    const std::string_view digits(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const auto decimals = static_cast<std::size_t>(quantized.places);

    std::string text;
    text.reserve(digits.size() + decimals + 3);
    if (quantized.negative) {
        text += '-';
    }
    // When the units have no digit left for the whole part, "0" is written and the gap after the
    // point is filled: 5 units at 2 places give one filling zero and "0.05".
    std::string_view fraction = digits;
    std::size_t fraction_zeros = 0;
    if (digits.size() > decimals) {
        text.append(digits.substr(0, digits.size() - decimals));
        fraction = digits.substr(digits.size() - decimals);
    } else {
        text += '0';
        fraction_zeros = decimals - digits.size();
    }
    if (decimals > 0) {
        text += '.';
        text.append(fraction_zeros, '0');
        text.append(fraction);
    }
    return text;
}

} // namespace bornelle::services
