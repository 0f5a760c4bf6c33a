/*
 * Reads decimal text into a sign, a digit string and a power of ten, rounds that form, and
 * converts it to a double or to fixed-point text. Rounding works on the digits themselves, so no
 * binary approximation enters before to_double(). The usual path is read_decimal(), then
 * quantize_half_even(), then fixed_point_text() with the same number of places. Zero is always the
 * coefficient "0", the form is_zero() tests for.
 */
#include "app/services/decimal.h"

#include "app/services/white_space.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>

namespace bornelle::services {
namespace {

// Far beyond any exponent that can still give a finite, representable
// result, yet small enough that sums with places and digit counts never
// overflow.
constexpr long long EXPONENT_LIMIT = 1'000'000'000'000LL;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits of `text` from `pos`; returns the position after them.
std::size_t scan_digits(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && is_digit(text[pos])) {
        ++pos;
    }
    return pos;
}

// "007" becomes "7"; "000" and an empty string both become "0".
void strip_leading_zeros(std::string& digits)
{
    std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        digits = "0";
    } else if (first > 0) {
        digits.erase(0, first);
    }
}

// Adds one unit to a digit string, carrying to the left.
void increment(std::string& digits)
{
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    // Reached only when each digit was 9 and has become 0: "99" turns into "00", then "100".
    digits.insert(digits.begin(), '1');
}

} // namespace

std::optional<ExactDecimal> read_decimal(std::string_view raw)
{
    std::string text(trim_white_space(raw));
    // A comma is a decimal mark here, never a thousands separator: "1,234.5" becomes "1.234.5",
    // and the second point makes it unreadable.
    for (char& c : text) {
        if (c == ',') {
            c = '.';
        }
    }

    ExactDecimal result;
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        result.negative = text[pos] == '-';
        ++pos;
    }
    std::size_t int_begin = pos;
    pos = scan_digits(text, pos);
    std::string_view int_part(text.data() + int_begin, pos - int_begin);
    std::string_view frac_part;
    if (pos < text.size() && text[pos] == '.') {
        std::size_t frac_begin = ++pos;
        pos = scan_digits(text, pos);
        frac_part = std::string_view(text.data() + frac_begin, pos - frac_begin);
    }
    // A lone sign or point is refused, while "5." and ".5" pass.
    if (int_part.empty() && frac_part.empty()) {
        return std::nullopt;
    }

    long long exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool exponent_negative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            exponent_negative = text[pos] == '-';
            ++pos;
        }
        std::size_t exp_begin = pos;
        pos = scan_digits(text, pos);
        if (pos == exp_begin) {
            return std::nullopt;
        }
        for (std::size_t i = exp_begin; i < pos; ++i) {
            exponent = exponent * 10 + (text[i] - '0');
            // Checked after each digit, so the product cannot overflow however long the exponent
            // is. `pos` is already past the digits, so leaving the loop early does not affect the
            // end-of-text test.
            if (exponent > EXPONENT_LIMIT) {
                exponent = EXPONENT_LIMIT;
                break;
            }
        }
        if (exponent_negative) {
            exponent = -exponent;
        }
    }
    if (pos != text.size()) {
        return std::nullopt;
    }

    result.coefficient.assign(int_part);
    result.coefficient.append(frac_part);
    strip_leading_zeros(result.coefficient);
    // The digits are joined without the point, so each fraction digit lowers the exponent by one:
    // "-12,50e3" gives coefficient 1250 and exponent 3 - 2 = 1, that is -12500.
    result.exponent = exponent - static_cast<long long>(frac_part.size());
    return result;
}

std::optional<ExactDecimal> quantize_half_even(const ExactDecimal& value, int places)
{
    // The exponent of the last kept digit: 2 places give -2, and -2 places give 2, rounding to
    // hundreds.
    const long long target = -static_cast<long long>(places);
    ExactDecimal result;
    result.negative = value.negative;
    result.exponent = target;

    const auto length = static_cast<long long>(value.coefficient.size());
    if (value.exponent >= target) {
        // Zero leaves before the padding is computed, since a large exponent would otherwise make
        // it exceed the precision.
        if (value.is_zero()) {
            return result;
        }
        long long padding = value.exponent - target;
        // Tested before the zeros are added, so a saturated exponent never leads to a huge string.
        // 1.5 at 2 places needs one zero and becomes 150 with exponent -2.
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
    // Happens when all the digits are dropped: 0.006 at 2 places keeps "0" and discards "6", then
    // rounds up to 0.01.
    if (kept.empty()) {
        kept = "0";
    }
    bool round_up = false;
    if (discarded[0] > '5') {
        round_up = true;
    } else if (discarded[0] == '5') {
        // An exact half goes to the even neighbour: at 2 places 2.675 gives 2.68 and 2.665 gives
        // 2.66, but 2.6651 is above the half and gives 2.67.
        bool above_half = discarded.find_first_not_of('0', 1) != std::string_view::npos;
        bool last_odd = ((kept.back() - '0') % 2) == 1;
        round_up = above_half || last_odd;
    }
    if (round_up) {
        increment(kept);
    }
    strip_leading_zeros(kept);
    // Comes after the rounding because a carry can add a digit: 28 nines followed by a discarded 5
    // become a 29-digit number.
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
    // The sign is left out and applied to the result at the end.
    std::string text = value.coefficient + "e" + std::to_string(value.exponent);
    double result = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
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

// The point is placed from `places` alone, so with positive places the exponent must be -places,
// as quantize_half_even() leaves it.
std::string fixed_point_text(const ExactDecimal& quantized, int places)
{
    std::string digits = quantized.coefficient;
    // Restores the zeros of a value rounded to tens or more: 12 with exponent 2 is written "1200".
    // Zero is left out so that it does not become "000".
    if (!quantized.is_zero() && quantized.exponent > 0) {
        digits.append(static_cast<std::size_t>(quantized.exponent), '0');
    }
    std::string text = quantized.negative ? "-" : "";
    if (places <= 0) {
        text += digits;
        return text;
    }
    auto decimals = static_cast<std::size_t>(places);
    if (digits.size() <= decimals) {
        // Pads until one digit stands before the point: "5" at 2 places becomes "005", written
        // "0.05".
        digits.insert(0, decimals + 1 - digits.size(), '0');
    }
    text.append(digits, 0, digits.size() - decimals);
    text += '.';
    text.append(digits, digits.size() - decimals, decimals);
    return text;
}

} // namespace bornelle::services
