#include "core/kernel_cache_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace GPU {
namespace {

namespace fs = std::filesystem;

// The private folder made by prepareKernelCacheFolder, removed at exit.
std::string temporaryFolder;

void removeTemporaryFolder() {
  std::error_code ignored;
  fs::remove_all(temporaryFolder, ignored);
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The folder PoCL would choose itself, or empty when neither XDG_CACHE_HOME nor HOME is set.
std::string defaultCacheFolder() {
  if (const std::string xdg = environment("XDG_CACHE_HOME"); !xdg.empty()) return xdg + "/pocl";
  if (const std::string home = environment("HOME"); !home.empty()) return home + "/.cache/pocl";
  return "";
}

bool writableFolder(const std::string& folder) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string prepareKernelCacheFolder() {
  if (const std::string chosen = environment("POCL_CACHE_DIR"); !chosen.empty()) return chosen;
  if (const std::string folder = defaultCacheFolder(); !folder.empty() && writableFolder(folder)) return folder;
  if (!temporaryFolder.empty()) return temporaryFolder;
  const std::string tmp = environment("TMPDIR");
  std::string pattern = (tmp.empty() ? "/tmp" : tmp) + "/qnmr-opencl-cache-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return defaultCacheFolder();  // nothing better to offer
  temporaryFolder = pattern;
  std::atexit(removeTemporaryFolder);
  ::setenv("POCL_CACHE_DIR", temporaryFolder.c_str(), 1);
  return temporaryFolder;
}

std::string vendorFilesDescription() {
  std::string folder = environment("OCL_ICD_VENDORS");
  if (folder.empty()) folder = environment("OPENCL_VENDOR_PATH");
  if (folder.empty()) folder = "/etc/OpenCL/vendors";
  std::error_code error;
  if (fs::is_regular_file(folder, error)) return folder;  // a single vendor file
  std::string files;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".icd") continue;
    files += (files.empty() ? "" : ", ") + it->path().filename().string();
  }
  if (error) return folder + " (" + error.message() + ")";
  return folder + (files.empty() ? " (no vendor file)" : " (" + files + ")");
}

}  // namespace GPU
