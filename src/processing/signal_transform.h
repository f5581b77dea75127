#pragma once

#include <complex>
#include <cstddef>

#include <armadillo>

#include "core/spectrum.h"

// The unscaled discrete Fourier transform of a real column, all n bins: the same values as
// arma::fft(v) up to single-precision rounding, computed with FFTW. The bins above n / 2 are the
// conjugates of their mirror bins. Safe to call from several threads at once.
arma::Col<std::complex<float>> realTransform(const arma::Col<float>& v);
// The same into `out`, which keeps its memory when it already has v's length.
void realTransform(const arma::Col<float>& v, arma::Col<std::complex<float>>& out);

// The transform of one signal as preprocessing takes it: apodised with a cosine window from 1 at
// time 0 to 0 at the last time, zero-filled to n samples, transformed.
arma::Col<std::complex<float>> apodisedTransform(const Signal& signal, std::size_t n);
void apodisedTransform(const Signal& signal, std::size_t n, arma::Col<std::complex<float>>& out);
