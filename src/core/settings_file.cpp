#include "core/settings_file.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <utility>
#include <vector>

#include "core/bounded_binary_iarchive.h"
#include "core/durable_write.h"
#include "core/regular_file.h"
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
    const std::unique_ptr<std::streambuf> file = openRegularFileBuffer(path);
    BoundedBinaryIArchive archive(*file, 0);
    archive >> settings;
    archive >> conditions;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

KeptSettingsFile warned(bool replaceable, std::string notice) {
  spdlog::warn("{}", notice);
  return {replaceable, std::move(notice)};
}

KeptSettingsFile failed(std::string notice) {
  spdlog::error("{}", notice);
  return {false, std::move(notice)};
}

}  // namespace

bool Settings::try_load(::Settings& settings, ConditionsSettings& conditions) {
  const bool complete = readArchive(m_savePath, settings, conditions);
  clampToRanges(settings);  // what a damaged file left in place, too
  const std::vector<std::string> unknown = resetUnknownChoices(settings);
  for (const std::string& value : unknown) {
    spdlog::warn("The settings file {} holds {}, which no setting takes: the default is used", m_savePath, value);
  }
  return complete && unknown.empty();
}

KeptSettingsFile Settings::keepUnreadableFile() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_type type = fs::status(m_savePath, error).type();
  if (type == fs::file_type::not_found) return {true, ""};
  if (error) {
    return failed(fmt::format("The settings file {} cannot be read: {}: it is left as it is", m_savePath,
                              error.message()));
  }
  if (type != fs::file_type::regular) {  // nothing a copy could keep, nor a save replace
    return failed(fmt::format("The settings file {} is not a regular file: the default settings are used, and "
                              "changes to them are not saved in this run. Move it away, then restart, to have "
                              "the settings saved.",
                              m_savePath));
  }
  for (int copy = 0;; ++copy) {
    const std::string backup = m_savePath + ".bak" + (copy == 0 ? "" : std::to_string(copy));
    if (fs::copy_file(m_savePath, backup, fs::copy_options::none, error)) {
      return warned(true, fmt::format("The settings file {} cannot be read: it is kept as {} and replaced",
                                      m_savePath, backup));
    }
    if (error != std::errc::file_exists) {
      return failed(fmt::format("The settings file {} cannot be read nor copied to {} ({}): it is left as it is",
                                m_savePath, backup, error.message()));
    }
  }
}

}  // namespace Saver
