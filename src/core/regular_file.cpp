#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ios>
#include <stdexcept>

#include <ext/stdio_filebuf.h>

int openRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw std::runtime_error("not a regular file: " + path);
  }
  return fd;
}

std::unique_ptr<std::streambuf> openRegularFileBuffer(const std::string& path) {
  return std::make_unique<__gnu_cxx::stdio_filebuf<char>>(openRegularFile(path), std::ios::in | std::ios::binary);
}
