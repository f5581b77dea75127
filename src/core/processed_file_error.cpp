/*
 * Builds the refusal: the base keeps the archive exception's code for the kind of fault, and
 * what() returns the stored message.
 */
#include "core/processed_file_error.h"

#include <utility>

ProcessedFileError::ProcessedFileError(exception_code code, std::string message)
    : boost::archive::archive_exception(code), message_(std::move(message)) {}

const char* ProcessedFileError::what() const noexcept { return message_.c_str(); }
