#pragma once

#include <string>

#include <boost/archive/archive_exception.hpp>

// Boost's archive error with a message of this program's own, which names the file and says what
// went wrong as the user reads it (Boost's own text would put its code's name in front). Being the
// archive error, it is handled wherever a failed save or load is.
class FileArchiveError : public boost::archive::archive_exception {
 public:
  FileArchiveError(exception_code code, std::string message);
  const char* what() const noexcept override;

 private:
  std::string message_;
};
