#include "core/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <ios>
#include <memory>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <utility>
#include <vector>

#include "core/bounded_binary_iarchive.h"
#include "core/durable_write.h"
#include "core/file_archive_error.h"
#include "core/memory_policy.h"
#include "core/regular_file.h"
#include "core/settings_ranges.h"

namespace Saver {

std::string Settings::m_savePath;

namespace {

// The name that the next save moves the settings file to before replacing it; empty when the file
// was kept aside by a second name, or nothing is to be kept.
std::string moveAsideOnSave;

// Moves the replaced file to `kept`, never over an existing file.
void moveAside(const std::string& replaced, const std::string& kept) {
  if (::renameat2(AT_FDCWD, replaced.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) != 0) {
    throw FileArchiveError(boost::archive::archive_exception::output_stream_error,
                           fmt::format("{}: it cannot be kept as {} ({})", Settings::m_savePath, kept,
                                       std::strerror(errno)));
  }
}

}  // namespace

void Settings::setPath(std::string path) {
  m_savePath = std::move(path);
  moveAsideOnSave.clear();
}

void Settings::save(::Settings settings, ConditionsSettings conditions) {
  const auto write = [&](std::ostream& file) {
    boost::archive::binary_oarchive archive(file, 0);
    archive << settings;
    archive << conditions;
  };
  if (moveAsideOnSave.empty()) {
    replaceFileDurably(m_savePath, write);
    return;
  }
  replaceFileDurably(m_savePath, write, [](const std::string& replaced) { moveAside(replaced, moveAsideOnSave); });
  moveAsideOnSave.clear();
}

namespace {

// Reads both records in place; false when the file ends early or cannot be read, or is larger than
// any settings file (then `tooLarge` is set and nothing is read).
bool readArchive(const std::string& path, ::Settings& settings, ConditionsSettings& conditions, bool& tooLarge) {
  try {
    const std::unique_ptr<std::streambuf> file = openRegularFileBuffer(path);
    tooLarge = file->pubseekoff(0, std::ios_base::end, std::ios_base::in) >
               static_cast<std::streamoff>(kMaxSettingsFileBytes);
    if (tooLarge || file->pubseekpos(0, std::ios_base::in) != 0) return false;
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

// How to have the settings saved again, by default: the file can then be read and kept aside.
constexpr const char* kMakeItKeepable = "make the file readable and its folder writable, or move the file away";

// A file that must stay as it is: the settings are used but not saved in this run, until the user
// does `remedy` and restarts.
KeptSettingsFile withheld(std::string notice, const char* remedy = kMakeItKeepable) {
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

// Whether `kept` is a second name that an earlier start gave `file`: the very file (same device
// and inode), not a symbolic link to it, nor the file that a save of `file` replaces (where `file`
// is a link to `kept`), since neither keeps anything once the save has put the new file in place.
bool keptBefore(const std::string& file, const std::string& kept) {
  struct stat named {}, keptInfo {};
  if (::stat(file.c_str(), &named) != 0 || ::lstat(kept.c_str(), &keptInfo) != 0) return false;
  if (!S_ISREG(keptInfo.st_mode) || keptInfo.st_dev != named.st_dev || keptInfo.st_ino != named.st_ino) return false;
  std::error_code error;
  const std::filesystem::path replaced = std::filesystem::canonical(file, error);
  if (error) return false;
  const std::filesystem::path keptFile = std::filesystem::canonical(kept, error);
  return !error && keptFile != replaced;
}

// Gives `file` the second name `kept`. 0 when it has it now, also when an earlier start gave it;
// otherwise the reason.
int linkAs(const std::string& file, const std::string& kept) {
  if (::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, kept.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  return error == EEXIST && keptBefore(file, kept) ? 0 : error;
}

// The file system makes no hard links (FAT, some network and FUSE file systems), or allows none of
// this file (one of another owner, where links to such files are protected).
bool linksRefused(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

// Whether the file `path` can be moved within its folder; 0 when it can, otherwise the reason.
int movableWithinFolder(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return ::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// What start-up tells of a file kept as `kept` before it is replaced.
KeptSettingsFile keptNotice(const std::string& path, const SettingsFileLoad& load, const std::string& kept) {
  if (load.tooLarge) {
    return warned(fmt::format("The settings file {} is larger than any settings file ({}), so it is not read: it is "
                              "kept as {} and replaced",
                              path, memoryText(kMaxSettingsFileBytes), kept));
  }
  if (load.complete) {
    return warned(fmt::format("The settings file {} holds values that no setting takes: {}. The file as it was is "
                              "kept as {}.",
                              path, fmt::join(load.corrections, "; "), kept));
  }
  return warned(fmt::format("The settings file {} cannot be read: it is kept as {} and replaced{}", path, kept,
                            correctionsOfDamagedFile(load.corrections)));
}

// What start-up tells of a file that could not be kept as `kept`, for `reason`.
KeptSettingsFile notKeptNotice(const std::string& path, const SettingsFileLoad& load, const std::string& kept,
                               const char* reason) {
  if (load.tooLarge) {
    return withheld(fmt::format("The settings file {} is larger than any settings file ({}) and cannot be kept as "
                                "{} ({}): it is left as it is.",
                                path, memoryText(kMaxSettingsFileBytes), kept, reason));
  }
  if (load.complete) {
    return withheld(fmt::format("The settings file {} holds values that no setting takes: {}. It cannot be kept as "
                                "{} ({}), so it is left as it is.",
                                path, fmt::join(load.corrections, "; "), kept, reason));
  }
  return withheld(fmt::format("The settings file {} cannot be read nor kept as {} ({}): it is left as it is{}.", path,
                              kept, reason, correctionsOfDamagedFile(load.corrections)));
}

}  // namespace

SettingsFileLoad Settings::load(::Settings& settings, ConditionsSettings& conditions) {
  SettingsFileLoad result;
  result.complete = readArchive(m_savePath, settings, conditions, result.tooLarge);
  result.corrections = clampToRanges(settings);  // what a damaged file left in place, too
  for (const auto& reset : {resetUnknownChoices(settings), resetUnusableTexts(conditions)}) {
    result.corrections.insert(result.corrections.end(), reset.begin(), reset.end());
  }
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
  if (type != fs::file_type::regular) {  // nothing a second name could keep, nor a save replace
    return withheld(fmt::format("The settings file {} is not a regular file: the default settings are used.",
                                m_savePath),
                    "move it away");
  }
  for (int copy = 0;; ++copy) {
    const std::string kept = m_savePath + ".bak" + (copy == 0 ? "" : std::to_string(copy));
    // A save never replaces a file it cannot read, so such a file is not kept either.
    const int reason = ::faccessat(AT_FDCWD, m_savePath.c_str(), R_OK, AT_EACCESS) != 0 ? errno
                                                                                          : linkAs(m_savePath, kept);
    if (reason == EEXIST || (linksRefused(reason) && fs::exists(kept, error))) continue;
    if (reason == 0) return keptNotice(m_savePath, load, kept);
    const int unmovable = linksRefused(reason) ? movableWithinFolder(m_savePath) : reason;
    if (unmovable != 0) return notKeptNotice(m_savePath, load, kept, std::strerror(unmovable));
    moveAsideOnSave = kept;
    return keptNotice(m_savePath, load, kept);
  }
}

}  // namespace Saver
