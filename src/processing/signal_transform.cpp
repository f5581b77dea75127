#include "processing/signal_transform.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numbers>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <fftw3.h>

namespace {

// FFTW plans by length, made once and kept for the life of the process. Making a plan is not
// thread-safe in FFTW; running one on new arrays is. FFTW_ESTIMATE picks the algorithm without
// trial runs, so every run of the program gives the same bits.
class PlanCache {
 public:
  // A plan for arrays of any alignment, or one that needs FFTW's SIMD alignment when both arrays
  // have it.
  ~PlanCache() {
    for (const auto& entry : plans_) fftwf_destroy_plan(entry.second);
  }

  fftwf_plan plan(int n, bool aligned) {
    const std::lock_guard<std::mutex> lock(mutex_);
    fftwf_plan& slot = plans_[{n, aligned}];
    if (slot == nullptr) slot = make(n, aligned);
    return slot;
  }

 private:
  static fftwf_plan make(int n, bool aligned) {
    float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    const unsigned flags = FFTW_ESTIMATE | (aligned ? 0u : FFTW_UNALIGNED);
    fftwf_plan plan = (in != nullptr && out != nullptr) ? fftwf_plan_dft_r2c_1d(n, in, out, flags) : nullptr;
    fftwf_free(in);
    fftwf_free(out);
    if (plan == nullptr) throw std::runtime_error("FFTW could not plan a transform");
    return plan;
  }

  std::mutex mutex_;
  std::map<std::pair<int, bool>, fftwf_plan> plans_;
};

PlanCache& planCache() {
  static PlanCache cache;
  return cache;
}

bool simdAligned(const void* p) { return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(p))) == 0; }

}  // namespace

arma::Col<std::complex<float>> realTransform(const arma::Col<float>& v) {
  arma::Col<std::complex<float>> out;
  realTransform(v, out);
  return out;
}

void realTransform(const arma::Col<float>& v, arma::Col<std::complex<float>>& out) {
  const arma::uword n = v.n_elem;
  // FFTW writes every bin: no need to clear them first.
  out.set_size(n);
  if (n == 0) return;
  if (n > static_cast<arma::uword>(std::numeric_limits<int>::max())) {
    throw std::length_error("A transform of more than 2^31 - 1 points is not supported");
  }
  const bool aligned = simdAligned(v.memptr()) && simdAligned(out.memptr());
  const fftwf_plan plan = planCache().plan(static_cast<int>(n), aligned);
  // FFTW keeps the input of an out-of-place real transform; it writes bins 0 .. n / 2.
  fftwf_execute_dft_r2c(plan, const_cast<float*>(v.memptr()), reinterpret_cast<fftwf_complex*>(out.memptr()));
  for (arma::uword k = n / 2 + 1; k < n; ++k) out(k) = std::conj(out(n - k));
}

arma::Col<std::complex<float>> apodisedTransform(const Signal& signal, std::size_t n) {
  arma::Col<std::complex<float>> out;
  apodisedTransform(signal, n, out);
  return out;
}

void apodisedTransform(const Signal& signal, std::size_t n, arma::Col<std::complex<float>>& out) {
  const arma::Col<float> t = arma::conv_to<arma::Col<float>>::from(signal.time);
  const float tmax = t.max();
  const float pi = std::numbers::pi_v<float>;
  arma::Col<float> v(n, arma::fill::zeros);
  const arma::uword samples = std::min<arma::uword>(signal.values.size(), n);
  for (arma::uword j = 0; j < samples; ++j) v(j) = signal.values[j] * std::cos((t(j) * pi) / (2.0f * tmax));
  realTransform(v, out);
}
