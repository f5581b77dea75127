/*
 * Measures the cheapest cost of an opening's work: reading files whole, reading plus parsing their
 * rows, and one single-precision FFTW transform per signal. Each entry point splits its items over
 * OpenMP threads with a static schedule. It sums a byte count, row count or checksum through a
 * reduction, so every item feeds the result. FftwFloor plans once at construction and shares that
 * one plan across the threads of run().
 */
#include "floors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <fast_float/fast_float.h>
#include <fftw3.h>

namespace Bench {

namespace {

// Sizes the buffer from fstat, then reads until it is full. A short read or an error ends the
// loop, and resize trims the buffer to what actually arrived.
std::string fileBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  struct stat info {};
  ::fstat(fd, &info);
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

template <typename T>
const char* parseField(const char* p, const char* end, T& value) {
  const fast_float::from_chars_result r = fast_float::from_chars(p, end, value);
  if (r.ec != std::errc()) throw std::runtime_error("not a number");
  // Steps over exactly one character after the number, the comma or the line's newline.
  return r.ptr + 1;  // past the separator
}

std::size_t parseRows(const std::string& bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  // Skips the header line; a file with no newline yields no rows.
  p = std::find(p, end, '\n');
  if (p != end) ++p;
  std::vector<double> times;
  std::vector<float> values;
  // Reserves roughly one row per 16 bytes to avoid regrowth. The third field is parsed only to
  // step past it.
  times.reserve(bytes.size() / 16);
  values.reserve(bytes.size() / 16);
  while (p < end) {
    double time = 0.0;
    float value = 0.0f;
    float copy = 0.0f;
    p = parseField(p, end, time);
    p = parseField(p, end, value);
    p = parseField(p, end, copy);
    times.push_back(time);
    values.push_back(value);
  }
  return times.size();
}

}  // namespace

std::size_t readBytes(const std::vector<std::string>& files) {
  std::size_t total = 0;
  const long count = static_cast<long>(files.size());
#pragma omp parallel for schedule(static) reduction(+ : total)
  for (long i = 0; i < count; ++i) total += fileBytes(files[static_cast<std::size_t>(i)]).size();
  return total;
}

std::size_t readAndParse(const std::vector<std::string>& files) {
  std::size_t rows = 0;
  const long count = static_cast<long>(files.size());
#pragma omp parallel for schedule(static) reduction(+ : rows)
  for (long i = 0; i < count; ++i) rows += parseRows(fileBytes(files[static_cast<std::size_t>(i)]));
  return rows;
}

FftwFloor::FftwFloor(std::size_t n) : n_(n) {
  // Planning needs arrays of the right size and alignment. FFTW_MEASURE overwrites them during its
  // trial runs, so they serve only as scratch and are freed at once. run() passes its own arrays
  // through the new-array execute call.
  float* in = fftwf_alloc_real(n);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_MEASURE);
  fftwf_free(in);
  fftwf_free(out);
  if (plan_ == nullptr) throw std::runtime_error("FFTW could not plan the floor's transform");
}

FftwFloor::~FftwFloor() { fftwf_destroy_plan(static_cast<fftwf_plan>(plan_)); }

double FftwFloor::run(const std::vector<Signal>& signals) const {
  const auto plan = static_cast<fftwf_plan>(plan_);
  const std::size_t n = n_;
  double checksum = 0.0;
  const long count = static_cast<long>(signals.size());
#pragma omp parallel reduction(+ : checksum)
  {
    // Each thread owns its input and output arrays, because the shared plan is executed only
    // through the new-array call on private buffers.
    float* input = fftwf_alloc_real(n);
    fftwf_complex* output = fftwf_alloc_complex(n / 2 + 1);
    std::fill(input, input + n, 0.0f);
#pragma omp for schedule(static)
    for (long i = 0; i < count; ++i) {
      const std::vector<float>& values = signals[static_cast<std::size_t>(i)].values;
      std::copy_n(values.begin(), std::min(values.size(), n), input);
      fftwf_execute_dft_r2c(plan, input, output);
      // Adds the real part of the first bin above zero frequency.
      checksum += output[1][0];
    }
    fftwf_free(input);
    fftwf_free(output);
  }
  return checksum;
}

}  // namespace Bench
