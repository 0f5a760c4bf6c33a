#include "online/test_trust.h"

#ifdef BORNELLE_TEST_HOOKS
#include "platform/environment.h"
#include "platform/path_text.h"
#endif

namespace bornelle::online {

std::filesystem::path test_trusted_ca()
{
#ifdef BORNELLE_TEST_HOOKS
    if (auto file = platform::get_env("BORNELLE_TEST_CA_FILE"); file && !file->empty()) {
        return platform::path_from_text(*file);
    }
#endif
    return {};
}

} // namespace bornelle::online
