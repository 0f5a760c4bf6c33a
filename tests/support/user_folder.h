#pragma once

#include "platform/path_text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <filesystem>

namespace bornelle::testing {

// A temporary folder that LOCALAPPDATA names for the life of the object, so
// the per-user files a test writes land there and go with it.
class UserFolder {
public:
    const std::filesystem::path& path() const { return m_dir.path(); }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return m_dir / rel; }

private:
    TempDir m_dir;
    ScopedEnv m_env{"LOCALAPPDATA", platform::path_text(m_dir.path())};
};

} // namespace bornelle::testing
