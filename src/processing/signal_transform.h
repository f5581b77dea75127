#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/spectrum.h"

// Memory from FFTW's allocator, aligned for its SIMD code.
struct FftwDeleter {
  void operator()(void* p) const;
};
using FftwBins = std::unique_ptr<std::complex<float>[], FftwDeleter>;
FftwBins allocateBins(std::size_t count);

// One thread's transform of real signals zero-filled to n points: the unscaled discrete Fourier
// transform, the same values as arma::fft up to single-precision rounding, computed with FFTW.
// Only bins 0 .. n / 2 are made; every bin above is the conjugate of its mirror bin n - k.
// Each thread needs its own object; objects on several threads may run at once.
class RealTransform {
 public:
  // Throws std::invalid_argument for n = 0 and std::length_error beyond 2^31 - 1 points.
  explicit RealTransform(std::size_t n);

  std::size_t length() const { return n_; }
  std::size_t bins() const { return n_ / 2 + 1; }

  // Transforms the first `count` samples (at most n are taken) followed by zeros into `out`,
  // which holds bins() values; memory from allocateBins saves a copy.
  void run(const float* samples, std::size_t count, std::complex<float>* out);
  // The same into the object's own bins, valid until the next run.
  const std::complex<float>* run(const float* samples, std::size_t count);

  // Transforms the signal's values apodised as apodise() makes them, without a copy of them.
  void runApodised(const Signal& signal, std::complex<float>* out);
  const std::complex<float>* runApodised(const Signal& signal);

 private:
  // Transforms the first `count` samples of the input followed by zeros into `out`.
  void transformInput(std::size_t count, std::complex<float>* out);
  // The object's own bins, made at their first use: a transform that only writes into memory
  // given to it needs none.
  std::complex<float>* ownBins();

  std::size_t n_;
  std::unique_ptr<float[], FftwDeleter> input_;
  FftwBins output_;
  // Input samples past this index are zero.
  std::size_t written_ = 0;
  void* plan_;
};

// Writes the first `count` bins (count <= n / 2 + 1) of an n-point transform moved by |from - to|
// bins, so that bin `from` lands on bin `to`, into `out`; bins moved in from beyond either end are
// zero. `bins` holds bins 0 .. n / 2 as RealTransform makes them; the bins above are read as the
// conjugates of their mirrors.
void shiftedBins(const std::complex<float>* bins, std::size_t n, std::size_t from, std::size_t to,
                 std::complex<float>* out, std::size_t count);

// Replaces `out` with the values of one signal as preprocessing transforms them: apodised with a
// cosine window from 1 at time 0 to 0 at the signal's last time, computed in single precision.
// Throws std::invalid_argument when the signal has fewer times than values or no times at all.
void apodise(const Signal& signal, std::vector<float>& out);
