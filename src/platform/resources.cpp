/*
 * Finds the resource directory from the executable's /proc link, falling back to the working
 * directory when that link cannot be read.
 */
#include "platform/resources.h"

#include <filesystem>
#include <system_error>

std::string getResourcesPath(std::string component) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path directory = ec ? std::filesystem::current_path() : exe.parent_path();
  return component.empty() ? directory.string() : (directory / component).string();
}
