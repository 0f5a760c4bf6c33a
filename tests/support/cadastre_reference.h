#pragma once

#include "base/models/records.h"

#include <initializer_list>
#include <string>

namespace bornelle::testing {

// One field of a land-registry reference and the text it takes.
struct CadastreField {
    std::string models::CadastreInfo::*field;
    std::string value;
};

// A land-registry reference with every field filled with a plain value of
// its own, then `changes` applied:
// cadastre_reference({{&CadastreInfo::titre, "T 7"}}).
inline models::CadastreInfo cadastre_reference(std::initializer_list<CadastreField> changes = {})
{
    models::CadastreInfo reference{"Antananarivo", "Immatriculation", "Ambohibe", "1234-BA", "5678", "SD", "42"};
    for (const CadastreField& change : changes) {
        reference.*change.field = change.value;
    }
    return reference;
}

} // namespace bornelle::testing
