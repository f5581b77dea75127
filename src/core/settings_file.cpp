#include "core/settings_file.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <spdlog/spdlog.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <utility>

#include "core/bounded_binary_iarchive.h"
#include "core/durable_write.h"
#include "core/settings_ranges.h"

namespace Saver {

std::string Settings::m_savePath;

void Settings::setPath(std::string path) { m_savePath = std::move(path); }

void Settings::save(::Settings settings, ConditionsSettings conditions) {
  replaceFileDurably(m_savePath, [&](std::ostream& file) {
    boost::archive::binary_oarchive archive(file, 0);
    archive << settings;
    archive << conditions;
  });
}

namespace {

// Reads both records in place; false when the file ends early or cannot be read.
bool readArchive(const std::string& path, ::Settings& settings, ConditionsSettings& conditions) {
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    BoundedBinaryIArchive archive(*in.rdbuf(), 0);
    archive >> settings;
    archive >> conditions;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool Settings::try_load(::Settings& settings, ConditionsSettings& conditions) {
  const bool complete = readArchive(m_savePath, settings, conditions);
  clampToRanges(settings);  // what a damaged file left in place, too
  return complete;
}

bool Settings::keepUnreadableFile() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_type type = fs::status(m_savePath, error).type();
  if (type == fs::file_type::not_found) return true;
  if (error) {
    spdlog::error("The settings file {} cannot be read: {}: it is left as it is", m_savePath, error.message());
    return false;
  }
  if (type != fs::file_type::regular) return true;  // nothing a copy could keep, and a save cannot replace it
  for (int copy = 0;; ++copy) {
    const std::string backup = m_savePath + ".bak" + (copy == 0 ? "" : std::to_string(copy));
    if (fs::copy_file(m_savePath, backup, fs::copy_options::none, error)) {
      spdlog::warn("The settings file {} cannot be read: it is kept as {} and replaced", m_savePath, backup);
      return true;
    }
    if (error != std::errc::file_exists) {
      spdlog::error("The settings file {} cannot be read nor copied to {} ({}): it is left as it is", m_savePath,
                    backup, error.message());
      return false;
    }
  }
}

}  // namespace Saver
