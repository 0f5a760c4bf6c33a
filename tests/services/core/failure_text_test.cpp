/*
 * Pins the exact text that failure_text makes from an exception. The project's own errors and
 * plain runtime errors keep their message, while filesystem errors, other system errors and memory
 * exhaustion become French sentences. Whole strings are compared, so a change of wording, spacing
 * or punctuation breaks a test here.
 */
#include "app/services/core/failure_text.h"

#include "app/models/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <system_error>

using bornelle::services::failure_text;
namespace fs = std::filesystem;

namespace {

// make_error_code puts the value in the generic category, so the reasons are given as portable
// errc names rather than a system's native codes.
std::error_code code(std::errc value)
{
    return std::make_error_code(value);
}

TEST(FailureText, OwnErrorsKeepTheirMessage)
{
    EXPECT_EQ(failure_text(bornelle::models::HtmlReadError("Fichier HTML vide : /a.html")),
              "Fichier HTML vide : /a.html");
    EXPECT_EQ(failure_text(std::runtime_error("autre")), "autre");
}

TEST(FailureText, FileSystemErrorsAreDescribedInFrench)
{
    EXPECT_EQ(failure_text(
                  fs::filesystem_error("cannot read", "/r/rapport.html", code(std::errc::no_such_file_or_directory))),
              "Erreur du système de fichiers (fichier ou dossier introuvable) : /r/rapport.html");
    // With two paths the sentence shows both, source first, joined by " -> ".
    EXPECT_EQ(failure_text(fs::filesystem_error("rename", "/o/a.tmp", "/o/a.pdf", code(std::errc::permission_denied))),
              "Erreur du système de fichiers (accès refusé) : /o/a.tmp -> /o/a.pdf");
    // Without a path the " : " part disappears too, leaving no dangling separator.
    EXPECT_EQ(failure_text(fs::filesystem_error("write", code(std::errc::no_space_on_device))),
              "Erreur du système de fichiers (plus d'espace disque)");
}

TEST(FailureText, EverySystemErrorGetsAFrenchSentence)
{
    struct Case {
        const char* rule;
        std::errc reason;
        std::string expected;
    };
    // The number and message of this code differ between systems, so the expected text is built
    // from the code itself instead of being spelled out.
    const std::error_code unusual = code(std::errc::protocol_error);
    const Case cases[] = {
        {"a known reason in French", std::errc::read_only_file_system, "Erreur système (support en lecture seule)"},
        // What reading a pipe given as a report ends in.
        {"a special file in French", std::errc::operation_not_supported,
         "Erreur système (opération impossible sur ce type de fichier)"},
        {"an unusual reason by number, the system's text as detail", std::errc::protocol_error,
         "Erreur système (erreur inattendue n° " + std::to_string(unusual.value()) +
             " ; détail du système : " + unusual.message() + ")"},
    };
    for (const Case& c : cases) {
        // EXPECT lets the remaining cases run after a mismatch, and c.rule tells which one failed.
        EXPECT_EQ(failure_text(std::system_error(code(c.reason))), c.expected) << c.rule;
    }
}

TEST(FailureText, PipeGivenAsReportIsDescribedInFrench)
{
    // filesystem_error derives from system_error, so the same reason as in the table above must
    // still get the filesystem prefix and the path.
    EXPECT_EQ(failure_text(
                  fs::filesystem_error("cannot read file", "/r/tube.html", code(std::errc::operation_not_supported))),
              "Erreur du système de fichiers (opération impossible sur ce type de fichier) : /r/tube.html");
}

TEST(FailureText, OutOfMemoryIsFrench)
{
    // The what() of bad_alloc is left to the standard library, so a fixed sentence is expected.
    EXPECT_EQ(failure_text(std::bad_alloc()), "Mémoire insuffisante");
}

} // namespace
