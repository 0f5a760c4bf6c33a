/*
 * Maps Windows error numbers to portable std::errc values, so that callers can test one condition
 * where the system has several codes. It is a plain lookup without state, and its literal case
 * labels need no Windows header.
 */
#include "platform/system_errors.h"

namespace platform {

std::optional<std::errc> errc_of_win32(int code)
{
    // Several codes share one result, so the mapping cannot be reversed: 2 and 3 both become
    // no_such_file_or_directory. A caller that wants the exact cause must keep the number.
    switch (code) {
    case 2:  // ERROR_FILE_NOT_FOUND
    case 3:  // ERROR_PATH_NOT_FOUND
    case 15: // ERROR_INVALID_DRIVE
    case 53: // ERROR_BAD_NETPATH
        return std::errc::no_such_file_or_directory;
    case 5:    // ERROR_ACCESS_DENIED
    case 1314: // ERROR_PRIVILEGE_NOT_HELD
        return std::errc::permission_denied;
    // Kept distinct from permission_denied: the file is in use, which may pass.
    case 32: // ERROR_SHARING_VIOLATION
    case 33: // ERROR_LOCK_VIOLATION
        return std::errc::device_or_resource_busy;
    case 80:  // ERROR_FILE_EXISTS
    case 183: // ERROR_ALREADY_EXISTS
        return std::errc::file_exists;
    case 39:  // ERROR_HANDLE_DISK_FULL
    case 112: // ERROR_DISK_FULL
        return std::errc::no_space_on_device;
    case 19: // ERROR_WRITE_PROTECT
        return std::errc::read_only_file_system;
    case 206: // ERROR_FILENAME_EXCED_RANGE
        return std::errc::filename_too_long;
    case 123: // ERROR_INVALID_NAME
    case 161: // ERROR_BAD_PATHNAME
    case 87:  // ERROR_INVALID_PARAMETER
        return std::errc::invalid_argument;
    case 267: // ERROR_DIRECTORY
        return std::errc::not_a_directory;
    case 145: // ERROR_DIR_NOT_EMPTY
        return std::errc::directory_not_empty;
    case 17: // ERROR_NOT_SAME_DEVICE
        return std::errc::cross_device_link;
    case 4: // ERROR_TOO_MANY_OPEN_FILES
        return std::errc::too_many_files_open;
    case 8:  // ERROR_NOT_ENOUGH_MEMORY
    case 14: // ERROR_OUTOFMEMORY
        return std::errc::not_enough_memory;
    case 23:   // ERROR_CRC
    case 1117: // ERROR_IO_DEVICE
        return std::errc::io_error;
    case 50: // ERROR_NOT_SUPPORTED
        return std::errc::operation_not_supported;
    case 1460: // ERROR_TIMEOUT
    case 258:  // WAIT_TIMEOUT
        return std::errc::timed_out;
    default:
        // Absent means unmapped, not success; code 0 also ends here.
        return std::nullopt;
    }
}

} // namespace platform
