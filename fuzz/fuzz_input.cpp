#include "fuzz_input.h"

#include <spdlog/spdlog.h>

#include "support/scratch_folder.h"

namespace {

// Made on first use, when the readers' logging is also turned off: an error line per input would
// slow fuzzing down and fill the output.
const TestSupport::ScratchFolder& scratchFolder() {
  static const TestSupport::ScratchFolder folder = [] {
    spdlog::set_level(spdlog::level::off);
    return TestSupport::ScratchFolder();
  }();
  return folder;
}

}  // namespace

std::string writeFuzzInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  return scratchFolder().write(name, std::string(reinterpret_cast<const char*>(data), size));
}
