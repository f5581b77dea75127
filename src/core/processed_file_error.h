#pragma once

#include <string>

#include <boost/archive/archive_exception.hpp>

// A processed-data file that was refused, with a message the user can act on. It is Boost's archive
// error, so every caller that handles a failed load handles it; its code says what kind of fault it
// is (invalid_signature for a file of another kind, other_exception for a damaged record).
class ProcessedFileError : public boost::archive::archive_exception {
 public:
  ProcessedFileError(exception_code code, std::string message);
  const char* what() const noexcept override;

 private:
  std::string message_;
};
