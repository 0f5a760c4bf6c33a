#pragma once

#include "reports/determinations/determination_handler.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace bornelle::determinations {

inline constexpr std::string_view SECTION_TITLE = "Adjusted Grid Coordinates and Height in Local System";

// (σX, σY) as printed: ("FIXE", "FIXE") when both errors are exactly zero in
// the report, otherwise both as French numbers with `decimals` decimals.
// A text that is not a number throws the parsers' HtmlParseError, the East
// error being read first.
std::pair<std::string, std::string> format_sigmas(std::string_view east_err, std::string_view north_err,
                                                  int decimals = 2);

// The handler of one coordinate determination: table 4.4 of CHC's
// network-adjustment report, one row per point.
class CoordonneesAjusteesHandler final : public DeterminationHandler {
public:
    // Copies `decimal_places` from the settings. Throws std::logic_error for
    // a determination that is not a coordinate determination.
    explicit CoordonneesAjusteesHandler(models::DeterminationType type);
    CoordonneesAjusteesHandler(models::DeterminationType type, int decimals);

    bool can_parse(const models::HtmlDocument& document) const override;
    models::ParsedReport parse(const models::HtmlDocument& document,
                               const std::optional<models::CadastreInfo>& cadastre) const override;

    models::CoordonneesReport parse_report(const models::HtmlDocument& document,
                                           const std::optional<models::CadastreInfo>& cadastre) const;

    int decimals() const { return m_decimals; }

private:
    int m_decimals;
};

} // namespace bornelle::determinations
