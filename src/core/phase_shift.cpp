#include "core/phase_shift.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace Math::PhaseShift {

namespace {

// Element-wise loops over this many values or more run on every thread; below, starting the
// threads costs more than the work. Each value is computed alone, so the results do not depend on
// the number of threads.
constexpr arma::uword kParallelFrom = 2048;

template <typename Body>
void forEachIndex(arma::uword n, Body body) {
  const long count = static_cast<long>(n);
#pragma omp parallel for schedule(static) if (n >= kParallelFrom)
  for (long k = 0; k < count; ++k) body(static_cast<arma::uword>(k));
}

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

// The rotation of value k of n by the zero-order phase phi0 plus k / n of the first-order phase
// phi1 (radians).
std::complex<float> rotation(arma::uword k, float phi0, float phi1, float n) {
  const float phi = ((static_cast<float>(k) * phi1) / n) + phi0;
  return {std::cos(phi), std::sin(phi)};
}

}  // namespace

arma::Col<std::complex<float>> phaseShift(arma::Col<std::complex<float>> d, float p0, float p1) {
  const float phi0 = degreesToRadians(p0);
  const float phi1 = degreesToRadians(p1);
  const auto n = static_cast<float>(d.n_elem);
  forEachIndex(d.n_elem, [&](arma::uword k) { d[k] *= rotation(k, phi0, phi1, n); });
  return d;
}

double acmeScore(const arma::Col<std::complex<float>>& d, float p0, float p1) {
  if (d.is_empty()) throw std::logic_error("acmeScore: empty spectrum");
  const float phi0 = degreesToRadians(p0);
  const float phi1 = degreesToRadians(p1);
  const auto n = static_cast<float>(d.n_elem);
  arma::Col<float> r(d.n_elem);
  forEachIndex(d.n_elem, [&](arma::uword k) { r[k] = (d[k] * rotation(k, phi0, phi1, n)).real(); });

  // The entropy of the normalised absolute derivative, in which zeros count as ones.
  arma::Col<float> derivative(d.n_elem - 1);
  forEachIndex(derivative.n_elem, [&](arma::uword k) { derivative[k] = std::abs((r[k + 1] - r[k]) / 2.0f); });
  const float total = arma::accu(derivative);
  arma::Col<float> p(derivative.n_elem);
  arma::Col<float> logP(derivative.n_elem);
  forEachIndex(derivative.n_elem, [&](arma::uword k) {
    const float share = derivative[k] / total;
    p[k] = share == 0.0f ? 1.0f : share;
    logP[k] = std::log(p[k]);
  });
  const float entropy = arma::accu(-p % logP);

  const arma::Col<float> negative = r - arma::abs(r);
  float penalty = 0.0f;
  if (arma::accu(negative) < 0.0f) penalty = 1000.0f * arma::accu(arma::square(negative * 0.5f));

  return ((entropy + penalty) / static_cast<float>(r.n_elem)) / r.max();
}

arma::Col<std::complex<float>> customPhaseCorrection(const arma::Col<float>& f, const arma::Col<std::complex<float>>& d,
                                                     float a, float b, bool /*flag*/) {
  requireEqualLengths(f, d);
  const arma::Col<float> theta = f * a + b;
  arma::Col<std::complex<float>> out(d.n_elem);
  forEachIndex(d.n_elem, [&](arma::uword k) { out[k] = scaledBySineCosine(d[k], theta[k]); });
  return out;
}

double customScore(const arma::Col<float>& f, const arma::Col<std::complex<float>>& d, float a, float /*b*/) {
  requireEqualLengths(f, d);
  const arma::Col<float> theta = ((f * a) * 2.0f) * std::numbers::pi_v<float> + 0.0f;
  arma::Col<float> phases(d.n_elem);
  forEachIndex(d.n_elem, [&](arma::uword k) { phases[k] = std::arg(scaledBySineCosine(d[k], theta[k])); });
  return arma::var(phases);
}

}  // namespace Math::PhaseShift
