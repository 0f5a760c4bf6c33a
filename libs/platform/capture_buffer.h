#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// What is kept of one captured stream: the first `limit` bytes; the rest is
// counted as cut and dropped.
class CaptureBuffer {
public:
    explicit CaptureBuffer(std::size_t limit) : m_limit(limit) {}

    void append(std::string_view bytes)
    {
        const std::size_t room = m_limit - m_text.size();
        if (bytes.size() > room) {
            m_truncated = true;
            bytes = bytes.substr(0, room);
        }
        m_text.append(bytes);
    }

    const std::string& text() const { return m_text; }
    bool truncated() const { return m_truncated; }

private:
    std::size_t m_limit;
    std::string m_text;
    bool m_truncated = false;
};

} // namespace platform
