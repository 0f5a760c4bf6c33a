#pragma once

#include "reports/pdf/layout/reuse_pool.h"

#include <optional>
#include <string>
#include <string_view>

struct libdeflate_compressor;

namespace bornelle::services::layout {

// The zlib streams of a file. libdeflate packs a whole buffer three to four
// times faster than zlib at the same ratio, but setting up its compressor
// costs about as much as packing a page, so compressors are kept for the
// next documents, one pool per level.
class Deflater {
public:
    // Level 0 stores. Throws PdfWriteError for a level libdeflate lacks or
    // a compressor it cannot make.
    explicit Deflater(int level);

    int level() const { return m_level; }

    // The packed data, valid until the next call. Throws PdfWriteError.
    const std::string& pack(std::string_view data);

private:
    struct Free {
        void operator()(libdeflate_compressor* compressor) const;
    };
    using Pool = ReusePool<libdeflate_compressor, Free>;

    static Pool::Lease take_compressor(int level);

    int m_level;
    std::optional<Pool::Lease> m_compressor;
    std::string m_out;
};

// A stream object's body: its dictionary and its data, packed unless the
// level is 0.
std::string stream_body(std::string dictionary, std::string_view data, Deflater& deflater);

} // namespace bornelle::services::layout
