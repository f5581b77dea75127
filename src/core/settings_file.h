#pragma once

#include <string>

#include "core/settings.h"

namespace Saver {

// The settings file: a Boost binary archive holding a Settings record, then a
// ConditionsSettings record.
class Settings {
 public:
  static std::string m_savePath;

  static void setPath(std::string path);

  // Writes both records to m_savePath durably (see replaceFileDurably): a failed save leaves the
  // previous file as it was. Throws Boost's archive_exception when the file cannot be created,
  // written or put in place.
  static void save(::Settings settings, ConditionsSettings conditions);

  // Reads both records in place; false when the file is missing, damaged or incomplete. The
  // fields read before a failure keep their new values, the rest keep their previous ones. Every
  // numeric setting is then brought into the settings tab's range (see clampToRanges).
  static bool try_load(::Settings& settings, ConditionsSettings& conditions);

  // Keeps a file that try_load could not read before a save replaces it: copies it to the first
  // free name among m_savePath + ".bak", ".bak1", ".bak2", ... (an earlier copy is never
  // overwritten) and logs a warning naming the copy. True when the file may now be replaced: the
  // copy is made, or there is no file. When the copy cannot be made, logs an error and returns false.
  static bool keepUnreadableFile();
};

}  // namespace Saver
