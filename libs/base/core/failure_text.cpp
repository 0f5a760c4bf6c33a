/*
 * Turns error codes and caught exceptions into French text for the user. Both public functions
 * draw on one table of reasons, which works on portable error conditions, so the same sentence
 * serves different systems. An exception is matched by its dynamic type, from the most specific to
 * the most general, and an unrecognised one gives its own message unchanged.
 */
#include "base/core/failure_text.h"

#include "platform/path_text.h"
#include "platform/system_errors.h"

#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace bornelle::services {

namespace {

// The reasons a user meets when reading reports and writing PDFs in French;
// any other gets a French sentence too, the system's own wording (often
// English) only as its detail.
std::string reason_of(const std::error_code& code)
{
    // Compared as a condition: on Windows the system category holds Win32
    // codes, which mean something else as errno values.
    const std::error_condition condition = platform::error_condition_of(code);
    // Only in the generic category are the values errno numbers that std::errc can name. The same
    // number in another category may mean something else, so it skips the table.
    if (condition.category() == std::generic_category()) {
        switch (static_cast<std::errc>(condition.value())) {
        case std::errc::no_such_file_or_directory:
            return "fichier ou dossier introuvable";
        case std::errc::permission_denied:
        case std::errc::operation_not_permitted:
            return "accès refusé";
        case std::errc::is_a_directory:
            return "le chemin désigne un dossier";
        case std::errc::not_a_directory:
            return "un élément du chemin n'est pas un dossier";
        case std::errc::file_exists:
            return "le fichier existe déjà";
        case std::errc::no_space_on_device:
            return "plus d'espace disque";
        case std::errc::read_only_file_system:
            return "support en lecture seule";
        case std::errc::filename_too_long:
            return "nom de fichier trop long";
        case std::errc::device_or_resource_busy:
        case std::errc::text_file_busy:
            return "fichier utilisé par un autre programme";
        case std::errc::invalid_argument:
            return "chemin invalide";
        case std::errc::operation_not_supported:
            return "opération impossible sur ce type de fichier";
        case std::errc::io_error:
            return "erreur de lecture ou d'écriture sur le support";
        case std::errc::too_many_files_open:
        case std::errc::too_many_files_open_in_system:
            return "trop de fichiers ouverts";
        case std::errc::not_enough_memory:
            return "mémoire insuffisante";
        case std::errc::file_too_large:
            return "fichier trop volumineux";
        case std::errc::directory_not_empty:
            return "le dossier n'est pas vide";
        case std::errc::cross_device_link:
            return "déplacement impossible d'un support à un autre";
        case std::errc::too_many_symbolic_link_levels:
            return "trop de liens symboliques imbriqués";
        case std::errc::resource_unavailable_try_again:
            return "ressource momentanément indisponible";
        case std::errc::timed_out:
            return "délai dépassé";
        default:
            break;
        }
    }
    // Shows the number and message of the code as received, not of the condition derived from it,
    // so that the user can quote what the system really reported.
    return "erreur inattendue n° " + std::to_string(code.value()) + " ; détail du système : " + code.message();
}

} // namespace

// For callers that hold only a code: returns the bare reason, without the prefix or paths that
// failure_text() adds.
std::string system_reason_text(const std::error_code& code)
{
    return reason_of(code);
}

// The order of the tests matters: filesystem_error derives from system_error, so testing the
// general type first would lose the paths.
std::string failure_text(const std::exception& failure)
{
    if (const auto* fs_error = dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) {
        // A copy from a to b refused for lack of rights reads "Erreur du système de fichiers
        // (accès refusé) : a -> b". An empty path is left out, along with its separator.
        std::string text = "Erreur du système de fichiers (" + reason_of(fs_error->code()) + ")";
        if (!fs_error->path1().empty()) {
            text += " : " + platform::path_text(fs_error->path1());
        }
        if (!fs_error->path2().empty()) {
            text += " -> " + platform::path_text(fs_error->path2());
        }
        return text;
    }
    if (const auto* system_error = dynamic_cast<const std::system_error*>(&failure)) {
        return "Erreur système (" + reason_of(system_error->code()) + ")";
    }
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
        return "Mémoire insuffisante";
    }
    // Any other exception must already carry wording fit for the user, as nothing is added or
    // translated here.
    return failure.what();
}

} // namespace bornelle::services
