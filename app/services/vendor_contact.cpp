/*
 * Reads the support contact from the settings and strips blanks around each field. Only the name
 * has a fallback; email and phone may come back empty.
 */
#include "app/services/vendor_contact.h"

#include "app/services/settings.h"

namespace bornelle::services {

namespace {

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\n\r\f\v";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    auto last = text.find_last_not_of(blanks);
    // For "  ab ", first is 2 and last is 3, so the length is 2.
    return text.substr(first, last - first + 1);
}

}  // namespace

VendorContact get_vendor_contact()
{
    auto settings = load_settings();
    Settings contact = setting_object(*settings, "vendor_contact");
    VendorContact result;
    result.name = trimmed(setting_text(contact, "name", "", "vendor_contact"));
    // Testing after trimming makes a name of blanks alone count as missing.
    if (result.name.empty()) {
        result.name = "Support Bornelle";
    }
    result.email = trimmed(setting_text(contact, "email", "", "vendor_contact"));
    result.phone = trimmed(setting_text(contact, "phone", "", "vendor_contact"));
    return result;
}

}  // namespace bornelle::services
