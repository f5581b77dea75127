#pragma once

#include <string>

// OpenCL C sources of the three kernels built at start-up. Each kernel runs one work item per
// sample; i is the work item's global index.
namespace kernels {

// Angle of the central apodization window: resBuf[i] = timeBuf[i] * ((pi / 2) + acos) / maxTime.
// valBuf is not read.
inline const std::string centralNormalizationKernel = R"CLC(
__kernel void centeralNormalizationKernel(__global const float* timeBuf,
                                          __global const float* valBuf,
                                          const float maxTime,
                                          const float acos,
                                          __global float* resBuf) {
  const int i = get_global_id(0);
  const float k = ((M_PI_F / 2.0f) + acos) / maxTime;
  resBuf[i] = timeBuf[i] * k;
}
)CLC";

// Cosine apodization window: resBuf[i] = valBuf[i] * cos(pi * timeBuf[i] / (2 * maxTime)).
// acos is not read.
inline const std::string normalizationKernel = R"CLC(
#pragma OPENCL EXTENSION cl_khr_fp64 : enable
__kernel void normalizationKernel(__global const double* timeBuf,
                                  __global const float* valBuf,
                                  const float maxTime,
                                  const float acos,
                                  __global float* resBuf) {
  const int i = get_global_id(0);
  resBuf[i] = valBuf[i] * cospi((float)(timeBuf[i] / (maxTime * 2)));
}
)CLC";

// Quadrature detection at the main peak: the first SHIFT places of valBufReIm receive the real
// parts, the next SHIFT places the imaginary parts.
inline const std::string quadraticDetectionKernel = R"CLC(
#pragma OPENCL EXTENSION cl_khr_fp64 : enable
__kernel void quadraticDetectionKernel(__global const float* sigValBuf,
                                       __global const double* timeBuf,
                                       __global float* valBufReIm,
                                       const float timeScale,
                                       const float mainPeak,
                                       const int SHIFT) {
  const int i = get_global_id(0);
  const float value = sigValBuf[i];
  const float time = (float)(2.0 * mainPeak * timeBuf[i] / timeScale);
  valBufReIm[i] = value * cospi(time);
  valBufReIm[i + SHIFT] = value * sinpi(time);
}
)CLC";

}  // namespace kernels
