#pragma once

// Conversions between our UTF-8 texts and paths and Qt's strings, for the
// targets that use Qt; header only.

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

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

// A path as Qt wants it, whatever the system's narrow code page.
inline QString qt_path(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

} // namespace bornelle::services
