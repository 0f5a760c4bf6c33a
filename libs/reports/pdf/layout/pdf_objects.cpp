/*
 * Collects the bodies of a PDF's objects and joins them into the finished file. A number is
 * reserved first and its body set later, directly or as a packed stream; once all bodies are in,
 * the file is assembled, noting each object's byte offset for the cross-reference table.
 */
#include "reports/pdf/layout/pdf_objects.h"

#include "reports/pdf/layout/pdf_streams.h"

#include <algorithm>
#include <utility>

namespace bornelle::services::layout {

std::size_t ObjectTable::reserve()
{
    m_bodies.emplace_back();
    // The new size is the number, so the first object is 1; number 0 is the free entry that heads
    // the table.
    return m_bodies.size();
}

void ObjectTable::set(std::size_t number, std::string body)
{
    m_bodies[number - 1] = std::move(body);
}

void ObjectTable::set_stream(std::size_t number, std::string dictionary, std::string_view data, Deflater& deflater)
{
    set(number, stream_body(std::move(dictionary), data, deflater));
}

std::string ObjectTable::file(std::size_t root, std::size_t info) const
{
    std::size_t total = 64;
    for (const std::string& body : m_bodies) {
        total += body.size() + 40;
    }
    std::string out;
    out.reserve(total);
    // A comment of bytes above 127 tells transfer tools the file is binary.
    out += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    offsets.reserve(m_bodies.size());
    for (std::size_t i = 0; i < m_bodies.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n";
        out += m_bodies[i];
        out += "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(m_bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string digits = std::to_string(offset);
        // Table entries are 20 bytes each, so the offset is padded to ten digits: the first
        // object, after the 15-byte header, gives "0000000015 00000 n ".
        out += std::string(10 - std::min<std::size_t>(10, digits.size()), '0') + digits + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(m_bodies.size() + 1) + " /Root " + std::to_string(root) +
           " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string reference(std::size_t number)
{
    return std::to_string(number) + " 0 R";
}

} // namespace bornelle::services::layout
