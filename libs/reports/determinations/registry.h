#pragma once

#include "base/models/determination.h"
#include "base/models/records.h"
#include "reports/determinations/determination_handler.h"

#include <optional>
#include <string_view>

namespace bornelle::determinations {

// The handler registered for a determination (a member, its text value or
// its label). Throws models::HtmlParseError "Détermination non implémentée".
const DeterminationHandler& get_handler(models::DeterminationType determination);
const DeterminationHandler& get_handler(std::string_view determination);

// The one entry point for parsing: checks that the determination exists and
// fits the document, then parses. Throws models::HtmlParseError.
models::ParsedReport parse_document(const models::HtmlDocument& document, models::DeterminationType determination,
                                    const std::optional<models::CadastreInfo>& cadastre = std::nullopt);
models::ParsedReport parse_document(const models::HtmlDocument& document, std::string_view determination,
                                    const std::optional<models::CadastreInfo>& cadastre = std::nullopt);

// Builds the handlers once, copying the settings they need; call it at
// start-up. The first use builds them otherwise.
void init_registry();

} // namespace bornelle::determinations
