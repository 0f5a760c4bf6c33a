/*
 * Checks half-even rounding to a double and formatting with a decimal comma, from texts and from
 * doubles. Each row of the value tables goes through both round_half_even() and format_fr(), and
 * the rows of a third table must be refused by both with NumberFormatError. The closing tests
 * cover non-finite doubles, the default of two decimals and zero at many places.
 */
#include "base/numbers/number_format.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace bornelle::services {
namespace {

// Ties are decided on the decimal digits as written. "2,675" at two places is an exact tie and
// goes to the even 2,68, although the double nearest to 2.675 lies slightly below it.
struct TextCase {
    const char* rule;
    const char* input;
    // Negative places round to the left of the point: 1250 at -2 lies halfway between 12 and 13
    // hundreds and gives the even 1200.
    int places;
    double rounded;
    const char* formatted;
};

// Worked values, then the edge cases around them.
const TextCase TEXT_CASES[] = {
    {"comma_decimal_rounds_up_exactly", "2,675", 2, 2.68, "2,68"},
    {"tie_goes_down_to_even", "0,125", 2, 0.12, "0,12"},
    {"tie_goes_up_to_even", "0,135", 2, 0.14, "0,14"},
    {"below_half_goes_down", "1.005", 2, 1.0, "1,00"},
    {"negative_tie_goes_to_even", "-1.235", 2, -1.24, "-1,24"},
    {"negative_tie_with_comma", "-1,235", 2, -1.24, "-1,24"},
    {"negative_becomes_negative_zero", "-0,004", 2, -0.0, "-0,00"},
    {"positive_becomes_zero", "0,004", 2, 0.0, "0,00"},
    {"blanks_around_removed", "  12345.6789\t\n", 2, 12345.68, "12345,68"},
    {"no_break_space_around_removed", "\u00a012,5\u00a0", 2, 12.5, "12,50"},
    {"exponent_negative", "1e-3", 2, 0.0, "0,00"},
    {"exponent_positive_upper_case", "1.5E+2", 2, 150.0, "150,00"},
    {"exponent_tie_to_even", "1.25e0", 1, 1.2, "1,2"},
    {"zero_decimals_tie_to_even", "2.5", 0, 2.0, "2"},
    {"zero_decimals_tie_up_to_even", "3.5", 0, 4.0, "4"},
    {"three_decimals", "1,0005", 3, 1.0, "1,000"},
    {"three_decimals_half_even", "0.0125", 3, 0.012, "0,012"},
    {"no_grouping", "1234567.891", 2, 1234567.89, "1234567,89"},
    {"leading_point", ".5", 2, 0.5, "0,50"},
    {"trailing_point", "5.", 2, 5.0, "5,00"},
    {"explicit_plus_sign", "+3,14159", 2, 3.14, "3,14"},
    {"carry_through_nines", "9.995", 2, 10.0, "10,00"},
    {"tie_broken_by_later_digit", "0.1250001", 2, 0.13, "0,13"},
    {"leading_zeros_ignored", "000012.345", 2, 12.34, "12,34"},
    {"negative_zero_text_kept", "-0", 2, -0.0, "-0,00"},
    {"huge_negative_exponent_is_zero", "7e-999999999999999999999", 2, 0.0, "0,00"},
    {"negative_places_round_to_hundreds", "1250", -2, 1200.0, "1200"},
    {"twenty_eight_digits_accepted", "12345678901234567890123456.78", 2, 12345678901234567890123456.78,
     "12345678901234567890123456,78"},
};

// Lets GoogleTest name the row in a failure; without it the bytes of the struct would be dumped,
// pointers included.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.rule;
}

class RoundTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RoundTextTest, RoundsAndFormats)
{
    const TextCase& c = GetParam();
    double rounded = round_half_even(c.input, c.places);
    EXPECT_EQ(rounded, c.rounded);
    // EXPECT_EQ takes 0.0 and -0.0 as equal, so the sign is compared apart: "-0,004" has to round
    // to -0.0.
    EXPECT_EQ(std::signbit(rounded), std::signbit(c.rounded));
    EXPECT_EQ(format_fr(std::string_view(c.input), c.places), c.formatted);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTextTest, ::testing::ValuesIn(TEXT_CASES), bornelle::testing::RuleName());

// A double rounds as the short decimal it is written as, not as its stored binary value: 2.675 is
// stored slightly low, yet counts as a tie and gives 2.68.
struct DoubleCase {
    const char* rule;
    double input;
    int places;
    double rounded;
    const char* formatted;
};

// Both ends of the scale are here: 1e22 must be written in full digits without an exponent, and
// 5e-324, the smallest positive double, becomes plain zero.
const DoubleCase DOUBLE_CASES[] = {
    {"shortest_text_of_2_675", 2.675, 2, 2.68, "2,68"},
    {"shortest_text_of_0_375", 0.375, 2, 0.38, "0,38"},
    {"kept_at_three_rounded_again", 1.125, 2, 1.12, "1,12"},
    {"negative_zero_stays_negative", -0.0, 2, -0.0, "-0,00"},
    {"small_negative_becomes_negative_zero", -0.001, 2, -0.0, "-0,00"},
    {"whole_number", 42.0, 2, 42.0, "42,00"},
    {"large_value_without_exponent", 1e22, 2, 1e22, "10000000000000000000000,00"},
    {"tiny_value", 5e-324, 2, 0.0, "0,00"},
};

void PrintTo(const DoubleCase& c, std::ostream* os)
{
    *os << c.rule;
}

class RoundDoubleTest : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(RoundDoubleTest, RoundsAndFormats)
{
    const DoubleCase& c = GetParam();
    double rounded = round_half_even(c.input, c.places);
    EXPECT_EQ(rounded, c.rounded);
    EXPECT_EQ(std::signbit(rounded), std::signbit(c.rounded));
    EXPECT_EQ(format_fr(c.input, c.places), c.formatted);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundDoubleTest, ::testing::ValuesIn(DOUBLE_CASES), bornelle::testing::RuleName());

struct RefusedCase {
    const char* rule;
    const char* input;
    int places;
};

// Besides texts that aren't plain numbers, results that grow too large are refused. 26 whole
// digits with two decimals make 28 and still pass in TEXT_CASES; 1.5 at 40 places would need 41.
// The row of nines gains a digit when .995 carries through it. 1e400 at -400 is a single digit,
// but no finite double can hold it.
const RefusedCase REFUSED_CASES[] = {
    {"empty", "", 2},
    {"only_blanks", "   ", 2},
    {"lone_minus", "-", 2},
    {"lone_point", ".", 2},
    {"letters", "N/A", 2},
    {"thousands_with_blank", "1 234,5", 2},
    {"comma_and_point", "1,234.5", 2},
    {"two_points", "1.2.3", 2},
    {"exponent_without_digits", "1e", 2},
    {"exponent_sign_without_digits", "1e+", 2},
    {"exponent_without_mantissa", "e5", 2},
    {"double_sign", "--1", 2},
    {"trailing_letters", "12m", 2},
    {"hexadecimal", "0x1A", 2},
    {"infinity_word", "inf", 2},
    {"infinity_long_word", "-Infinity", 2},
    {"not_a_number_word", "nan", 2},
    {"beyond_28_digits", "100000000000000000000000000", 2},
    {"beyond_28_digits_after_carry", "9999999999999999999999999999.995", 0},
    {"huge_exponent", "1e999999999999999999999", 2},
    {"many_places_for_nonzero", "1.5", 40},
    {"beyond_double_range", "1e400", -400},
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.rule;
}

class RefusedTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, Throws)
{
    const RefusedCase& c = GetParam();
    EXPECT_THROW(round_half_even(c.input, c.places), NumberFormatError);
    EXPECT_THROW(format_fr(std::string_view(c.input), c.places), NumberFormatError);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedTest, ::testing::ValuesIn(REFUSED_CASES), bornelle::testing::RuleName());

TEST(RoundDoubleTest, NonFiniteDoublesAreRefused)
{
    // A double can hold these without any text being parsed, so they need their own check beside
    // the words "inf" and "nan" above.
    for (double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(round_half_even(value), NumberFormatError);
        EXPECT_THROW(format_fr(value), NumberFormatError);
    }
}

TEST(RoundTextTest, DefaultIsTwoDecimals)
{
    EXPECT_EQ(round_half_even("2,675"), 2.68);
    EXPECT_EQ(format_fr(2.675), "2,68");
    EXPECT_EQ(format_fr(std::string_view("0,125")), "0,12");
}

TEST(RoundTextTest, ZeroNeedsNoDigitsBeyondPrecision)
{
    // Thirty decimals would exceed the 28 digits allowed to other numbers; zero has no significant
    // digit, so it is written out in full.
    EXPECT_EQ(format_fr(std::string_view("0"), 30), "0," + std::string(30, '0'));
}

} // namespace
} // namespace bornelle::services
