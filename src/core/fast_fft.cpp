/*
 * Runs a radix-2 transform by passing interleaved samples back and forth between two double
 * buffers, one butterfly pass per power of two. transform packs the input, builds the twiddle
 * table with cffti and calls cfft2, whose passes call step; the result always ends in the second
 * buffer. The inverse negates each sine and divides by n.
 */
#include "core/fast_fft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace FFT {

namespace {

// Below this many samples a pass is cheaper than waking the thread team, so it runs on the
// calling thread.
constexpr int kParallelFrom = 1 << 15;

bool isPowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Transforms the samples with the given sign and returns the result interleaved (re, im, ...).
// A single sample is its own transform; other lengths must be powers of two.
std::vector<double> transform(const std::vector<std::complex<float>>& samples, double sign) {
  const std::size_t n = samples.size();
  std::vector<double> x(2 * n), y(2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    x[2 * k] = samples[k].real();
    x[2 * k + 1] = samples[k].imag();
  }
  if (n == 1) return x;
  if (!isPowerOfTwo(n)) throw std::invalid_argument("FFT: the number of samples must be a power of two");
  std::vector<double> w(n);
  const int size = static_cast<int>(n);
  cffti(size, w.data());
  cfft2(size, x.data(), y.data(), w.data(), sign);
  return y;
}

}  // namespace

std::vector<std::complex<float>> fast_omp_fft(std::vector<std::complex<float>> x, bool half) {
  const std::size_t n = x.size();
  // With half, only the first n / 2 bins are kept, so a single sample then gives an empty result.
  std::vector<std::complex<float>> out(n >> (half ? 1 : 0));
  if (n == 0) return out;
  const std::vector<double> y = transform(x, 1.0);
  for (std::size_t k = 0; k < out.size(); ++k) {
    out[k] = std::complex<float>(static_cast<float>(y[2 * k]), static_cast<float>(y[2 * k + 1]));
  }
  return out;
}

std::vector<std::complex<float>> fast_omp_ifft(std::vector<std::complex<float>> x) {
  const std::size_t n = x.size();
  std::vector<std::complex<float>> out(n);
  if (n == 0) return out;
  const std::vector<double> y = transform(x, -1.0);
  const auto count = static_cast<float>(n);
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = std::complex<float>(static_cast<float>(y[2 * k]) / count, static_cast<float>(y[2 * k + 1]) / count);
  }
  return out;
}

void cffti(int n, double* w) {
  // w[2i] and w[2i + 1] hold the cosine and sine of 2 pi i / n; step reads only entries j * mj,
  // always below n / 2.
  const double aw = 2.0 * std::numbers::pi / n;
#pragma omp parallel for schedule(static) if (n >= kParallelFrom)
  for (int i = 0; i < n / 2; ++i) {
    w[2 * i] = std::cos(aw * i);
    w[2 * i + 1] = std::sin(aw * i);
  }
}

void cfft2(int n, double* x, double* y, double* w, double sign) {
  // For a power of two this truncates to log2 n, the number of passes: n = 8 gives 2.079 / 0.688 =
  // 3.02, so m = 3.
  const int m = static_cast<int>(std::log(static_cast<double>(n)) / 0.688134638736401);
  const int half = n / 2;
  int mj = 1;
  step(n, mj, x, x + 2 * half, y, y + 2 * mj, w, sign);
  if (n == 2) return;

  bool dataInY = true;
  // The first and last passes write y, so n = 8 writes y, x, y, and n = 4 copies y back to x
  // before its last pass.
  for (int pass = 0; pass < m - 2; ++pass) {
    mj *= 2;
    double* source = dataInY ? y : x;
    double* target = dataInY ? x : y;
    step(n, mj, source, source + 2 * half, target, target + 2 * mj, w, sign);
    dataInY = !dataInY;
  }
  if (dataInY) ccopy(n, y, x);

  mj = half;
  step(n, mj, x, x + 2 * half, y, y + 2 * mj, w, sign);
}

void step(int n, int mj, double* a, double* b, double* c, double* d, double* w, double sign) {
  const int mj2 = 2 * mj;
  // Group j reads mj inputs from a and b at j * mj and writes sums to c and twiddled differences
  // to d at j * 2 mj, so no two groups write the same entries.
  const int lj = n / mj2;
#pragma omp parallel for schedule(static) if (n >= kParallelFrom)
  for (int j = 0; j < lj; ++j) {
    const int jw = j * mj;
    const int jc = j * mj2;
    const double wr = w[2 * jw];
    const double wi = sign < 0.0 ? -w[2 * jw + 1] : w[2 * jw + 1];
    for (int k = 0; k < mj; ++k) {
      const int ab = 2 * (jw + k);
      const int cd = 2 * (jc + k);
      c[cd] = a[ab] + b[ab];
      c[cd + 1] = a[ab + 1] + b[ab + 1];
      const double dr = a[ab] - b[ab];
      const double di = a[ab + 1] - b[ab + 1];
      d[cd] = wr * dr - wi * di;
      d[cd + 1] = wi * dr + wr * di;
    }
  }
}

void ccopy(int n, double* x, double* y) {
  for (int i = 0; i < 2 * n; ++i) y[i] = x[i];
}

}  // namespace FFT
