#include "core/settings_file.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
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

KeptSettingsFile warned(std::string notice) {
  spdlog::warn("{}", notice);
  return {true, std::move(notice)};
}

// How to have the settings saved again, by default: the file can then be read and copied.
constexpr const char* kMakeItCopyable = "make the file readable and its folder writable, or move the file away";

// A file that must stay as it is: the settings are used but not saved in this run, until the user
// does `remedy` and restarts.
KeptSettingsFile withheld(std::string notice, const char* remedy = kMakeItCopyable) {
  notice += fmt::format(" Changes to the settings are not saved in this run: to have them saved, {}, then restart.",
                        remedy);
  spdlog::error("{}", notice);
  return {false, std::move(notice)};
}

// " (values read from it ...: A; B)" for a file that could not be read whole; empty without any.
std::string correctionsOfDamagedFile(const std::vector<std::string>& corrections) {
  if (corrections.empty()) return "";
  return fmt::format(" (values read from it that no setting takes: {})", fmt::join(corrections, "; "));
}

}  // namespace

SettingsFileLoad Settings::load(::Settings& settings, ConditionsSettings& conditions) {
  SettingsFileLoad result;
  result.complete = readArchive(m_savePath, settings, conditions);
  result.corrections = clampToRanges(settings);  // what a damaged file left in place, too
  const std::vector<std::string> unknown = resetUnknownChoices(settings);
  result.corrections.insert(result.corrections.end(), unknown.begin(), unknown.end());
  return result;
}

bool Settings::try_load(::Settings& settings, ConditionsSettings& conditions) {
  const SettingsFileLoad result = load(settings, conditions);
  return result.complete && result.corrections.empty();
}

KeptSettingsFile Settings::keepUnreadableFile(const SettingsFileLoad& load) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_type type = fs::status(m_savePath, error).type();
  if (type == fs::file_type::not_found) return {true, ""};
  if (error) {
    return withheld(fmt::format("The settings file {} cannot be read: {}: it is left as it is.", m_savePath,
                                error.message()));
  }
  if (type != fs::file_type::regular) {  // nothing a copy could keep, nor a save replace
    return withheld(fmt::format("The settings file {} is not a regular file: the default settings are used.",
                                m_savePath),
                    "move it away");
  }
  const std::string corrections = fmt::format("{}", fmt::join(load.corrections, "; "));
  for (int copy = 0;; ++copy) {
    const std::string backup = m_savePath + ".bak" + (copy == 0 ? "" : std::to_string(copy));
    if (fs::copy_file(m_savePath, backup, fs::copy_options::none, error)) {
      if (load.complete) {
        return warned(fmt::format("The settings file {} holds values that no setting takes: {}. The file as it was "
                                  "is kept as {}.",
                                  m_savePath, corrections, backup));
      }
      return warned(fmt::format("The settings file {} cannot be read: it is kept as {} and replaced{}", m_savePath,
                                backup, correctionsOfDamagedFile(load.corrections)));
    }
    if (error == std::errc::file_exists) continue;
    if (load.complete) {
      return withheld(fmt::format("The settings file {} holds values that no setting takes: {}. It cannot be "
                                  "copied to {} ({}), so it is left as it is.",
                                  m_savePath, corrections, backup, error.message()));
    }
    return withheld(fmt::format("The settings file {} cannot be read nor copied to {} ({}): it is left as it is{}.",
                                m_savePath, backup, error.message(), correctionsOfDamagedFile(load.corrections)));
  }
}

}  // namespace Saver
