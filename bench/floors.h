#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/spectrum.h"

// What the same work costs at its cheapest on this machine, on the thread count OpenMP is set to.
namespace Bench {

// Reads every file's bytes into memory; returns the number of bytes read.
std::size_t readBytes(const std::vector<std::string>& files);

// Reads every file's bytes and parses its rows ("time,value,copy" after one header line) with
// fast_float into times and values; returns the number of rows parsed.
std::size_t readAndParse(const std::vector<std::string>& files);

// FFTW, single precision, planned once (with trial runs) for n points: run() makes the
// real-to-complex transform of every signal's values zero-filled to n points and returns a
// checksum so the work cannot be left out.
class FftwFloor {
 public:
  explicit FftwFloor(std::size_t n);
  ~FftwFloor();
  FftwFloor(const FftwFloor&) = delete;
  FftwFloor& operator=(const FftwFloor&) = delete;

  double run(const std::vector<Signal>& signals) const;

 private:
  std::size_t n_;
  void* plan_;
};

}  // namespace Bench
