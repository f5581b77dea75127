// The text signal reader: any file gives a result (ok or not), never an exception.
#include <cstddef>
#include <cstdint>

#include "analysis/reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader::readSignal(writeFuzzInput("signal.csv", data, size));
  return 0;
}
