#include "app/services/core/failure_text.h"

#include "app/models/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

using bornelle::services::failure_text;
namespace fs = std::filesystem;

namespace {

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
    EXPECT_EQ(failure_text(fs::filesystem_error("rename", "/o/a.tmp", "/o/a.pdf", code(std::errc::permission_denied))),
              "Erreur du système de fichiers (accès refusé) : /o/a.tmp -> /o/a.pdf");
    EXPECT_EQ(failure_text(fs::filesystem_error("write", code(std::errc::no_space_on_device))),
              "Erreur du système de fichiers (plus d'espace disque)");
}

TEST(FailureText, OtherSystemErrorsKeepTheSystemReasonWhenUnknown)
{
    EXPECT_EQ(failure_text(std::system_error(code(std::errc::read_only_file_system))),
              "Erreur système (support en lecture seule)");
    const std::error_code unusual = code(std::errc::protocol_error);
    EXPECT_EQ(failure_text(std::system_error(unusual)), "Erreur système (" + unusual.message() + ")");
}

} // namespace
