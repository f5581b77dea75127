#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/settings.h"

namespace Saver {

// The most bytes a settings file may have. A save writes far fewer (about 4 kB with every text at
// its bound, see kMaxConditionTargetBytes and the rest); a larger file is not read.
inline constexpr std::size_t kMaxSettingsFileBytes = 64'000;

// What a load of the settings file found.
struct SettingsFileLoad {
  bool complete = false;                 // both records were read whole
  bool tooLarge = false;                 // larger than kMaxSettingsFileBytes, so not read at all
  std::vector<std::string> corrections;  // each value read that no setting takes, and what it became
};

// What became of a settings file that could not be read, or held values that no setting takes.
struct KeptSettingsFile {
  bool replaceable;    // a save may replace it: it is kept aside, or there is nothing to keep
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
  // written or put in place, or when the file that keepUnreadableFile left to move aside cannot be.
  static void save(::Settings settings, ConditionsSettings conditions);

  // Reads both records in place. The fields read before a failure (a file that is missing, not a
  // regular file, damaged or incomplete) keep their new values, the rest keep their previous ones;
  // a file larger than kMaxSettingsFileBytes is not read. A text longer than its bound is read only
  // up to it, and the text takes its default, as does one that the window cannot show as it is
  // (see resetUnusableTexts).
  // Every numeric setting is then brought into the settings tab's range (see clampToRanges), and a
  // setting of a fixed set of values that holds another one takes its default (see
  // resetUnknownChoices); what that changed is in the result's corrections.
  static SettingsFileLoad load(::Settings& settings, ConditionsSettings& conditions);

  // As load; true when both records were read whole and every value read is one a setting takes.
  static bool try_load(::Settings& settings, ConditionsSettings& conditions);

  // Keeps the file that `load` describes (by default, one that could not be read) before a save
  // replaces it, under the first free name among m_savePath + ".bak", ".bak1", ".bak2", ... (an
  // earlier kept file is never overwritten); no byte is copied, so keeping takes no room and
  // leaves nothing half-written. The file gets the name as a second one (a hard link), and keeps
  // its own until the save puts the new file there; where the file system makes no hard links,
  // the next save moves the file to that name right before the new one takes its place. A file
  // already kept under one of these names (by a start whose save failed) is not kept again; only
  // the very file counts, not a symbolic link to it, nor the file that the save replaces (where
  // m_savePath is a link to one of these names), which are passed over like any other entry at a
  // name. The notice, also logged, names the kept file and each correction. When the file cannot
  // be read or kept, or is not a regular file (a FIFO, a device, a folder), it must stay as it is:
  // the notice says why, and that changes to the settings are not saved in this run.
  static KeptSettingsFile keepUnreadableFile(const SettingsFileLoad& load = {});
};

}  // namespace Saver
