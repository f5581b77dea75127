#pragma once

#include <armadillo>

#include "processing/optimiser.h"

namespace Optimiser {

// The objective as the minimisers see it: a function of free parameters z. With box constraints
// off, z is x itself; with them on, x = lower + (upper - lower) / (1 + exp(-z)), kept strictly
// inside the box, and gradients are carried over to z by the chain rule.
class BoundedObjective {
 public:
  // Throws std::invalid_argument when the bounds do not fit x's size or are not finite and ordered.
  BoundedObjective(const Objective& objective, void* data, const MinimiserSettings& settings, arma::uword size);

  // The free parameters of x; a start point on or outside the box is first moved just inside it.
  arma::vec toFree(const arma::vec& x) const;
  arma::vec toBounded(const arma::vec& z) const;

  // Objective value at z; with grad given, fills it with the gradient with respect to z.
  double operator()(const arma::vec& z, arma::vec* grad) const;

 private:
  const Objective& objective_;
  void* data_;
  bool bounded_;
  arma::vec lower_;
  arma::vec upper_;
};

}  // namespace Optimiser
