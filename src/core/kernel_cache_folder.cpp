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

// PoCL's own choice of folder, with the folder it lies in, which must be there already: the user's
// cache folder ($XDG_CACHE_HOME) or home folder ($HOME). Both empty when neither is set.
struct DefaultCacheFolder {
  std::string within;
  std::string folder;
};

DefaultCacheFolder defaultCacheFolder() {
  if (const std::string xdg = environment("XDG_CACHE_HOME"); !xdg.empty()) return {xdg, xdg + "/pocl"};
  if (const std::string home = environment("HOME"); !home.empty()) return {home, home + "/.cache/pocl"};
  return {};
}

// Whether the default folder can hold the cache: it is made, as PoCL would make it, only inside a
// folder that exists, and it must be writable.
bool usable(const DefaultCacheFolder& cache) {
  std::error_code ignored;
  if (cache.folder.empty() || !fs::is_directory(cache.within, ignored)) return false;
  fs::create_directories(cache.folder, ignored);
  return ::access(cache.folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string prepareKernelCacheFolder() {
  if (const std::string chosen = environment("POCL_CACHE_DIR"); !chosen.empty()) return chosen;
  if (const DefaultCacheFolder cache = defaultCacheFolder(); usable(cache)) return cache.folder;
  if (!temporaryFolder.empty()) return temporaryFolder;
  const std::string tmp = environment("TMPDIR");
  const std::string parent = tmp.empty() ? "/tmp" : tmp;
  std::string pattern = parent + "/qnmr-opencl-cache-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) {
    temporaryFolder = pattern;
    std::atexit(removeTemporaryFolder);
    std::at_quick_exit(removeTemporaryFolder);
  }
  // Without a private folder PoCL is pointed at the folder that was to hold it, so that it makes
  // nothing below a home folder that does not exist.
  const std::string folder = temporaryFolder.empty() ? parent : temporaryFolder;
  ::setenv("POCL_CACHE_DIR", folder.c_str(), 1);
  return folder;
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
