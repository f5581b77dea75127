#include "processing/signal_transform.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <utility>

#include <fftw3.h>

namespace {

// FFTW plans by length, made once and kept for the life of the process. Making a plan is not
// thread-safe in FFTW; running one on new arrays is. Every plan is for SIMD-aligned arrays, and
// FFTW_ESTIMATE picks the algorithm without trial runs, so every run of the program gives the
// same bits.
class PlanCache {
 public:
  ~PlanCache() {
    for (const auto& entry : plans_) fftwf_destroy_plan(entry.second);
  }

  fftwf_plan plan(int n) {
    const std::lock_guard<std::mutex> lock(mutex_);
    fftwf_plan& slot = plans_[n];
    if (slot == nullptr) slot = make(n);
    return slot;
  }

 private:
  static fftwf_plan make(int n) {
    float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    fftwf_plan plan = (in != nullptr && out != nullptr) ? fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE) : nullptr;
    fftwf_free(in);
    fftwf_free(out);
    if (plan == nullptr) throw std::runtime_error("FFTW could not plan a transform");
    return plan;
  }

  std::mutex mutex_;
  std::map<int, fftwf_plan> plans_;
};

PlanCache& planCache() {
  static PlanCache cache;
  return cache;
}

bool simdAligned(const void* p) { return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p))) == 0; }

int checkedLength(std::size_t n) {
  if (n == 0) throw std::invalid_argument("A transform needs at least one point");
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("A transform of more than 2^31 - 1 points is not supported");
  }
  return static_cast<int>(n);
}

// Writes the first `count` apodised values of the signal (count <= its number of values) to `out`.
void apodiseInto(const Signal& signal, float* out, std::size_t count) {
  if (signal.time.empty() || signal.time.size() < signal.values.size()) {
    throw std::invalid_argument("A signal needs a time for every value");
  }
  float tmax = static_cast<float>(signal.time.front());
  for (const double t : signal.time) tmax = std::max(tmax, static_cast<float>(t));
  const float pi = std::numbers::pi_v<float>;
  for (std::size_t j = 0; j < count; ++j) {
    out[j] = signal.values[j] * std::cos((static_cast<float>(signal.time[j]) * pi) / (2.0f * tmax));
  }
}

}  // namespace

void FftwDeleter::operator()(void* p) const { fftwf_free(p); }

FftwBins allocateBins(std::size_t count) {
  auto* bins = static_cast<std::complex<float>*>(fftwf_malloc(std::max<std::size_t>(count, 1) * sizeof(fftwf_complex)));
  if (bins == nullptr) throw std::bad_alloc();
  return FftwBins(bins);
}

RealTransform::RealTransform(std::size_t n) : n_(n), plan_(planCache().plan(checkedLength(n))) {
  input_.reset(fftwf_alloc_real(n));
  if (input_ == nullptr) throw std::bad_alloc();
  std::fill(input_.get(), input_.get() + n, 0.0f);
}

std::complex<float>* RealTransform::ownBins() {
  if (output_ == nullptr) output_ = allocateBins(bins());
  return output_.get();
}

void RealTransform::run(const float* samples, std::size_t count, std::complex<float>* out) {
  count = std::min(count, n_);
  std::copy(samples, samples + count, input_.get());
  transformInput(count, out);
}

const std::complex<float>* RealTransform::run(const float* samples, std::size_t count) {
  std::complex<float>* bins = ownBins();
  run(samples, count, bins);
  return bins;
}

void RealTransform::runApodised(const Signal& signal, std::complex<float>* out) {
  const std::size_t count = std::min(signal.values.size(), n_);
  apodiseInto(signal, input_.get(), count);
  transformInput(count, out);
}

const std::complex<float>* RealTransform::runApodised(const Signal& signal) {
  std::complex<float>* bins = ownBins();
  runApodised(signal, bins);
  return bins;
}

void RealTransform::transformInput(std::size_t count, std::complex<float>* out) {
  if (written_ > count) std::fill(input_.get() + count, input_.get() + written_, 0.0f);
  written_ = count;
  // The aligned plan needs aligned output; other memory gets a copy of the object's own bins.
  std::complex<float>* target = simdAligned(out) ? out : ownBins();
  // FFTW keeps the input of an out-of-place real transform.
  fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan_), input_.get(), reinterpret_cast<fftwf_complex*>(target));
  if (target != out) std::copy(target, target + bins(), out);
}

void shiftedBins(const std::complex<float>* bins, std::size_t n, std::size_t from, std::size_t to,
                 std::complex<float>* out, std::size_t count) {
  const std::complex<float> zero(0.0f, 0.0f);
  if (from < to) {
    const std::size_t s = std::min(to - from, count);
    std::fill(out, out + s, zero);
    std::copy(bins, bins + (count - s), out + s);
    return;
  }
  const std::size_t s = from - to;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t j = k + s;
    out[k] = j <= n / 2 ? bins[j] : (j < n ? std::conj(bins[n - j]) : zero);
  }
}

void apodise(const Signal& signal, std::vector<float>& out) {
  std::vector<float> values(signal.values.size());
  apodiseInto(signal, values.data(), values.size());
  out = std::move(values);
}
