/*
 * Rounds numbers given as text or as doubles, and writes them in French form. A double is first
 * turned into its shortest text and then follows the text path, so both kinds of input share one
 * rounding. The text overloads scan, try quantize_small and fall back to round_exact; what cannot
 * be read or rounded throws NumberFormatError with a French message quoting the value.
 */
#include "base/numbers/number_format.h"
#include "platform/ascii_case.h"

#include "base/core/white_space.h"
#include "base/numbers/decimal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace bornelle::services {
namespace {

// Serves only to choose the error message, once scan_decimal has refused the text; a sign and
// upper case are accepted, as in "-INF".
bool names_non_finite(std::string_view text)
{
    std::string word(trim_white_space(text));
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        word.erase(0, 1);
    }
    word = platform::ascii_lower(word);
    return word == "inf" || word == "infinity" || word == "nan" || word == "snan";
}

DecimalParts scan_or_throw(std::string_view text)
{
    auto parts = scan_decimal(text);
    if (!parts) {
        if (names_non_finite(text)) {
            throw NumberFormatError("Valeur non finie : '" + std::string(text) + "'");
        }
        throw NumberFormatError("Nombre décimal invalide : '" + std::string(text) + "'");
    }
    return *parts;
}

// The shortest text that reads back as the same double.
std::string shortest_text(double value)
{
    if (!std::isfinite(value)) {
        throw NumberFormatError("Valeur non finie : " + std::string(std::isnan(value) ? "nan" : "inf"));
    }
    std::array<char, 64> buffer{};
    // The result may carry an exponent, as in "1e+22", which scan_decimal reads.
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), end);
}

// Both forms are kept because format_fr prints the decimal digits while round_half_even returns
// the double.
struct Rounded {
    ExactDecimal decimal;
    double value = 0.0;
};

// `original` appears only in the messages, so the user sees the number as it was given.
Rounded round_exact(const ExactDecimal& exact, int places, std::string_view original)
{
    auto quantized = quantize_half_even(exact, places);
    if (!quantized) {
        throw NumberFormatError("Nombre au-delà de 28 chiffres significatifs : '" + std::string(original) + "'");
    }
    auto value = to_double(*quantized);
    if (!value) {
        throw NumberFormatError("Nombre hors de portée : '" + std::string(original) + "'");
    }
    return {std::move(*quantized), *value};
}

} // namespace

// Report cells are short plain numbers: those take the integer path, the
// rest the general exact one; both round the same way.
double round_half_even(std::string_view text, int places)
{
    DecimalParts parts = scan_or_throw(text);
    if (auto small = quantize_small(parts, places)) {
        return to_double(*small);
    }
    return round_exact(to_exact(parts), places, text).value;
}

double round_half_even(double value, int places)
{
    return round_half_even(shortest_text(value), places);
}

std::string format_fr(std::string_view text, int decimals)
{
    DecimalParts parts = scan_or_throw(text);
    std::string fixed;
    if (auto small = quantize_small(parts, decimals)) {
        fixed = fixed_point_text(*small);
    } else {
        fixed = fixed_point_text(round_exact(to_exact(parts), decimals, text).decimal, decimals);
    }
    std::replace(fixed.begin(), fixed.end(), '.', ',');
    return fixed;
}

std::string format_fr(double value, int decimals)
{
    // The temporary text lives until the call returns, which keeps the scanned views valid.
    return format_fr(std::string_view(shortest_text(value)), decimals);
}

} // namespace bornelle::services
