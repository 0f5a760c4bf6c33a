/*
 * Checks decimal rounding, chiefly that the integer path gives the same double and the same text
 * as the general digit-string path wherever it answers. Both start from the parts that
 * scan_decimal() reads, and general_rounding() supplies the reference. Hand-picked cases fix where
 * the integer path must answer or decline, and random numbers compare the two more widely. A last
 * table checks which texts count as zero.
 */
#include "base/numbers/decimal.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

namespace bornelle::services {
namespace {

using bornelle::testing::PrintTo;

// What the general digit-string path gives: the reference for the integer one.
struct Reference {
    double value;
    std::string text;
};

// Rounds the exact value half to even, then takes both the double and the text from that one
// rounded value. It needs a number that the general path accepts.
Reference general_rounding(const DecimalParts& parts, int places)
{
    auto quantized = quantize_half_even(to_exact(parts), places);
    EXPECT_TRUE(quantized.has_value());
    auto value = to_double(*quantized);
    EXPECT_TRUE(value.has_value());
    return {*value, fixed_point_text(*quantized, places)};
}

// Same double, sign of zero included.
void expect_same_double(double actual, double expected)
{
    // Plain == holds between 0.0 and -0.0; their bit patterns differ in the sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(expected))
        << actual << " against " << expected;
}

struct SmallCase {
    const char* rule;
    const char* text;
    int places;
    bool small; // the integer path answers
};

// What counts is the rounded value in units of the last place, up to 2^53. 0.5 at 22 places is 5 *
// 10^21 units and is declined, while 1e-22 at 22 places is one unit. 9007199254740991.5 ties to
// the even 9007199254740992, exactly 2^53, and is answered; 9007199254740992.6 rounds to one more
// and isn't.
const SmallCase SMALL_CASES[] = {
    {"plain_report_value", "512345.6789", 2, true},
    {"comma_decimal", "1845000,2468", 3, true},
    {"tie_goes_down_to_even", "0.125", 2, true},
    {"tie_goes_up_to_even", "0.135", 2, true},
    {"tie_broken_by_later_digit", "0.1250001", 2, true},
    {"carry_through_nines", "9.995", 2, true},
    {"whole_tie_to_even", "2.5", 0, true},
    {"negative_becomes_negative_zero", "-0.004", 2, true},
    {"negative_zero_text", "-0", 2, true},
    {"exponent_folded_in", "1.5E+2", 2, true},
    {"exponent_tie", "1.25e0", 1, true},
    {"far_negative_exponent_is_zero", "7e-999999999999999999999", 2, true},
    {"units_at_two_to_the_53", "9007199254740992", 0, true},
    {"units_beyond_two_to_the_53", "9007199254740993", 0, false},
    {"rounding_up_to_two_to_the_53", "9007199254740991.5", 0, true},
    {"rounding_up_past_two_to_the_53", "9007199254740992.6", 0, false},
    {"nineteen_significant_digits", "1234567890.123456789", 2, true},
    {"twenty_significant_digits", "12345678901.123456789", 2, false},
    {"leading_zeros_not_counted", "00000000000000000000001.5", 1, true},
    {"twenty_two_places", "1e-22", 22, true},
    {"twenty_two_places_too_many_units", "0.5", 22, false},
    {"twenty_three_places", "1e-23", 23, false},
    {"negative_places", "1250", -2, false},
    {"zero_at_many_places", "0", 30, false},
};

class QuantizeSmallTest : public ::testing::TestWithParam<SmallCase> {};

TEST_P(QuantizeSmallTest, AgreesWithTheGeneralPathWhereItAnswers)
{
    const SmallCase& c = GetParam();
    auto parts = scan_decimal(c.text);
    ASSERT_TRUE(parts.has_value());
    auto small = quantize_small(*parts, c.places);
    // Declining is part of the contract here: a limit that moves either way fails, even if the
    // numbers stay right.
    ASSERT_EQ(small.has_value(), c.small);
    if (small) {
        Reference expected = general_rounding(*parts, c.places);
        expect_same_double(to_double(*small), expected.value);
        EXPECT_EQ(fixed_point_text(*small), expected.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QuantizeSmallTest, ::testing::ValuesIn(SMALL_CASES), bornelle::testing::RuleName());

// Texts shaped like report cells, with many ties and carries: digits drawn
// mostly from 0, 4, 5 and 9, some signs, commas and exponents.
std::string random_number_text(std::mt19937_64& random)
{
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto digit = [&] {
        // Five characters, so pick(0, 4) stays clear of the closing NUL. The second 9 doubles its
        // share, and with it the carries.
        constexpr char FAVOURED[] = "04599";
        return pick(0, 1) == 0 ? FAVOURED[pick(0, 4)] : static_cast<char>('0' + pick(0, 9));
    };
    std::string text;
    if (pick(0, 3) == 0) {
        text += pick(0, 1) == 0 ? '-' : '+';
    }
    int whole = pick(0, 12);
    // Without whole digits at least one decimal is drawn, so a lone point can't come out and the
    // caller may insist that the scan succeeds.
    int fraction = pick(whole == 0 ? 1 : 0, 12);
    for (int i = 0; i < whole; ++i) {
        text += digit();
    }
    // One whole number in six gets a separator with nothing after it, such as "12,".
    if (fraction > 0 || pick(0, 5) == 0) {
        text += pick(0, 1) == 0 ? '.' : ',';
    }
    for (int i = 0; i < fraction; ++i) {
        text += digit();
    }
    if (pick(0, 7) == 0) {
        text += 'e' + std::to_string(pick(-6, 6));
    }
    return text;
}

TEST(QuantizeSmallTest, AgreesWithTheGeneralPathOnManyReportLikeNumbers)
{
    // A fixed seed repeats the same engine output on each run. The distributions may still differ
    // between standard libraries, so the trace names the text and places that failed.
    std::mt19937_64 random(20240611);
    int answered = 0;
    constexpr int COUNT = 20000;
    for (int i = 0; i < COUNT; ++i) {
        std::string text = random_number_text(random);
        int places = std::uniform_int_distribution<int>(0, 8)(random);
        SCOPED_TRACE(text + " at " + std::to_string(places));
        auto parts = scan_decimal(text);
        ASSERT_TRUE(parts.has_value());
        auto small = quantize_small(*parts, places);
        // A refusal is allowed here, since SMALL_CASES fixes where an answer is due; the count
        // keeps refusals from hiding an empty comparison.
        if (!small) {
            continue;
        }
        ++answered;
        Reference expected = general_rounding(*parts, places);
        expect_same_double(to_double(*small), expected.value);
        ASSERT_EQ(fixed_point_text(*small), expected.text);
    }
    // Otherwise this compares nothing.
    EXPECT_GT(answered, COUNT / 2);
}

struct ZeroCase {
    const char* rule;
    const char* text;
    bool zero;
};

const ZeroCase ZERO_CASES[] = {
    {"plain_zero", "0", true},
    {"zero_with_decimals", "0.000", true},
    {"zero_with_comma", "0,00", true},
    {"negative_zero", "-0", true},
    {"zero_with_exponent", "0E-3", true},
    {"leading_point_zero", ".0", true},
    {"small_but_not_zero", "0.0001", false},
    {"one", "1", false},
};

class DecimalPartsZeroTest : public ::testing::TestWithParam<ZeroCase> {};

TEST_P(DecimalPartsZeroTest, ZeroWhenEveryDigitIsZero)
{
    const ZeroCase& c = GetParam();
    auto parts = scan_decimal(c.text);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->is_zero(), c.zero);
    // The exact form must agree with the scanned parts; sign, separator and exponent make no
    // difference to being zero.
    EXPECT_EQ(to_exact(*parts).is_zero(), c.zero);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecimalPartsZeroTest, ::testing::ValuesIn(ZERO_CASES), bornelle::testing::RuleName());

} // namespace
} // namespace bornelle::services
