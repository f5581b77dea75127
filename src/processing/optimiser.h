#pragma once

#include <functional>

#include <armadillo>

// Derivative-free (Nelder-Mead) and quasi-Newton (BFGS) minimisation of a scalar function of a few
// double parameters, optionally inside a box. With box constraints on, the minimisers work on
// freely varying parameters z with x = lower + (upper - lower) / (1 + exp(-z)), so every point
// handed to the objective lies strictly inside the box.
namespace Optimiser {

// Objective value at x. When grad is not null the objective fills it (sized like x) with the
// gradient at x; data is the caller's opaque pointer, passed through unchanged.
using Objective = std::function<double(const arma::vec& x, arma::vec* grad, void* data)>;

struct MinimiserSettings {
  int iterMax = 20000;
  double gradErrTol = 1e-8;
  double relSolChangeTol = 1e-14;
  double relObjfnChangeTol = 1e-8;

  bool boxConstraints = false;
  // Finite, with lowerBounds(i) < upperBounds(i), one entry per parameter (box constraints only).
  arma::vec lowerBounds;
  arma::vec upperBounds;

  // Wolfe constants of the BFGS line search: sufficient decrease and curvature.
  double wolfeConsOne = 1e-3;
  double wolfeConsTwo = 0.9;

  double nmReflection = 1.0;
  double nmContraction = 0.5;
  double nmExpansion = 2.0;
  double nmShrink = 0.5;
};

struct MinimiserResult {
  // True when a tolerance stopped the search, false when the iteration cap did.
  bool converged = false;
  int iterations = 0;
};

// Both minimisers start at x and overwrite it with the solution. Bad settings (bounds of the wrong
// size, not finite or not ordered) throw std::invalid_argument.

// Nelder-Mead without adaptive parameters. Iterates while the relative spread of the objective
// over the simplex exceeds relObjfnChangeTol, the relative change of the simplex exceeds
// relSolChangeTol and fewer than iterMax iterations have run; x becomes the best vertex. The
// objective is never asked for a gradient.
MinimiserResult nelderMead(arma::vec& x, const Objective& objective, void* data, const MinimiserSettings& settings);

// BFGS with a strong-Wolfe line search. Gradients are taken with respect to the free parameters
// (the box transform's chain rule included). When the norm of the first gradient is at most
// gradErrTol, x is left exactly as it was. Otherwise iterates while the gradient norm exceeds gradErrTol, the
// relative change of the solution exceeds relSolChangeTol and fewer than iterMax iterations have
// run; x becomes the last point. A line search that finds no lower value ends the search there.
MinimiserResult bfgs(arma::vec& x, const Objective& objective, void* data, const MinimiserSettings& settings);

// Central finite-difference gradient of objective at x (the objective is asked for no gradient).
arma::vec centralDifferenceGradient(const Objective& objective, const arma::vec& x, void* data);

}  // namespace Optimiser
