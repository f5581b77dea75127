#pragma once

#include <complex>
#include <vector>

// A radix-2 transform of complex samples, computed in double precision with parallel butterfly
// passes. An empty input gives an empty output and a single sample is its own transform; any
// other length must be a power of two, otherwise std::invalid_argument is thrown.
namespace FFT {

std::vector<std::complex<float>> fast_omp_fft(std::vector<std::complex<float>> x, bool half);
std::vector<std::complex<float>> fast_omp_ifft(std::vector<std::complex<float>> x);
void cffti(int n, double* w);
void cfft2(int n, double* x, double* y, double* w, double sign);
void step(int n, int mj, double* a, double* b, double* c, double* d, double* w, double sign);
void ccopy(int n, double* x, double* y);

}  // namespace FFT
