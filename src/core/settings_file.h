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
  // fields read before a failure keep their new values, the rest keep their previous ones.
  static bool try_load(::Settings& settings, ConditionsSettings& conditions);
};

}  // namespace Saver
