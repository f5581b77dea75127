#pragma once

#include <complex>

#include <armadillo>

// The scores and corrections that phase correction minimises and applies. Angles of phaseShift
// and acmeScore are in degrees.
namespace Math::PhaseShift {

arma::Col<std::complex<float>> phaseShift(arma::Col<std::complex<float>> d, float p0, float p1);
double acmeScore(arma::Col<std::complex<float>> d, float p0, float p1);
arma::Col<std::complex<float>> customPhaseCorrection(arma::Col<float> f, arma::Col<std::complex<float>> d, float a,
                                                     float b, bool flag);
double customScore(arma::Col<float> f, arma::Col<std::complex<float>> d, float a, float b);

}  // namespace Math::PhaseShift
