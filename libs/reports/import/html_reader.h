#pragma once

#include "base/models/records.h"

#include <filesystem>

namespace bornelle::services {

// Reads a CHC report page: a plain page holding the report, or a frameset
// page whose frame "main" is followed to its content page (next to it or in
// its companion folder "{stem}_files"). Throws models::HtmlReadError with the
// message the user sees when the file cannot be a CHC report; failures of the
// system while reading (permission denied, a locked file) are not wrapped.
// Holds no state: safe on several threads at once.
models::HtmlDocument read_html(const std::filesystem::path& path);

} // namespace bornelle::services
