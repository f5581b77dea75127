#include "core/same_convolution.h"

#include <algorithm>
#include <complex>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

#include <fftw3.h>

namespace Math {
namespace {

// The kernel values that can reach x: indices first ... first + count - 1 of the kernel.
struct KernelReach {
  std::size_t first = 0;
  std::size_t count = 0;
};

KernelReach reachOf(std::size_t nx, std::size_t nk) {
  if (nx == 0 || nk == 0) return {};
  const std::size_t centre = nk / 2;
  const std::size_t first = centre >= nx - 1 ? centre - (nx - 1) : 0;
  const std::size_t last = std::min(nk - 1, centre + (nx - 1));
  return {first, last - first + 1};
}

struct FftwFree {
  void operator()(double* p) const { fftw_free(p); }
};
using FftwReals = std::unique_ptr<double[], FftwFree>;

// Room for an in-place real transform of n points: n / 2 + 1 complex values.
FftwReals zeroedTransformBuffer(std::size_t n) {
  const std::size_t reals = 2 * (n / 2 + 1);
  FftwReals buffer(fftw_alloc_real(reals));
  if (buffer == nullptr) throw std::bad_alloc();
  std::fill(buffer.get(), buffer.get() + reals, 0.0);
  return buffer;
}

// FFTW's planner is not thread-safe; running a plan is. FFTW_ESTIMATE picks the algorithm without
// trial runs, so every run of the program gives the same bits.
std::mutex& plannerMutex() {
  static std::mutex mutex;
  return mutex;
}

class InPlacePlan {
 public:
  InPlacePlan(int n, double* buffer, bool forward) {
    const std::lock_guard<std::mutex> lock(plannerMutex());
    auto* bins = reinterpret_cast<fftw_complex*>(buffer);
    plan_ = forward ? fftw_plan_dft_r2c_1d(n, buffer, bins, FFTW_ESTIMATE)
                    : fftw_plan_dft_c2r_1d(n, bins, buffer, FFTW_ESTIMATE);
    if (plan_ == nullptr) throw std::runtime_error("FFTW could not plan a transform");
  }
  ~InPlacePlan() {
    const std::lock_guard<std::mutex> lock(plannerMutex());
    fftw_destroy_plan(plan_);
  }
  InPlacePlan(const InPlacePlan&) = delete;
  InPlacePlan& operator=(const InPlacePlan&) = delete;

  void run() const { fftw_execute(plan_); }

 private:
  fftw_plan plan_;
};

}  // namespace

std::vector<float> directSameConvolution(const std::vector<float>& x, const std::vector<float>& kernel) {
  const std::ptrdiff_t nx = static_cast<std::ptrdiff_t>(x.size());
  const std::ptrdiff_t nk = static_cast<std::ptrdiff_t>(kernel.size());
  std::vector<float> out(x.size(), 0.0f);
  if (nx == 0 || nk == 0) return out;
  for (std::ptrdiff_t i = 0; i < nx; ++i) {
    const std::ptrdiff_t m = i + nk / 2;
    const std::ptrdiff_t jFirst = std::max<std::ptrdiff_t>(0, m - (nx - 1));
    const std::ptrdiff_t jLast = std::min<std::ptrdiff_t>(nk - 1, m);
    float acc = 0.0f;
    for (std::ptrdiff_t j = jFirst; j <= jLast; ++j) acc += x[static_cast<std::size_t>(m - j)] * kernel[static_cast<std::size_t>(j)];
    out[static_cast<std::size_t>(i)] = acc;
  }
  return out;
}

std::size_t smoothTransformLength(std::size_t n) {
  std::size_t best = std::numeric_limits<std::size_t>::max();
  // Every product 2^a 3^b 5^c 7^d of at least n, the smallest kept; the loops stop at the first
  // power of two at or above n.
  for (std::size_t p7 = 1;; p7 *= 7) {
    for (std::size_t p5 = p7;; p5 *= 5) {
      for (std::size_t p3 = p5;; p3 *= 3) {
        std::size_t p2 = p3;
        while (p2 < n) p2 *= 2;
        best = std::min(best, p2);
        if (p3 >= n) break;
      }
      if (p5 >= n) break;
    }
    if (p7 >= n) break;
  }
  return best;
}

std::vector<float> transformedSameConvolution(const std::vector<float>& x, const std::vector<float>& kernel) {
  std::vector<float> out(x.size(), 0.0f);
  const KernelReach reach = reachOf(x.size(), kernel.size());
  if (reach.count == 0) return out;
  // The full convolution of x with the reaching kernel values; the result starts at this offset.
  const std::size_t fullLength = x.size() + reach.count - 1;
  const std::size_t offset = kernel.size() / 2 - reach.first;
  const std::size_t n = smoothTransformLength(fullLength);
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    throw std::length_error("A convolution of more than 2^31 - 1 points is not supported");
  }

  FftwReals signal = zeroedTransformBuffer(n);
  FftwReals response = zeroedTransformBuffer(n);
  std::copy(x.begin(), x.end(), signal.get());
  std::copy(kernel.begin() + static_cast<std::ptrdiff_t>(reach.first),
            kernel.begin() + static_cast<std::ptrdiff_t>(reach.first + reach.count), response.get());
  InPlacePlan(static_cast<int>(n), signal.get(), true).run();
  InPlacePlan(static_cast<int>(n), response.get(), true).run();

  auto* a = reinterpret_cast<std::complex<double>*>(signal.get());
  const auto* b = reinterpret_cast<const std::complex<double>*>(response.get());
  for (std::size_t k = 0; k < n / 2 + 1; ++k) a[k] *= b[k];
  InPlacePlan(static_cast<int>(n), signal.get(), false).run();

  // The backward transform is unscaled: n times the convolution.
  const double scale = 1.0 / static_cast<double>(n);
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = static_cast<float>(signal[offset + i] * scale);
  return out;
}

std::vector<float> sameConvolution(const std::vector<float>& x, const std::vector<float>& kernel) {
  // The direct sum multiplies each value of x by at most min(len(x), len(kernel)) kernel values.
  const double products =
      static_cast<double>(x.size()) * static_cast<double>(std::min(x.size(), kernel.size()));
  if (products <= kDirectSumProducts) return directSameConvolution(x, kernel);
  return transformedSameConvolution(x, kernel);
}

}  // namespace Math
