/*
 * Checks the fixed texts behind the determination types and the defaults of new report records.
 * Each type has an identifier, a label and a PDF title, and coercion leads back to the type from
 * the first two. The records tests look at freshly built reports and at when a coordinates row
 * counts as fixed.
 */
#include "base/models/determination.h"
#include "base/models/records.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace bornelle::models;

namespace {

struct CoerceCase {
    const char* rule;
    std::string input;
    std::optional<DeterminationType> expected;
};

class CoerceDetermination : public ::testing::TestWithParam<CoerceCase> {};

TEST_P(CoerceDetermination, FollowsIdentifierThenLabel)
{
    EXPECT_EQ(coerce_determination(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CoerceDetermination,
    ::testing::Values(CoerceCase{"identifier", "determination_3", DeterminationType::DETERMINATION_3},
                      CoerceCase{"label", "3\u00e8me d\u00e9termination", DeterminationType::DETERMINATION_3},
                      CoerceCase{"label_with_accents", "Coordonn\u00e9es d\u00e9finitives",
                                 DeterminationType::COORDONNEES_DEFINITIVES},
                      CoerceCase{"loop_identifier", "fermeture_boucles", DeterminationType::FERMETURE_BOUCLES},
                      CoerceCase{"upper_case_identifier", "DETERMINATION_3", std::nullopt},
                      CoerceCase{"pdf_title", "3eme DETERMINATION", std::nullopt},
                      CoerceCase{"empty", "", std::nullopt},
                      CoerceCase{"decomposed_accent", "3e\u0300me de\u0301termination", std::nullopt}),
    bornelle::testing::RuleName());

TEST(Determination, TablesCoverEveryMemberInOrder)
{
    // The three arrays follow the order of ALL_DETERMINATIONS, so index i describes the same
    // member in each. A member added or moved there needs the same change in all three.
    const char* titles[] = {"FERMETURE DES BOUCLES",  "1ere DETERMINATION", "2eme DETERMINATION",
                            "3eme DETERMINATION",     "4eme DETERMINATION", "5eme DETERMINATION",
                            "6eme DETERMINATION",     "7eme DETERMINATION", "8eme DETERMINATION",
                            "COORDONNEES DEFINITIVES"};
    const char* values[] = {"fermeture_boucles", "determination_1",        "determination_2", "determination_3",
                            "determination_4",   "determination_5",        "determination_6", "determination_7",
                            "determination_8",   "coordonnees_definitives"};
    const char* labels[] = {"Fermeture des boucles",        "1\u00e8re d\u00e9termination",
                            "2\u00e8me d\u00e9termination", "3\u00e8me d\u00e9termination",
                            "4\u00e8me d\u00e9termination", "5\u00e8me d\u00e9termination",
                            "6\u00e8me d\u00e9termination", "7\u00e8me d\u00e9termination",
                            "8\u00e8me d\u00e9termination", "Coordonn\u00e9es d\u00e9finitives"};
    for (std::size_t i = 0; i < ALL_DETERMINATIONS.size(); ++i) {
        DeterminationType d = ALL_DETERMINATIONS[i];
        EXPECT_EQ(determination_value(d), values[i]);
        EXPECT_EQ(determination_label(d), labels[i]);
        EXPECT_EQ(determination_pdf_title(d), titles[i]);
        // The way back must reach the same member, so no two members may share an identifier or a
        // label.
        EXPECT_EQ(coerce_determination(determination_value(d)), d);
        EXPECT_EQ(coerce_determination(determination_label(d)), d);
        // Only the loop closure, at index 0, isn't a coordinates type; the definitive coordinates
        // at the end count as one.
        EXPECT_EQ(is_coordonnees(d), i != 0);
    }
    EXPECT_EQ(determination_label(DeterminationType::DETERMINATION_1), "1\u00e8re d\u00e9termination");
}

TEST(Records, DefaultsOfNewReports)
{
    FermetureBouclesReport loops;
    EXPECT_EQ(loops.determination, "Fermeture des boucles");
    EXPECT_TRUE(loops.rows.empty());
    CoordonneesReport coords;
    // This default has the form of a PDF title, without accents, whereas the loops report starts
    // with the label form.
    EXPECT_EQ(coords.determination, "1ere DETERMINATION");
    EXPECT_TRUE(coords.rows.empty());
    EXPECT_EQ(coords.cadastre, CadastreInfo{});
}

TEST(Records, FixedPointNeedsBothSides)
{
    CoordonneesRow row;
    row.dx = "FIXE";
    row.dy = "FIXE";
    EXPECT_TRUE(row.is_fixed());
    row.dy = "0,01";
    EXPECT_FALSE(row.is_fixed());
}

} // namespace
