#include "online/version_compare.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace bornelle::online {
namespace {

using testing::PrintTo;

// Equal rank is not equal text: "1.3" and "1.3.0" tie, so both flags are false.
struct VersionCase {
    const char* rule;
    const char* a;
    const char* b;
    bool a_newer;
    bool b_newer;
};

class VersionOrder : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionOrder, ComparesPieceByPiece)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(is_newer_version(c.a, c.b), c.a_newer);
    // The swapped call catches a comparison that would answer true whichever version comes first.
    EXPECT_EQ(is_newer_version(c.b, c.a), c.b_newer);
}

INSTANTIATE_TEST_SUITE_P(Table, VersionOrder,
                         ::testing::Values(VersionCase{"LastPieceDecides", "1.3.4", "1.3.3", true, false},
                                           VersionCase{"NumericNotTextual", "1.10.0", "1.9.9", true, false},
                                           VersionCase{"PaddedToThree", "1.3", "1.3.0", false, false},
                                           VersionCase{"LongerBeatsItsBeginning", "1.3.3.0", "1.3.3", true, false},
                                           VersionCase{"FifthPieceDropped", "1.3.3.1.9", "1.3.3.1", false, false},
                                           VersionCase{"SuffixPieceIsZero", "2.0-beta", "2.0.0", false, false},
                                           VersionCase{"LetterPrefixIsZero", "v2.0", "0.0.0", false, false},
                                           VersionCase{"EqualVersions", "1.3.3", "1.3.3", false, false},
                                           VersionCase{"BlanksAroundPieces", " 1. 4 .0 ", "1.3.9", true, false},
                                           VersionCase{"LeadingZeros", "1.03.3", "1.3.3", false, false},
                                           VersionCase{"SignedPieces", "1.-1.0", "1.0.0", false, true},
                                           VersionCase{"PlusSign", "1.+4.0", "1.3.0", true, false},
                                           VersionCase{"HugePieceNoOverflow", "1.99999999999999999999",
                                                       "1.99999999999999999998", true, false},
                                           VersionCase{"HugeBeatsLong", "1.100000000000000000000",
                                                       "1.99999999999999999999", true, false},
                                           VersionCase{"EmptyPiece", "1..5", "1.0.5", false, false},
                                           VersionCase{"EmptyVersion", "", "0.0.0", false, false}),
                         testing::RuleName());

} // namespace
} // namespace bornelle::online
