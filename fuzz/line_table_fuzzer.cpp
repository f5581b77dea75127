// The line-table reader: a line that lacks a field raises std::out_of_range, a table the phase
// correction cannot take the matrix library's std::logic_error; nothing else may leave it.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "analysis/progress_data.h"
#include "analysis/reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ProgressData progress;
  try {
    Reader::readProcessed(writeFuzzInput("lines.txt", data, size), progress);
  } catch (const std::logic_error&) {
  }
  return 0;
}
