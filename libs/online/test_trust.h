#pragma once

#include <filesystem>

namespace bornelle::online {

// Test builds only (BORNELLE_TEST_HOOKS): the certificate authority named by
// BORNELLE_TEST_CA_FILE, which the online client and the installer download
// then trust instead of the system's, so that a script can serve both over
// HTTPS from a loopback server whose authority it made at run time. Empty
// (the system's authorities) when unset, and always in release builds.
std::filesystem::path test_trusted_ca();

} // namespace bornelle::online
