// The settings loader: any file makes try_load return true or false, never throw.
#include <cstddef>
#include <cstdint>

#include "core/settings.h"
#include "core/settings_file.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Saver::Settings::setPath(writeFuzzInput("qnmr_settings.nmrset", data, size));
  Settings settings;
  ConditionsSettings conditions;
  Saver::Settings::try_load(settings, conditions);
  return 0;
}
