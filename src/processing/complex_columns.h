#pragma once

#include <cmath>
#include <complex>
#include <stdexcept>

#include <armadillo>

// Magnitude (hypotenuse of real and imaginary part) of every value.
inline arma::Col<float> magnitudes(const arma::Col<std::complex<float>>& values) {
  arma::Col<float> out(values.n_elem);
  for (arma::uword i = 0; i < values.n_elem; ++i) out(i) = std::hypot(values(i).real(), values(i).imag());
  return out;
}

// Index of the first largest element; an empty column throws std::logic_error.
inline arma::uword firstMaxIndex(const arma::Col<float>& v) {
  if (v.is_empty()) throw std::logic_error("Maximum of an empty column");
  arma::uword best = 0;
  for (arma::uword i = 1; i < v.n_elem; ++i) {
    if (v(i) > v(best)) best = i;
  }
  return best;
}
