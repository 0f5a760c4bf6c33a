/*
 * Reads the vendor contact out of the shared settings, trimming each text; a missing object or key
 * ends as an empty field, except for the name.
 */
#include "app/services/core/vendor_contact.h"

#include "app/services/core/settings.h"
#include "app/services/core/white_space.h"

namespace bornelle::services {

namespace {

std::string trimmed_text(const std::string& text)
{
    return std::string(trim_white_space(text));
}

} // namespace

VendorContact get_vendor_contact()
{
    auto settings = load_settings();
    Settings contact = setting_object(*settings, "vendor_contact");
    VendorContact result;
    result.name = trimmed_text(setting_text(contact, "name", "", "vendor_contact"));
    // Tested after trimming, so a name of blanks also gets the default.
    if (result.name.empty()) {
        result.name = "Support Bornelle";
    }
    result.email = trimmed_text(setting_text(contact, "email", "", "vendor_contact"));
    result.phone = trimmed_text(setting_text(contact, "phone", "", "vendor_contact"));
    return result;
}

} // namespace bornelle::services
