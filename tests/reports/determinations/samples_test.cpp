/*
 * Takes complete sample reports through the same steps as a conversion: propose a determination
 * from the file, read the file, then parse the document. Each SampleCase lists what must come out,
 * from the detected encoding to the number of rows. The report variant decides which checks apply,
 * loops or coordinates. One accented name per file shows that decoding kept the text intact up to
 * the rows.
 */
#include "reports/determinations/registry.h"
#include "reports/import/html_family.h"
#include "reports/import/html_reader.h"
#include "tests/support/temp_dir.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace bornelle::determinations {
namespace {

using models::DeterminationType;

struct SampleCase {
    const char* rule;
    const char* file;
    DeterminationType determination;
    const char* encoding;
    bool frameset;
    std::size_t rows;
    // Compared for coordinates reports alone; the loop samples carry 0, which is not checked.
    std::size_t fixed_points;
    const char* some_point; // a name that must come through the decoding intact
};

void PrintTo(const SampleCase& c, std::ostream* os)
{
    *os << c.rule;
}

class SamplesTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SamplesTest, EverySampleParsesWhole)
{
    const SampleCase& c = GetParam();
    // What the converter proposes for the file must be what it is parsed as.
    auto proposed = services::match_determination(testing::sample(c.file));
    ASSERT_TRUE(proposed.has_value());
    // Only the kind is compared. A table 4.4 page is proposed as the final coordinates whichever
    // determination it holds, while table44_utf8 is parsed as DETERMINATION_1.
    EXPECT_EQ(models::is_coordonnees(*proposed), models::is_coordonnees(c.determination));

    models::HtmlDocument document = services::read_html(testing::sample(c.file));
    EXPECT_EQ(document.encoding, c.encoding);
    EXPECT_EQ(document.is_frameset, c.frameset);

    auto report = parse_document(document, c.determination);
    // The variant's content picks the branch, not the case's determination. If a coordinates
    // sample came back as loops, its row count and point name would be checked against the loops.
    if (auto* loops = std::get_if<models::FermetureBouclesReport>(&report)) {
        EXPECT_EQ(loops->rows.size(), c.rows);
        // A loop's text joins several point names, so the name is searched inside it; in a
        // coordinates row it must equal a whole field.
        EXPECT_TRUE(std::any_of(loops->rows.begin(), loops->rows.end(),
                                [&](const auto& row) { return row.boucle.find(c.some_point) != std::string::npos; }));
    } else {
        const auto& coordinates = std::get<models::CoordonneesReport>(report);
        EXPECT_EQ(coordinates.rows.size(), c.rows);
        auto fixed = std::count_if(coordinates.rows.begin(), coordinates.rows.end(),
                                   [](const auto& row) { return row.is_fixed(); });
        EXPECT_EQ(static_cast<std::size_t>(fixed), c.fixed_points);
        EXPECT_TRUE(std::any_of(coordinates.rows.begin(), coordinates.rows.end(), [&](const auto& row) {
            return row.point_ancien == c.some_point || row.point_nouveau == c.some_point;
        }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SamplesTest,
    ::testing::Values(SampleCase{"loop_closure_frameset", "fermeture_reseau_nord.html",
                                 DeterminationType::FERMETURE_BOUCLES, "utf-8", true, 40, 0, "Église N"},
                      SampleCase{"loop_closure_plain_page", "fermeture_parcelle_ouest.html",
                                 DeterminationType::FERMETURE_BOUCLES, "utf-8", false, 15, 0, "Borne Étang"},
                      SampleCase{"table44_utf8", "ajustement_lotissement_sud.html", DeterminationType::DETERMINATION_1,
                                 "utf-8", false, 30, 4, "Église Saint-Rémy"},
                      SampleCase{"table44_windows_1252", "ajustement_reseau_regional.html",
                                 DeterminationType::COORDONNEES_DEFINITIVES, "cp1252", false, 300, 16,
                                 "Cœur de Ville"}),
    bornelle::testing::RuleName());

} // namespace
} // namespace bornelle::determinations
