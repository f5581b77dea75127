/*
 * Opens a path read-only and hands it on only after fstat on the open descriptor shows a regular
 * file, then wraps that descriptor in a libstdc++ stdio_filebuf; readUpTo loops over read until
 * the count is reached or the file ends.
 */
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
  // The descriptor is closed here because the caller never receives it.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw std::runtime_error("not a regular file: " + path);
  }
  return fd;
}

ssize_t readUpTo(int fd, void* into, std::size_t count) {
  auto* bytes = static_cast<char*>(into);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd, bytes + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    // Any error other than EINTR drops the bytes already read and returns -1.
    if (got < 0) return -1;
    // End of file: the count so far is returned, which may be below count.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

std::unique_ptr<std::streambuf> openRegularFileBuffer(const std::string& path) {
  return std::make_unique<__gnu_cxx::stdio_filebuf<char>>(openRegularFile(path), std::ios::in | std::ios::binary);
}
