#include "core/durable_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ios>
#include <ostream>
#include <streambuf>

#include <ext/stdio_filebuf.h>

#include "core/file_archive_error.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;      // as the kernel follows links
constexpr int kMaxOpenAttempts = 100;  // against another process that keeps renaming the temporary

[[noreturn]] void fail(const std::string& file, const std::string& reason) {
  throw FileArchiveError(boost::archive::archive_exception::output_stream_error, file + ": " + reason);
}

[[noreturn]] void fail(const std::string& file, int error) { fail(file, std::strerror(error)); }

// The file that a save of `path` replaces: `path` itself, or the end of its chain of symbolic
// links, which need not exist yet.
fs::path linkTarget(const std::string& path) {
  fs::path target = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    std::error_code error;
    const fs::path next = fs::read_symlink(target, error);
    if (error) fail(path, error.value());
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  fail(path, ELOOP);
}

// A save replaces only a regular file that this process can read, or creates one where there is
// none: a device, a FIFO, a socket or a folder would be lost for good, and so would a file that
// no copy could have been kept of.
void requireReplaceable(const fs::path& target, const std::string& path) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    fail(path, errno);
  }
  if (!S_ISREG(info.st_mode)) fail(path, "not a regular file, so it is left as it is");
  if (::faccessat(AT_FDCWD, target.c_str(), R_OK, AT_EACCESS) != 0) {
    fail(path, std::string("it cannot be read (") + std::strerror(errno) + "), so it is left as it is");
  }
}

// The descriptor still names `file`: no other save renamed or removed it while this one waited.
bool stillNamed(int fd, const std::string& file) {
  struct stat opened {}, named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(file.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// Opens `temporary` empty for writing, locked against a save of the same file by another process.
// A temporary left by a killed save is reused; one that cannot be written or is a link is replaced.
// A failure names `path`, the file being saved.
int openTemporary(const std::string& temporary, const std::string& path) {
  for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int error = errno;
      if ((error == EACCES || error == ELOOP) && ::unlink(temporary.c_str()) == 0) continue;
      fail(path, error);
    }
    // A file system without locks still gets the save, unguarded against a second process.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (!stillNamed(fd, temporary)) {
      ::close(fd);
      continue;
    }
    if (::ftruncate(fd, 0) != 0) {
      const int error = errno;
      ::close(fd);
      fail(path, error);
    }
    return fd;
  }
  fail(path, EBUSY);
}

// The replaced file's permission bits, given to the new one; a new file keeps those it was made
// with. Either way its owner may read and write it, so that the next start can read what was saved.
void keepMode(const fs::path& target, int fd, const std::string& path) {
  struct stat mode {};
  if (::stat(target.c_str(), &mode) != 0 && ::fstat(fd, &mode) != 0) fail(path, errno);
  if (::fchmod(fd, (mode.st_mode & 07777) | S_IRUSR | S_IWUSR) != 0) fail(path, errno);
}

// Makes the rename itself durable.
void syncFolderOf(const fs::path& target, const std::string& path) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(path, errno);
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0 && error != EINVAL) fail(path, error);  // EINVAL: folders cannot be synced there
}

// Passes every write on to `inner` and keeps the reason of the first that fails: an archive that
// meets a short write raises its error without one.
class ReasonKeepingBuffer : public std::streambuf {
 public:
  explicit ReasonKeepingBuffer(std::streambuf& inner) : inner_(inner) {}
  // The errno of the first failed write, 0 while none failed.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    errno = 0;
    const int_type written = inner_.sputc(traits_type::to_char_type(c));
    if (traits_type::eq_int_type(written, traits_type::eof())) keep(errno);
    return written;
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    errno = 0;
    const std::streamsize written = inner_.sputn(bytes, count);
    if (written < count) keep(errno);
    return written;
  }
  int sync() override {
    errno = 0;
    const int result = inner_.pubsync();
    if (result != 0) keep(errno);
    return result;
  }

 private:
  void keep(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
  }

  std::streambuf& inner_;
  int error_ = 0;
};

}  // namespace

void replaceFileDurably(const std::string& path, const std::function<void(std::ostream&)>& write,
                        const std::function<void(const std::string& replaced)>& beforeReplacing) {
  const fs::path target = linkTarget(path);
  requireReplaceable(target, path);
  const std::string temporary = target.string() + ".tmp";
  const int fd = openTemporary(temporary, path);
  // Owns the descriptor, and so the lock, until the new file is in place.
  __gnu_cxx::stdio_filebuf<char> file(fd, std::ios::out | std::ios::binary);
  try {
    keepMode(target, fd, path);
    ReasonKeepingBuffer kept(file);
    std::ostream out(&kept);
    try {
      write(out);
    } catch (...) {
      if (kept.error() != 0) fail(path, kept.error());  // what the write failed on, not only that it did
      throw;
    }
    out.flush();
    if (!out) fail(path, kept.error() != 0 ? kept.error() : EIO);
    if (::fsync(fd) != 0) fail(path, errno);
    if (beforeReplacing) beforeReplacing(target.string());
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail(path, errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  syncFolderOf(target, path);
}
