#include <algorithm>
#include <cmath>
#include <limits>

#include "processing/optimiser.h"

namespace Optimiser {

arma::vec centralDifferenceGradient(const Objective& objective, const arma::vec& x, void* data) {
  // The cube root of the machine epsilon balances truncation and rounding error of the central
  // difference; the step grows with the parameter's size.
  const double relativeStep = std::cbrt(std::numeric_limits<double>::epsilon());
  arma::vec grad(x.n_elem);
  arma::vec shifted = x;
  for (arma::uword i = 0; i < x.n_elem; ++i) {
    const double step = relativeStep * std::max(std::abs(x(i)), 1.0);
    shifted(i) = x(i) + step;
    const double above = objective(shifted, nullptr, data);
    shifted(i) = x(i) - step;
    const double below = objective(shifted, nullptr, data);
    shifted(i) = x(i);
    grad(i) = (above - below) / (step + step);
  }
  return grad;
}

}  // namespace Optimiser
