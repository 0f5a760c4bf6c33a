/*
 * Gives each determination type its value, label and PDF title from one constant table, and finds
 * the type back from a text. The enumerator's number is the row index, so rows and enumeration
 * must keep the same order.
 */
#include "base/models/determination.h"

#include <cstddef>

namespace bornelle::models {

namespace {

// The views point to string literals, so those handed out stay valid for the whole run.
struct Entry {
    std::string_view value;
    std::string_view label;
    std::string_view pdf_title;
};

// Indexed by the enumeration; labels use precomposed è (U+00E8) and é (U+00E9).
constexpr std::array<Entry, 10> TABLE = {{
    {"fermeture_boucles", "Fermeture des boucles", "FERMETURE DES BOUCLES"},
    {"determination_1", "1\u00e8re d\u00e9termination", "1ere DETERMINATION"},
    {"determination_2", "2\u00e8me d\u00e9termination", "2eme DETERMINATION"},
    {"determination_3", "3\u00e8me d\u00e9termination", "3eme DETERMINATION"},
    {"determination_4", "4\u00e8me d\u00e9termination", "4eme DETERMINATION"},
    {"determination_5", "5\u00e8me d\u00e9termination", "5eme DETERMINATION"},
    {"determination_6", "6\u00e8me d\u00e9termination", "6eme DETERMINATION"},
    {"determination_7", "7\u00e8me d\u00e9termination", "7eme DETERMINATION"},
    {"determination_8", "8\u00e8me d\u00e9termination", "8eme DETERMINATION"},
    {"coordonnees_definitives", "Coordonn\u00e9es d\u00e9finitives", "COORDONNEES DEFINITIVES"},
}};

// There is no range check: d must number 0 to 9.
const Entry& entry(DeterminationType d)
{
    return TABLE[static_cast<std::size_t>(d)];
}

} // namespace

// The numbered determinations count too: determination_1 gives true.
bool is_coordonnees(DeterminationType d)
{
    return d != DeterminationType::FERMETURE_BOUCLES;
}

std::string_view determination_value(DeterminationType d)
{
    return entry(d).value;
}

std::string_view determination_label(DeterminationType d)
{
    return entry(d).label;
}

std::string_view determination_pdf_title(DeterminationType d)
{
    return entry(d).pdf_title;
}

std::optional<DeterminationType> coerce_determination(std::string_view text)
{
    for (DeterminationType d : ALL_DETERMINATIONS) {
        if (entry(d).value == text) {
            return d;
        }
    }
    // Labels are tried only once no value matches. The comparison is exact, accents and case
    // included, so the PDF title "1ere DETERMINATION" finds nothing.
    for (DeterminationType d : ALL_DETERMINATIONS) {
        if (entry(d).label == text) {
            return d;
        }
    }
    return std::nullopt;
}

} // namespace bornelle::models
