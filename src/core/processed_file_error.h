#pragma once

#include "core/file_archive_error.h"

// A processed-data file that was refused, with a message the user can act on. Its code says what
// kind of fault it is (invalid_signature for a file of another kind, other_exception for a damaged
// record).
class ProcessedFileError : public FileArchiveError {
 public:
  using FileArchiveError::FileArchiveError;
};
