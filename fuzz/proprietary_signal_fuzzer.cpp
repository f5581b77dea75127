// The proprietary signal reader: any file gives a result (ok or not), never an exception.
#include <cstddef>
#include <cstdint>

#include "analysis/reader.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader::readProprietarySignal(writeFuzzInput("signal", data, size));
  return 0;
}
