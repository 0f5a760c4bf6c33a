#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bornelle::services::layout {

class Deflater;

// The objects of a file, numbered from 1, written with their cross-reference
// table.
class ObjectTable {
public:
    // A number for an object whose body is set later, so that objects can
    // refer to one another in any order.
    std::size_t reserve();
    void set(std::size_t number, std::string body);
    void set_stream(std::size_t number, std::string dictionary, std::string_view data, Deflater& deflater);

    // The whole file: header, objects, cross-reference table and trailer.
    std::string file(std::size_t root, std::size_t info) const;

private:
    std::vector<std::string> m_bodies;
};

// "N 0 R": how one object names another.
std::string reference(std::size_t number);

} // namespace bornelle::services::layout
