/*
 * Makes a uniquely named empty folder under the system temporary directory, deletes it and its
 * contents on destruction, and writes whole files into it byte for byte.
 */
#include "support/scratch_folder.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace TestSupport {

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qnmr-test-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, null-terminated copy of
  // the pattern.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
  path_ = name.data();
}

ScratchFolder::~ScratchFolder() {
  // Removal errors are swallowed so the destructor never throws.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::write(const std::string& name, const std::string& bytes) const {
  const std::string path = file(name);
  // Binary mode keeps the bytes unchanged, and trunc replaces any earlier contents.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace TestSupport
