/*
 * Owns one Windows handle and closes it on destruction or replacement; ownership passes by move,
 * which leaves the source empty.
 */
#pragma once

#include <windows.h>

#include <utility>

namespace platform::win32 {

// A handle closed when it goes; null and INVALID_HANDLE_VALUE both mean none.
class Handle {
public:
    Handle() = default;
    // Some Windows calls report failure with null, others with INVALID_HANDLE_VALUE; storing both
    // as null leaves one test for the rest of the class.
    explicit Handle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(Handle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept
    {
        // Without this test a self-move would null the member before reset saw it, and the handle
        // would leak.
        if (this != &other) {
            reset(std::exchange(other.m_handle, nullptr));
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    // Takes ownership of the argument, which must not be the handle already held: that one is
    // closed first.
    void reset(HANDLE handle = nullptr)
    {
        if (m_handle != nullptr) {
            CloseHandle(m_handle);
        }
        m_handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }

private:
    HANDLE m_handle = nullptr;
};

} // namespace platform::win32
