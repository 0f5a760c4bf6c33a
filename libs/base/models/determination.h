#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace bornelle::models {

// The kinds of report, in the order the user interface offers them.
enum class DeterminationType {
    FERMETURE_BOUCLES,
    DETERMINATION_1,
    DETERMINATION_2,
    DETERMINATION_3,
    DETERMINATION_4,
    DETERMINATION_5,
    DETERMINATION_6,
    DETERMINATION_7,
    DETERMINATION_8,
    COORDONNEES_DEFINITIVES,
};

inline constexpr std::array<DeterminationType, 10> ALL_DETERMINATIONS = {
    DeterminationType::FERMETURE_BOUCLES,       DeterminationType::DETERMINATION_1, DeterminationType::DETERMINATION_2,
    DeterminationType::DETERMINATION_3,         DeterminationType::DETERMINATION_4, DeterminationType::DETERMINATION_5,
    DeterminationType::DETERMINATION_6,         DeterminationType::DETERMINATION_7, DeterminationType::DETERMINATION_8,
    DeterminationType::COORDONNEES_DEFINITIVES,
};

// The nine determinations read from table 4.4 of the adjustment report.
inline constexpr std::array<DeterminationType, 9> COORDONNEES_DETERMINATIONS = {
    DeterminationType::DETERMINATION_1, DeterminationType::DETERMINATION_2, DeterminationType::DETERMINATION_3,
    DeterminationType::DETERMINATION_4, DeterminationType::DETERMINATION_5, DeterminationType::DETERMINATION_6,
    DeterminationType::DETERMINATION_7, DeterminationType::DETERMINATION_8, DeterminationType::COORDONNEES_DEFINITIVES,
};

bool is_coordonnees(DeterminationType d);

// Identifier used in lists and stored data, e.g. "determination_3".
std::string_view determination_value(DeterminationType d);
// Label shown to the user, e.g. "3ème détermination" (UTF-8).
std::string_view determination_label(DeterminationType d);
// Title printed on the PDF, e.g. "3eme DETERMINATION".
std::string_view determination_pdf_title(DeterminationType d);

// Identifier first, then the labels in table order; exact and case-sensitive.
// Anything else (a PDF title, an upper-case identifier, "") gives nothing.
std::optional<DeterminationType> coerce_determination(std::string_view text);
inline std::optional<DeterminationType> coerce_determination(DeterminationType d)
{
    return d;
}
inline std::optional<DeterminationType> coerce_determination(std::optional<DeterminationType> d)
{
    return d;
}

} // namespace bornelle::models
