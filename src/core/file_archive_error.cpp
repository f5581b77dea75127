/*
 * Passes the code to Boost's archive error and returns its own message from what.
 */
#include "core/file_archive_error.h"

#include <utility>

FileArchiveError::FileArchiveError(exception_code code, std::string message)
    : boost::archive::archive_exception(code), message_(std::move(message)) {}

const char* FileArchiveError::what() const noexcept { return message_.c_str(); }
