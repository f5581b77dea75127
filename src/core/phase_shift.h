#pragma once

#include <complex>

#include <armadillo>

// The scores and corrections that phase correction minimises and applies. Angles of phaseShift
// and acmeScore are in degrees. Everything runs on the calling thread; the scores use vector
// instructions and agree with the C library's sine, cosine, logarithm and arc tangent to a few
// units in the last place.
namespace Math::PhaseShift {

arma::Col<std::complex<float>> phaseShift(arma::Col<std::complex<float>> d, float p0, float p1);
double acmeScore(const arma::Col<std::complex<float>>& d, float p0, float p1);
arma::Col<std::complex<float>> customPhaseCorrection(const arma::Col<float>& f, const arma::Col<std::complex<float>>& d,
                                                     float a, float b, bool flag);
double customScore(const arma::Col<float>& f, const arma::Col<std::complex<float>>& d, float a, float b);

}  // namespace Math::PhaseShift
