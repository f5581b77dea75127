#pragma once

// The finest frequency step (Hz) that a single-precision frequency axis reaching up to
// `largestFrequency` (Hz) still holds evenly spaced.
double finestFrequencyStep(float largestFrequency);
