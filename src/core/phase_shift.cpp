#include "core/phase_shift.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "core/simd_math.h"

namespace Math::PhaseShift {

namespace {

// The real part of a value scaled by sin(theta), the imaginary part by cos(theta).
std::complex<float> scaledBySineCosine(std::complex<float> v, float theta) {
  return {v.real() * std::sin(theta), v.imag() * std::cos(theta)};
}

void requireEqualLengths(const arma::Col<float>& f, const arma::Col<std::complex<float>>& d) {
  if (f.n_elem != d.n_elem) throw std::logic_error("The frequencies and values of a spectrum differ in length");
}

float degreesToRadians(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * std::numbers::pi / 180.0);
}

// The angle of value k of n: the zero-order phase phi0 plus k / n of the first-order phase phi1
// (radians).
float rotationAngle(int k, float phi0, float phi1, float n) { return ((static_cast<float>(k) * phi1) / n) + phi0; }

// The angle of the second correction's score at frequency f.
float customScoreAngle(float f, float a) { return ((f * a) * 2.0f) * std::numbers::pi_v<float> + 0.0f; }

// The scores are evaluated thousands of times by a minimiser, so their element loops run on the
// calling thread as vector instructions: eight values at a time on processors with AVX2, four on
// others. Both versions do the same operations in the same order, so they give the same bits.
#define QNMR_VECTOR_KERNEL __attribute__((target_clones("avx2", "default")))

// out[k] = term(k, sine and cosine of angle(k)) for k < n. The largest angle chooses the reduction
// for all of them: single precision when it allows, else double precision; angles beyond that (and
// NaN) take the C library's sine and cosine.
template <typename Angle, typename Term>
[[gnu::always_inline]] inline void withSineCosine(int n, Angle angle, Term term, float* out) {
  int small = 1;
  int wide = 1;
#pragma omp simd reduction(& : small, wide)
  for (int k = 0; k < n; ++k) {
    small &= Simd::sinCosInRange(angle(k)) ? 1 : 0;
    wide &= Simd::sinCosWideInRange(angle(k)) ? 1 : 0;
  }
  if (small == 1) {
#pragma omp simd
    for (int k = 0; k < n; ++k) out[k] = term(k, Simd::sinCos(angle(k)));
    return;
  }
#pragma omp simd
  for (int k = 0; k < n; ++k) out[k] = term(k, Simd::sinCosWide(angle(k)));
  if (wide == 1) return;
  for (int k = 0; k < n; ++k) {
    const float a = angle(k);
    if (!Simd::sinCosWideInRange(a)) out[k] = term(k, Simd::SineCosine{std::sin(a), std::cos(a)});
  }
}

// out[k] = the real part of value k rotated by its angle.
QNMR_VECTOR_KERNEL void rotatedRealParts(const std::complex<float>* d, int n, float phi0, float phi1, float* out) {
  const auto* v = reinterpret_cast<const float*>(d);
  const auto count = static_cast<float>(n);
  withSineCosine(
      n, [=](int k) { return rotationAngle(k, phi0, phi1, count); },
      [=](int k, Simd::SineCosine turn) { return v[2 * k] * turn.cosine - v[2 * k + 1] * turn.sine; }, out);
}

// out[j] = |(r[j + 1] - r[j]) / 2|.
QNMR_VECTOR_KERNEL void absoluteHalfDifferences(const float* r, int n, float* out) {
  const int last = n - 1;
#pragma omp simd
  for (int j = 0; j < last; ++j) out[j] = std::fabs((r[j + 1] - r[j]) / 2.0f);
}

// out[j] = -p ln p of the share p = derivative[j] / total, where a share of 0 counts as 1.
QNMR_VECTOR_KERNEL void entropyTerms(const float* derivative, int n, float total, float* out) {
#pragma omp simd
  for (int j = 0; j < n; ++j) {
    const float share = derivative[j] / total;
    const float term = -share * Simd::log(share);
    out[j] = share == 0.0f ? -1.0f * 0.0f : term;  // -1 ln 1
  }
}

// out[k] = the phase of value k after the second correction's scaling at its score angle.
QNMR_VECTOR_KERNEL void customScorePhases(const float* f, const std::complex<float>* d, int n, float a, float* out) {
  const auto* v = reinterpret_cast<const float*>(d);
  withSineCosine(
      n, [=](int k) { return customScoreAngle(f[k], a); },
      [=](int k, Simd::SineCosine scale) { return Simd::atan2(v[2 * k + 1] * scale.cosine, v[2 * k] * scale.sine); },
      out);
}

// The sums of x = r - |r| and of (x / 2)^2, added in Armadillo's order (even and odd indices
// apart, then together), so that they are the sums arma::accu gives.
struct NegativeSums {
  float sum = 0.0f;
  float halfSquares = 0.0f;
};

NegativeSums negativeSums(const float* r, int n) {
  float sumEven = 0.0f, sumOdd = 0.0f, squaresEven = 0.0f, squaresOdd = 0.0f;
  const auto add = [r](int k, float& sum, float& squares) {
    const float x = r[k] - std::fabs(r[k]);
    sum += x;
    squares += (x * 0.5f) * (x * 0.5f);
  };
  int k = 0;
  for (; k + 1 < n; k += 2) {
    add(k, sumEven, squaresEven);
    add(k + 1, sumOdd, squaresOdd);
  }
  if (k < n) add(k, sumEven, squaresEven);
  return {sumEven + sumOdd, squaresEven + squaresOdd};
}

int sizeOf(arma::uword n) {
  if (n > static_cast<arma::uword>(std::numeric_limits<int>::max())) throw std::length_error("Spectrum too long");
  return static_cast<int>(n);
}

}  // namespace

arma::Col<std::complex<float>> phaseShift(arma::Col<std::complex<float>> d, float p0, float p1) {
  const float phi0 = degreesToRadians(p0);
  const float phi1 = degreesToRadians(p1);
  const int n = sizeOf(d.n_elem);
  const auto count = static_cast<float>(n);
  for (int k = 0; k < n; ++k) {
    const float phi = rotationAngle(k, phi0, phi1, count);
    d[k] *= std::complex<float>(std::cos(phi), std::sin(phi));
  }
  return d;
}

double acmeScore(const arma::Col<std::complex<float>>& d, float p0, float p1) {
  if (d.is_empty()) throw std::logic_error("acmeScore: empty spectrum");
  const int n = sizeOf(d.n_elem);
  arma::Col<float> r(d.n_elem, arma::fill::none);
  rotatedRealParts(d.memptr(), n, degreesToRadians(p0), degreesToRadians(p1), r.memptr());

  // The entropy of the normalised absolute derivative, in which zeros count as ones.
  arma::Col<float> derivative(d.n_elem - 1, arma::fill::none);
  absoluteHalfDifferences(r.memptr(), n, derivative.memptr());
  arma::Col<float> terms(derivative.n_elem, arma::fill::none);
  entropyTerms(derivative.memptr(), n - 1, arma::accu(derivative), terms.memptr());
  const float entropy = arma::accu(terms);

  // The negative part r - |r| and its penalty.
  const NegativeSums negative = negativeSums(r.memptr(), n);
  const float penalty = negative.sum < 0.0f ? 1000.0f * negative.halfSquares : 0.0f;

  return ((entropy + penalty) / static_cast<float>(r.n_elem)) / r.max();
}

arma::Col<std::complex<float>> customPhaseCorrection(const arma::Col<float>& f, const arma::Col<std::complex<float>>& d,
                                                     float a, float b, bool /*flag*/) {
  requireEqualLengths(f, d);
  const arma::Col<float> theta = f * a + b;
  arma::Col<std::complex<float>> out(d.n_elem);
  for (arma::uword k = 0; k < d.n_elem; ++k) out[k] = scaledBySineCosine(d[k], theta[k]);
  return out;
}

double customScore(const arma::Col<float>& f, const arma::Col<std::complex<float>>& d, float a, float /*b*/) {
  requireEqualLengths(f, d);
  arma::Col<float> phases(d.n_elem, arma::fill::none);
  customScorePhases(f.memptr(), d.memptr(), sizeOf(d.n_elem), a, phases.memptr());
  return arma::var(phases);
}

}  // namespace Math::PhaseShift
