#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bornelle::testing {

// Sets (or, with nothing, unsets) an environment variable for the life of
// the object and puts the old value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Makes `folder` the user's home folder for the life of the object, under
// the variable of either system (HOME on POSIX, USERPROFILE on Windows).
class ScopedHome {
public:
    explicit ScopedHome(const std::filesystem::path& folder);

private:
    ScopedEnv m_home;
    ScopedEnv m_profile;
};

} // namespace bornelle::testing
