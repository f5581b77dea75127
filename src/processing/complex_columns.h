#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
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

// Index of the first value of largest magnitude among values[0 .. count), the same index as
// firstMaxIndex(magnitudes(...)) gives. Squared magnitudes in single precision (a few float steps
// from the exact ones, infinite for the largest values) find the values that may round to the
// largest magnitude, and only those get one; a NaN first value, as there, keeps index 0.
inline std::size_t firstMaxMagnitudeIndex(const std::complex<float>* values, std::size_t count) {
  if (count == 0) throw std::logic_error("Maximum of an empty column");
  const auto square = [values](std::size_t i) {
    const float re = values[i].real();
    const float im = values[i].imag();
    return re * re + im * im;
  };
  if (std::isnan(square(0))) return 0;
  float largest = square(0);
#pragma omp simd reduction(max : largest)
  for (std::size_t i = 1; i < count; ++i) {
    const float s = square(i);
    largest = s > largest ? s : largest;
  }
  const float near = largest * (1.0f - 1e-5f);
  std::size_t best = 0;
  float bestMagnitude = std::hypot(values[0].real(), values[0].imag());
  for (std::size_t i = 1; i < count; ++i) {
    if (!(square(i) >= near)) continue;
    const float magnitude = std::hypot(values[i].real(), values[i].imag());
    if (magnitude > bestMagnitude) {
      best = i;
      bestMagnitude = magnitude;
    }
  }
  return best;
}
