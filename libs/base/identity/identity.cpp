/*
 * Defines the version text from BORNELLE_APP_VERSION, which the build must supply.
 */
#include "base/identity/identity.h"

namespace bornelle {

const char* const APP_VERSION = BORNELLE_APP_VERSION;

} // namespace bornelle
