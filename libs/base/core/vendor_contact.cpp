/*
 * Gathers the vendor contact settings into one struct, trimming each text.
 */
#include "base/core/vendor_contact.h"

#include "base/core/settings.h"
#include "base/core/white_space.h"

namespace bornelle::services {

namespace {

// Makes a copy because the trimmed view points into the argument, here a temporary.
std::string trimmed_text(const std::string& text)
{
    return std::string(trim_white_space(text));
}

} // namespace

VendorContact get_vendor_contact()
{
    VendorContact result;
    result.name = trimmed_text(vendor_contact_name());
    // Tested after trimming, so blanks count as absent.
    if (result.name.empty()) {
        result.name = DEFAULT_VENDOR_CONTACT_NAME;
    }
    result.email = trimmed_text(vendor_contact_email());
    result.phone = trimmed_text(vendor_contact_phone());
    return result;
}

} // namespace bornelle::services
