#pragma once

#include <exception>
#include <string>

namespace platform {

// The readable name of an exception's type, as written in the log
// ("std::runtime_error", "bornelle::models::ImportError"); the compiler's raw
// name where it cannot be made readable. A type wrapped by
// std::throw_with_nested is named as the type that was thrown.
std::string exception_type_name(const std::exception& failure);

} // namespace platform
