#pragma once

#include <complex>

#include <armadillo>

// The spectrum under phase correction, handed to the objectives through the minimiser's data
// pointer, so that corrections running at the same time never share it.
struct PhaseOptData {
  arma::Col<std::complex<float>> values;
  arma::Col<float> freqs;
};

// Objectives of the phase corrections, in the minimiser's form; data must point to the
// PhaseOptData of the spectrum under correction (a null pointer throws std::invalid_argument).
// The parameters are narrowed to float before scoring.

// ACME score at (p0, p1) in degrees; writes no gradient.
double acmeLossFunc(const arma::vec& x, arma::vec* grad, void* data);
// Phase-variance score at (a, b); a requested gradient is taken by central differences.
double customLossFunc(const arma::vec& x, arma::vec* grad, void* data);
