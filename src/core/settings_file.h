#pragma once

#include <string>
#include <vector>

#include "core/settings.h"

namespace Saver {

// What a load of the settings file found.
struct SettingsFileLoad {
  bool complete = false;                 // both records were read whole
  std::vector<std::string> corrections;  // each value read that no setting takes, and what it became
};

// What became of a settings file that could not be read, or held values that no setting takes.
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

  // Reads both records in place. The fields read before a failure (a file that is missing, not a
  // regular file, damaged or incomplete) keep their new values, the rest keep their previous ones.
  // Every numeric setting is then brought into the settings tab's range (see clampToRanges), and a
  // setting of a fixed set of values that holds another one takes its default (see
  // resetUnknownChoices); what that changed is in the result's corrections.
  static SettingsFileLoad load(::Settings& settings, ConditionsSettings& conditions);

  // As load; true when both records were read whole and every value read is one a setting takes.
  static bool try_load(::Settings& settings, ConditionsSettings& conditions);

  // Keeps the file that `load` describes (by default, one that could not be read) before a save
  // replaces it: copies it to the first free name among m_savePath + ".bak", ".bak1", ".bak2", ...
  // (an earlier copy is never overwritten). The notice, also logged, names the copy and each
  // correction. When the copy cannot be made, or the file is not a regular file (a FIFO, a device,
  // a folder), it must stay as it is: the notice says why, and that changes to the settings are
  // not saved in this run.
  static KeptSettingsFile keepUnreadableFile(const SettingsFileLoad& load = {});
};

}  // namespace Saver
