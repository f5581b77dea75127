#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/spectrum.h"

// Small deterministic NMR-like signals for the processing tests: decaying cosines plus uniform
// noise from a fixed linear congruential generator.
namespace synthetic {

struct Line {
  double frequency;  // Hz
  double amplitude;
};

struct SignalShape {
  std::vector<Line> lines;
  int samples = 1024;
  double dt = 2e-4;        // sample spacing in the signal's time unit
  double ticksPerSecond = 1.0;
  double decayTime = 0.1;  // seconds; the envelope is exp(-t / decayTime)
  double noise = 0.0;      // half-width of the uniform noise
  std::uint32_t seed = 1;
};

inline Signal makeSignal(const SignalShape& shape) {
  Signal s;
  std::uint32_t state = shape.seed;
  for (int j = 0; j < shape.samples; ++j) {
    const double t = j * shape.dt;
    const double seconds = t / shape.ticksPerSecond;
    double v = 0.0;
    for (const Line& line : shape.lines) v += line.amplitude * std::cos(2.0 * std::numbers::pi * line.frequency * seconds);
    v *= std::exp(-seconds / shape.decayTime);
    state = state * 1664525u + 1013904223u;
    v += shape.noise * (2.0 * (state >> 8) / double(1u << 24) - 1.0);
    s.time.push_back(t);
    s.values.push_back(static_cast<float>(v));
  }
  return s;
}

// count signals of the same shape whose lines drift by driftHz from one signal to the next,
// centred on the given frequencies, each with its own noise.
inline std::vector<Signal> makeRecording(int count, SignalShape shape, double driftHz) {
  std::vector<Signal> signals;
  const std::vector<Line> centre = shape.lines;
  for (int k = 0; k < count; ++k) {
    const double offset = (k - (count - 1) / 2.0) * driftHz;
    for (std::size_t i = 0; i < centre.size(); ++i) shape.lines[i].frequency = centre[i].frequency + offset;
    shape.seed = static_cast<std::uint32_t>(k + 1);
    signals.push_back(makeSignal(shape));
  }
  return signals;
}

}  // namespace synthetic
