/*
 * Maps a box-constrained problem onto an unconstrained one: each bounded parameter x is a logistic
 * function of a free variable z, so a minimiser can search z without limits. The constructor
 * checks the bounds once. toFree maps a starting point into z, operator() evaluates the objective
 * at toBounded(z) and turns its gradient into a gradient in z by the chain rule, and toBounded
 * maps the result back. Without box constraints every mapping is the identity.
 */
#include "processing/bounded_objective.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Optimiser {

namespace {

// The representable values next to the bounds, so that x never touches the box.
double justAbove(double lower, double upper) { return std::nextafter(lower, upper); }
double justBelow(double lower, double upper) { return std::nextafter(upper, lower); }

double toBoundedValue(double z, double lower, double upper) {
  // A NaN z maps to the middle of the interval, so the NaN does not spread into x.
  if (std::isnan(z)) return lower + (upper - lower) * 0.5;
  const double width = upper - lower;
  // The logistic function from whichever bound z leans to, so that x keeps its precision there.
  double x;
  if (z < 0.0) {
    const double e = std::exp(z);
    // At z = 0 both branches give the midpoint; with bounds 0 and 10, z = -2 gives 10 × e^-2 / (1
    // + e^-2) ≈ 1.19.
    x = lower + width * (e / (1.0 + e));
  } else {
    const double e = std::exp(-z);
    x = upper - width * (e / (1.0 + e));
  }
  return std::clamp(x, justAbove(lower, upper), justBelow(lower, upper));
}

// dx/dz of toBoundedValue.
double boundedSlope(double z, double lower, double upper) {
  const double e = std::exp(-std::abs(z));
  // Equals width × σ(z)(1 − σ(z)), which is symmetric in z, hence the use of |z|; with bounds 0
  // and 10 at z = 0 it is 2.5.
  return (upper - lower) * (e / ((1.0 + e) * (1.0 + e)));
}

}  // namespace

BoundedObjective::BoundedObjective(const Objective& objective, void* data, const MinimiserSettings& settings,
                                   arma::uword size)
    : objective_(objective), data_(data), bounded_(settings.boxConstraints) {
  if (!bounded_) return;
  if (settings.lowerBounds.n_elem != size || settings.upperBounds.n_elem != size) {
    throw std::invalid_argument("Optimiser: the bounds need one entry per parameter");
  }
  for (arma::uword i = 0; i < size; ++i) {
    const double lo = settings.lowerBounds(i);
    const double hi = settings.upperBounds(i);
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi)) {
      throw std::invalid_argument("Optimiser: every bound must be finite with lower < upper");
    }
  }
  lower_ = settings.lowerBounds;
  upper_ = settings.upperBounds;
}

arma::vec BoundedObjective::toFree(const arma::vec& x) const {
  if (!bounded_) return x;
  arma::vec z(x.n_elem);
  for (arma::uword i = 0; i < x.n_elem; ++i) {
    const double lo = lower_(i);
    const double hi = upper_(i);
    const double inside = std::clamp(x(i), justAbove(lo, hi), justBelow(lo, hi));
    // The logit, the inverse of toBoundedValue; clamping first keeps both logarithms finite when x
    // lies on or beyond a bound.
    z(i) = std::log(inside - lo) - std::log(hi - inside);
  }
  return z;
}

arma::vec BoundedObjective::toBounded(const arma::vec& z) const {
  if (!bounded_) return z;
  arma::vec x(z.n_elem);
  for (arma::uword i = 0; i < z.n_elem; ++i) x(i) = toBoundedValue(z(i), lower_(i), upper_(i));
  return x;
}

double BoundedObjective::operator()(const arma::vec& z, arma::vec* grad) const {
  const arma::vec x = toBounded(z);
  if (grad == nullptr) return objective_(x, nullptr, data_);

  arma::vec gradX(x.n_elem, arma::fill::zeros);
  const double value = objective_(x, &gradX, data_);
  if (!bounded_) {
    *grad = gradX;
    return value;
  }
  grad->set_size(z.n_elem);
  for (arma::uword i = 0; i < z.n_elem; ++i) (*grad)(i) = gradX(i) * boundedSlope(z(i), lower_(i), upper_(i));
  return value;
}

}  // namespace Optimiser
