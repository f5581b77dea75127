#include "core/phase_shift.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace Math::PhaseShift {

namespace {

// Scales the real part of each value by sin(theta) and the imaginary part by cos(theta).
arma::Col<std::complex<float>> scaleBySineCosine(const arma::Col<std::complex<float>>& d, const arma::Col<float>& theta) {
  return arma::Col<std::complex<float>>(arma::Col<float>(arma::real(d) % arma::sin(theta)),
                                        arma::Col<float>(arma::imag(d) % arma::cos(theta)));
}

float degreesToRadians(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * std::numbers::pi / 180.0);
}

}  // namespace

arma::Col<std::complex<float>> phaseShift(arma::Col<std::complex<float>> d, float p0, float p1) {
  const float phi0 = degreesToRadians(p0);
  const float phi1 = degreesToRadians(p1);
  const auto n = static_cast<float>(d.n_elem);
  for (arma::uword k = 0; k < d.n_elem; ++k) {
    const float phi = ((static_cast<float>(k) * phi1) / n) + phi0;
    d(k) *= std::complex<float>(std::cos(phi), std::sin(phi));
  }
  return d;
}

double acmeScore(arma::Col<std::complex<float>> d, float p0, float p1) {
  const arma::Col<float> r = arma::real(phaseShift(std::move(d), p0, p1));
  if (r.is_empty()) throw std::logic_error("acmeScore: empty spectrum");

  const arma::Col<float> derivative = arma::abs(arma::diff(r) / 2.0f);
  arma::Col<float> p = derivative / arma::accu(derivative);
  p.replace(0.0f, 1.0f);
  const float entropy = arma::accu(-p % arma::log(p));

  const arma::Col<float> negative = r - arma::abs(r);
  float penalty = 0.0f;
  if (arma::accu(negative) < 0.0f) penalty = 1000.0f * arma::accu(arma::square(negative * 0.5f));

  return ((entropy + penalty) / static_cast<float>(r.n_elem)) / r.max();
}

arma::Col<std::complex<float>> customPhaseCorrection(arma::Col<float> f, arma::Col<std::complex<float>> d, float a,
                                                     float b, bool /*flag*/) {
  return scaleBySineCosine(d, arma::Col<float>(f * a + b));
}

double customScore(arma::Col<float> f, arma::Col<std::complex<float>> d, float a, float /*b*/) {
  const arma::Col<float> theta = ((f * a) * 2.0f) * std::numbers::pi_v<float> + 0.0f;
  const arma::Col<float> phases = arma::arg(scaleBySineCosine(d, theta));
  return arma::var(phases);
}

}  // namespace Math::PhaseShift
