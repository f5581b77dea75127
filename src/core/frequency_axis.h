#pragma once

#include <cstddef>

// The frequencies (Hz) an opening looks at: the main line is searched between kMainLineSearchLow
// and kMainLineSearchHigh, and the spectrum it keeps spans kResultBandLow to kResultBandHigh
// around that line.
inline constexpr float kMainLineSearchLow = 1500.0f;
inline constexpr float kMainLineSearchHigh = 2500.0f;
inline constexpr float kResultBandLow = -250.0f;
inline constexpr float kResultBandHigh = 100.0f;
// The points that the pipeline resamples a shorter phase-corrected spectrum to.
inline constexpr int kResampledPoints = 6302;

// The finest frequency step (Hz) that a single-precision frequency axis reaching up to
// `largestFrequency` (Hz) still holds evenly spaced.
double finestFrequencyStep(float largestFrequency);

// The most points that a spectrum of a recording, and so any list of a processed-data file, can
// hold (see the definition for how it follows from the limits above).
std::size_t mostSpectrumPoints();
