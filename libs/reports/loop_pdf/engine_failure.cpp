/*
 * Builds the one sentence shown when both PDF engines have failed. both_engines_failed_text first
 * asks system_code whether the layout failure carries a system error; if so, folder_cause words it
 * and the HTML failure is not mentioned. Otherwise the sentence names the engines and quotes the
 * layout engine's failure text. Either way the target path and a pointer to the log close it.
 */
#include "reports/loop_pdf/engine_failure.h"

#include "base/core/failure_text.h"
#include "platform/path_text.h"
#include "platform/system_errors.h"
#include "reports/pdf/layout/pdf_write_error.h"
#include "reports/pdf/pdf_engine_names.h"

#include <system_error>

namespace bornelle::services {

namespace {

// The system's reason when the file or its folder was at fault.
std::error_code system_code(const std::exception& failure)
{
    // The dynamic type is what counts, so the caller must pass the caught exception by reference
    // and not a sliced copy.
    if (const auto* write_error = dynamic_cast<const layout::PdfWriteError*>(&failure)) {
        return write_error->code();
    }
    if (const auto* system_error = dynamic_cast<const std::system_error*>(&failure)) {
        return system_error->code();
    }
    return {};
}

std::string capitalised(std::string text)
{
    // Only an ASCII first letter is raised; an accented one is several bytes in UTF-8 and stays as
    // it is.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    return text;
}

std::string folder_cause(const std::error_code& code)
{
    // Comparing portable conditions lets one test cover the differing codes of each platform.
    const std::error_condition condition = platform::error_condition_of(code);
    if (condition == std::errc::read_only_file_system) {
        return "Dossier de sortie en lecture seule";
    }
    if (condition == std::errc::no_such_file_or_directory || condition == std::errc::not_a_directory) {
        return "Dossier de sortie introuvable";
    }
    if (condition == std::errc::no_space_on_device) {
        return "Disque plein";
    }
    if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted) {
        return "Écriture refusée dans le dossier de sortie";
    }
    return capitalised(system_reason_text(code));
}

} // namespace

std::string both_engines_failed_text(const std::exception& html_failure, const std::exception& layout_failure,
                                     const std::filesystem::path& output)
{
    std::string cause;
    // An empty code converts to false, so a failure without a system reason moves on to the engine
    // messages. A full disk gives "Disque plein : le PDF ...".
    if (const std::error_code code = system_code(layout_failure)) {
        cause = folder_cause(code);
    } else if (dynamic_cast<const HtmlEngineMissingError*>(&html_failure) != nullptr) {
        cause = "Moteur " + std::string(HTML_ENGINE_NAME) + " non installé et moteur " +
                std::string(LAYOUT_ENGINE_NAME) + " en échec (" + failure_text(layout_failure) + ")";
    } else {
        cause = "Échec des moteurs " + std::string(HTML_ENGINE_NAME) + " et " + std::string(LAYOUT_ENGINE_NAME) + " (" +
                failure_text(layout_failure) + ")";
    }
    return cause + " : le PDF " + platform::path_text(output) + " n'a pas pu être écrit (détails dans le journal).";
}

} // namespace bornelle::services
