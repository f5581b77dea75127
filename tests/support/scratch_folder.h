#pragma once

#include <filesystem>
#include <string>

namespace TestSupport {

// A new, empty folder under the system's temporary directory, removed with everything in it when
// the object goes away.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of an entry of this folder, as text.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // Creates or replaces the entry `name` with exactly `bytes`; returns its path.
  std::string write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace TestSupport
