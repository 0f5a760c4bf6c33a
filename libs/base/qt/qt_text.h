#pragma once

// Conversions between our UTF-8 texts and paths and Qt's strings, for the
// targets that use Qt; header only.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bornelle::services {

inline QString qt_text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string utf8_text(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The code points of `text` after those already in `out`, as
// QString::toUcs4 gives them (a lone surrogate becomes U+FFFD), without a
// list of its own.
inline void append_code_points(QStringView text, std::vector<char32_t>& out)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate()) {
            out.push_back(c.unicode());
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            out.push_back(QChar::ReplacementCharacter);
        }
    }
}

// A path as Qt wants it, whatever the system's narrow code page.
inline QString qt_path(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

} // namespace bornelle::services
