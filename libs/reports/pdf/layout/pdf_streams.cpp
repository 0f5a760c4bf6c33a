/*
 * Packs the data of PDF streams with libdeflate and wraps it in a stream object's body. Building a
 * Deflater borrows a compressor from the pool for its level; packing reuses one output buffer,
 * whose contents are copied into the body at once. Level 0 or below borrows nothing and the data
 * goes in as it is.
 */
#include "reports/pdf/layout/pdf_streams.h"

#include "reports/pdf/layout/pdf_write_error.h"

#include <libdeflate.h>

#include <array>
#include <cstddef>

namespace bornelle::services::layout {

Deflater::Deflater(int level) : m_level(level)
{
    if (m_level > 0) {
        m_compressor.emplace(take_compressor(level));
    }
}

const std::string& Deflater::pack(std::string_view data)
{
    // The level must be above 0 here, otherwise m_compressor is empty; stream_body() checks it
    // first.
    libdeflate_compressor* compressor = m_compressor->get();
    m_out.resize(libdeflate_zlib_compress_bound(compressor, data.size()));
    const std::size_t packed =
        libdeflate_zlib_compress(compressor, data.data(), data.size(), m_out.data(), m_out.size());
    if (packed == 0) {
        throw PdfWriteError("Compression du PDF impossible");
    }
    m_out.resize(packed);
    return m_out;
}

void Deflater::Free::operator()(libdeflate_compressor* compressor) const
{
    libdeflate_free_compressor(compressor);
}

Deflater::Pool::Lease Deflater::take_compressor(int level)
{
    constexpr int MOST = 12; // libdeflate's highest level
    if (level > MOST) {
        throw PdfWriteError("Compression du PDF impossible");
    }
    // Static, because each lease points to its pool and gives the compressor back there when its
    // Deflater goes.
    static std::array<Pool, MOST + 1> pools;
    return pools[static_cast<std::size_t>(level)].take([level] {
        Pool::Pointer compressor(libdeflate_alloc_compressor(level));
        if (!compressor) {
            throw PdfWriteError("Compression du PDF impossible");
        }
        return compressor;
    });
}

std::string stream_body(std::string dictionary, std::string_view data, Deflater& deflater)
{
    std::string body = "<< " + std::move(dictionary);
    if (deflater.level() > 0) {
        const std::string& packed = deflater.pack(data);
        // Length counts the packed bytes, not the line break before endstream.
        body += " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n";
        body += packed;
    } else {
        body += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
        body += data;
    }
    body += "\nendstream";
    return body;
}

} // namespace bornelle::services::layout
