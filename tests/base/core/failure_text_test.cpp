/*
 * Checks the text that failure_text gives for an exception. HtmlReadError and a plain
 * runtime_error keep their own message, while filesystem_error, system_error and bad_alloc get a
 * French sentence. For the two kinds that carry an error code, the expected text is a prefix, the
 * reason in parentheses and, for file errors, the paths. The codes come from std::errc through
 * code() or are built in platform::win32_category(), because the same number means different
 * things in the two.
 */
#include "base/core/failure_text.h"

#include "base/models/errors.h"
#include "platform/system_errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <string>
#include <system_error>

using bornelle::services::failure_text;
namespace fs = std::filesystem;

namespace {

// The result is in the generic category, where the value is an errno number, so it stands apart
// from the Win32 codes tested further down.
std::error_code code(std::errc value)
{
    return std::make_error_code(value);
}

TEST(FailureText, OwnErrorsKeepTheirMessage)
{
    EXPECT_EQ(failure_text(bornelle::models::HtmlReadError("Fichier HTML vide : /a.html")),
              "Fichier HTML vide : /a.html");
    // std::system_error derives from std::runtime_error, so this pins that the base type alone
    // keeps its text.
    EXPECT_EQ(failure_text(std::runtime_error("autre")), "autre");
}

TEST(FailureText, FileSystemErrorsAreDescribedInFrench)
{
    // With one path the sentence ends in " : " and that path; the "cannot read" given to the
    // constructor does not appear.
    EXPECT_EQ(failure_text(
                  fs::filesystem_error("cannot read", "/r/rapport.html", code(std::errc::no_such_file_or_directory))),
              "Erreur du système de fichiers (fichier ou dossier introuvable) : /r/rapport.html");
    // Two paths are joined by " -> ", in the order the constructor received them.
    EXPECT_EQ(failure_text(fs::filesystem_error("rename", "/o/a.tmp", "/o/a.pdf", code(std::errc::permission_denied))),
              "Erreur du système de fichiers (accès refusé) : /o/a.tmp -> /o/a.pdf");
    // Without a path the sentence stops at the closing parenthesis, with no trailing " : ".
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
    // Number and text of this code vary by platform, so the expected sentence is built from the
    // code itself.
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
        EXPECT_EQ(failure_text(std::system_error(code(c.reason))), c.expected) << c.rule;
    }
}

// Windows reports Win32 codes, not errno values: 32 (a PDF still open in a
// viewer) is no broken pipe, and 5 is a refused access. On Windows these are
// the system category's own codes.
TEST(FailureText, Win32CodesAreReadAsWindowsMeansThem)
{
    struct Case {
        const char* rule;
        int win32;
        std::string reason;
    };
    // Several codes may share one reason: 32 and 33 both mean a file in use, 2 and 3 both a
    // missing file or folder.
    const Case cases[] = {
        {"access denied", 5, "accès refusé"},
        {"sharing violation: open in another program", 32, "fichier utilisé par un autre programme"},
        {"lock violation", 33, "fichier utilisé par un autre programme"},
        {"file not found", 2, "fichier ou dossier introuvable"},
        {"path not found", 3, "fichier ou dossier introuvable"},
        {"disk full", 112, "plus d'espace disque"},
        {"already exists", 183, "le fichier existe déjà"},
        {"invalid name", 123, "chemin invalide"},
        {"name too long", 206, "nom de fichier trop long"},
        {"write protected", 19, "support en lecture seule"},
    };
    for (const Case& c : cases) {
        const std::error_code win32(c.win32, platform::win32_category());
        EXPECT_EQ(failure_text(std::system_error(win32)), "Erreur système (" + c.reason + ")") << c.rule;
        // The same code inside a filesystem_error must give the same reason, with the other prefix
        // and the path added.
        EXPECT_EQ(failure_text(fs::filesystem_error("write", "C:/PDF/R1.pdf", win32)),
                  "Erreur du système de fichiers (" + c.reason + ") : C:/PDF/R1.pdf")
            << c.rule;
    }
}

TEST(FailureText, UnknownWin32CodeIsGivenByNumber)
{
    // 1234 has none of the French reasons above, so the sentence carries the number and the
    // category's own message, whose wording depends on the system.
    const std::error_code win32(1234, platform::win32_category());
    EXPECT_EQ(failure_text(std::system_error(win32)),
              "Erreur système (erreur inattendue n° 1234 ; détail du système : " + win32.message() + ")");
}

TEST(FailureText, PipeGivenAsReportIsDescribedInFrench)
{
    EXPECT_EQ(failure_text(
                  fs::filesystem_error("cannot read file", "/r/tube.html", code(std::errc::operation_not_supported))),
              "Erreur du système de fichiers (opération impossible sur ce type de fichier) : /r/tube.html");
}

TEST(FailureText, OutOfMemoryIsFrench)
{
    // what() of bad_alloc is left to the standard library, hence a fixed sentence without detail.
    EXPECT_EQ(failure_text(std::bad_alloc()), "Mémoire insuffisante");
}

} // namespace
