/*
 * Keeps handler objects in a table indexed by determination and sends each document to the one
 * that fits. A determination given as text is first turned into the enum, then both forms share
 * the same lookup, fit check and parse. The table lives in a function-local static, so the
 * references get_handler returns outlast the call.
 */
#include "reports/determinations/registry.h"

#include "base/models/errors.h"
#include "platform/path_text.h"
#include "reports/determinations/coordonnees_ajustees_handler.h"
#include "reports/determinations/fermeture_boucles_handler.h"
#include "reports/determinations/handler_support.h"

#include <array>
#include <memory>
#include <string>

namespace bornelle::determinations {
namespace {

using HandlerTable = std::array<std::unique_ptr<DeterminationHandler>, models::ALL_DETERMINATIONS.size()>;

// The enumerator's numeric value is the index. build_table uses it unchecked, so every type
// registered there must have a value below ALL_DETERMINATIONS.size().
std::size_t slot(models::DeterminationType determination)
{
    return static_cast<std::size_t>(determination);
}

HandlerTable build_table()
{
    HandlerTable table;
    table[slot(models::DeterminationType::FERMETURE_BOUCLES)] = std::make_unique<FermetureBouclesHandler>();
    for (models::DeterminationType type : models::COORDONNEES_DETERMINATIONS) {
        table[slot(type)] = std::make_unique<CoordonneesAjusteesHandler>(type);
    }
    return table;
}

// Built once, by whichever thread comes first, then only read.
const HandlerTable& handlers()
{
    static const HandlerTable table = build_table();
    return table;
}

// Null covers two cases: a value outside the table, and a slot that build_table left empty.
const DeterminationHandler* registered(models::DeterminationType determination)
{
    std::size_t index = slot(determination);
    return index < handlers().size() ? handlers()[index].get() : nullptr;
}

[[noreturn]] void not_implemented(std::string_view determination)
{
    throw models::HtmlParseError("Détermination non implémentée : " + std::string(determination));
}

models::ParsedReport parse_with(const DeterminationHandler& handler, const models::HtmlDocument& document,
                                const std::optional<models::CadastreInfo>& cadastre)
{
    // The handler judges the document before parse sees it, so a report of another kind is refused
    // with the determination and file named.
    if (!handler.can_parse(document)) {
        throw models::HtmlParseError("Le fichier ne correspond pas à la détermination " +
                                     std::string(models::determination_value(handler.determination_type())) + " : " +
                                     platform::path_text(document.content_path));
    }
    return handler.parse(document, cadastre);
}

} // namespace

const DeterminationHandler& get_handler(models::DeterminationType determination)
{
    const DeterminationHandler* handler = registered(determination);
    if (handler == nullptr) {
        not_implemented(models::determination_value(determination));
    }
    return *handler;
}

const DeterminationHandler& get_handler(std::string_view determination)
{
    // Text that names no determination and a determination without a handler end in the same
    // message, which quotes the caller's text.
    auto type = models::coerce_determination(determination);
    const DeterminationHandler* handler = type ? registered(*type) : nullptr;
    if (handler == nullptr) {
        not_implemented(determination);
    }
    return *handler;
}

models::ParsedReport parse_document(const models::HtmlDocument& document, models::DeterminationType determination,
                                    const std::optional<models::CadastreInfo>& cadastre)
{
    return parse_with(get_handler(determination), document, cadastre);
}

models::ParsedReport parse_document(const models::HtmlDocument& document, std::string_view determination,
                                    const std::optional<models::CadastreInfo>& cadastre)
{
    auto type = models::coerce_determination(determination);
    // Checked here so that unknown text is reported as invalid, not as unimplemented, which is
    // what the text form of get_handler would say.
    if (!type) {
        throw models::HtmlParseError("Détermination invalide : '" + std::string(determination) + "'");
    }
    return parse_with(get_handler(*type), document, cadastre);
}

void init_registry()
{
    handlers();
}

} // namespace bornelle::determinations
