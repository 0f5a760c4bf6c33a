#pragma once

#include "reports/determinations/determination_handler.h"

#include <optional>
#include <string>
#include <string_view>

namespace bornelle::determinations {

// The inner caption of a loop table ("B12, B7 ,B9" of "C3(B12, B7 ,B9)"),
// from the first "(" to the last ")", or nothing when the caption is not
// of that shape (letters in any case).
std::optional<std::string_view> loop_caption_points(std::string_view caption);

// The handler of FERMETURE_BOUCLES: one row per loop table of CHC's
// loop-closure report.
class FermetureBouclesHandler final : public DeterminationHandler {
public:
    // Copies `boucle_separator` and `decimal_places` from the settings.
    FermetureBouclesHandler();
    FermetureBouclesHandler(std::string separator, int decimals);

    bool can_parse(const models::HtmlDocument& document) const override;
    models::ParsedReport parse(const models::HtmlDocument& document,
                               const std::optional<models::CadastreInfo>& cadastre) const override;

    // Also reads the number of loops the report states, and logs a warning
    // when it is not the number of rows read.
    models::FermetureBouclesReport parse_report(const models::HtmlDocument& document,
                                                const std::optional<models::CadastreInfo>& cadastre) const;

    const std::string& separator() const { return m_separator; }
    int decimals() const { return m_decimals; }

private:
    std::string m_separator;
    int m_decimals;
};

} // namespace bornelle::determinations
