#pragma once

#include <string>

namespace bornelle::services {

// The support contact shown in the About box.
struct VendorContact {
    std::string name;
    std::string email;
    std::string phone;
};

// Built from the current settings at each call; texts trimmed, the name
// "Support Bornelle" when absent or blank.
VendorContact get_vendor_contact();

} // namespace bornelle::services
