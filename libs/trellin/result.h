#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace trellin {

// Why a step did not succeed, with the message the log and the outcome
// carry. Most failures are the step's own finding (a refused job, a wrong
// hash, an installer that failed), which the flow answers with its own exit
// code. An unexpected one (a file the system would not read or write) ends
// the run as an unexpected failure, the job left as it was.
struct Failure {
    std::string message;
    bool unexpected = false;
};

inline Failure unexpected_failure(const std::exception& error)
{
    return Failure{error.what(), true};
}

// What every step of the run gives: its value, or the failure that stopped
// it.
template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : m_held(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_held(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return m_held.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_held); }
    const T& value() const& { return std::get<0>(m_held); }
    T value() && { return std::get<0>(std::move(m_held)); }
    const Failure& failure() const { return std::get<1>(m_held); }

private:
    std::variant<T, Failure> m_held;
};

// A step that gives nothing but its success: `return {};`.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)) {}

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }

    const Failure& failure() const { return m_failure.value(); }

private:
    std::optional<Failure> m_failure;
};

// Runs a step's body; a file-system error it throws becomes the step's
// unexpected failure, so that no exception crosses the flow.
template <class Body> auto catching_file_errors(Body&& body) -> decltype(body())
{
    try {
        return body();
    } catch (const std::filesystem::filesystem_error& error) {
        return unexpected_failure(error);
    }
}

} // namespace trellin
