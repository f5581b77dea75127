// The processed-data loader: any failure is Boost's archive error, and a failed load leaves the
// record as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <boost/archive/archive_exception.hpp>

#include "core/pipeline_data.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PipelineData record;
  record.jCouplings = {{-4.5f, 4.5f}};
  try {
    record.load(writeFuzzInput("recording.qnmr", data, size));
  } catch (const boost::archive::archive_exception&) {
    if (record.jCouplings != JCouplingList{{-4.5f, 4.5f}} || !record.phasedSpectrum.freqs.empty()) std::abort();
  }
  return 0;
}
