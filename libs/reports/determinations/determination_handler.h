#pragma once

#include "base/models/determination.h"
#include "base/models/records.h"

#include <optional>

namespace bornelle::determinations {

// Recognises and parses the report of one determination. Instances are
// shared by every thread: they hold only values copied at creation.
class DeterminationHandler {
public:
    explicit DeterminationHandler(models::DeterminationType type) : m_determination_type(type) {}
    virtual ~DeterminationHandler() = default;
    DeterminationHandler(const DeterminationHandler&) = delete;
    DeterminationHandler& operator=(const DeterminationHandler&) = delete;

    models::DeterminationType determination_type() const { return m_determination_type; }

    // A quick look at the document's text; never throws.
    virtual bool can_parse(const models::HtmlDocument& document) const = 0;

    // The report carrying `cadastre` (an empty one when absent). Throws
    // models::HtmlParseError; never returns part of the rows.
    virtual models::ParsedReport parse(const models::HtmlDocument& document,
                                       const std::optional<models::CadastreInfo>& cadastre) const = 0;

private:
    models::DeterminationType m_determination_type;
};

} // namespace bornelle::determinations
