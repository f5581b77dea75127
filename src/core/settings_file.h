#pragma once

#include <string>

#include "core/settings.h"

namespace Saver {

// What became of a settings file that could not be read.
struct KeptSettingsFile {
  bool replaceable;    // a save may replace it: it is copied, or there is nothing to keep
  std::string notice;  // for the user; empty when there was no file
};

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

  // Reads both records in place; false when the file is missing, not a regular file, damaged,
  // incomplete or holds a value that no setting takes. The fields read before a failure keep
  // their new values, the rest keep their previous ones. Every numeric setting is then brought into
  // the settings tab's range (see clampToRanges), and a setting of a fixed set of values that holds
  // another one takes its default (see resetUnknownChoices).
  static bool try_load(::Settings& settings, ConditionsSettings& conditions);

  // Keeps a file that try_load could not read before a save replaces it: copies it to the first
  // free name among m_savePath + ".bak", ".bak1", ".bak2", ... (an earlier copy is never
  // overwritten). The notice, also logged, names the copy; when the copy cannot be made, it says
  // so and the file must stay as it is. What is not a regular file (a FIFO, a folder) is not
  // copied: the notice says that the defaults are used.
  static KeptSettingsFile keepUnreadableFile();
};

}  // namespace Saver
