/*
 * Turns the runtime type of an exception into text: takes the compiler's name, demangles it where
 * the ABI allows, then strips the nesting wrapper.
 */
#include "platform/type_name.h"

#include <cstdlib>
#include <memory>
#include <string_view>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace platform {

std::string exception_type_name(const std::exception& failure)
{
    // std::exception is polymorphic, so typeid gives the type of the object, not of the reference.
    const char* raw = typeid(failure).name();
#if defined(__GNUG__)
    // GCC and Clang give mangled names; other compilers give readable ones.
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                          &std::free);
    if (status == 0 && demangled) {
        std::string name(demangled.get());
        // libstdc++'s wrapper of std::throw_with_nested.
        constexpr std::string_view NESTED = "std::_Nested_exception<";
        if (name.starts_with(NESTED) && name.ends_with('>')) {
            // "std::_Nested_exception<std::runtime_error>" becomes "std::runtime_error"; the extra
            // 1 is the closing ">".
            name = name.substr(NESTED.size(), name.size() - NESTED.size() - 1);
        }
        return name;
    }
#endif
    return raw;
}

} // namespace platform
