/*
 * Keeps the folder of the last chosen path, and checks that it still exists each time a chooser
 * opens.
 */
#include "platform/chooser_folder.h"

#include <filesystem>
#include <system_error>

namespace Platform {

std::string ChooserFolder::startFolder() const {
  std::error_code ec;
  // A folder that is gone or cannot be checked falls back to the working directory, or to an empty
  // string if that fails too.
  if (!lastFolder_.empty() && std::filesystem::is_directory(lastFolder_, ec)) return lastFolder_;
  const std::filesystem::path workingDirectory = std::filesystem::current_path(ec);
  return ec ? std::string() : workingDirectory.string();
}

void ChooserFolder::remember(const std::string& chosenPath) {
  const std::filesystem::path folder = std::filesystem::path(chosenPath).parent_path();
  // A bare file name has no parent, so the previous folder is kept.
  if (!folder.empty()) lastFolder_ = folder.string();
}

}  // namespace Platform
