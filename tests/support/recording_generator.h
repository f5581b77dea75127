#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/spectrum.h"

namespace TestSupport {

// Parameters of a synthetic Earth's-field recording: a proton line with J doublets, exponential
// decay, white noise, a random-walk drift of the line from signal to signal and an optional
// mains comb. The same parameters (seed included) always give the same recording.
struct RecordingParameters {
  double sampleRate = 4096.0;             // Hz
  int sampleCount = 4096;
  // Hz, of the first signal. Away from multiples of 50 Hz: the weighting's mains comb zeroes about
  // -3 to +4 Hz around a line that sits on a mains harmonic, which hides couplings below ~7 Hz.
  double lineFrequency = 1925.0;
  std::vector<double> couplings{9.4};     // J in Hz; each gives lines at -J/2 and +J/2
  double couplingAmplitude = 0.4;         // of each doublet line, relative to the main line
  double t2Star = 1.0;                    // s
  double snr = 6.0;                       // main-line amplitude over noise deviation, per signal
  double driftPerSignal = 0.1;            // Hz, deviation of one random-walk step
  bool mainsComb = false;                 // harmonics of 50 Hz around the line, each off by 1-2 Hz
  std::uint32_t seed = 1;
};

// `count` signals, times in seconds from 0, values around 0 with a main-line amplitude of 1.
std::vector<Signal> generateSignals(const RecordingParameters& parameters, int count);

// A text signal file: the header "time,value,copy", then one row per sample ("copy" = value).
void writeTextSignal(const std::string& path, const Signal& signal);

// A row of a text signal table of `bytes` bytes (at least 14), its line break included: the time
// `row` in 8 digits, then a value of as many digits as fill the row, then a copy of 0.
std::string tableRowOfLength(std::size_t row, std::size_t bytes);

// A proprietary signal file: the header (span, count, 0), then one record per given sample (its
// value and two unused bytes). Fewer samples than `count` make a file that ends early.
void writeProprietarySignal(const std::string& path, std::int32_t span, std::int32_t count,
                            const std::vector<std::int16_t>& samples);

// A whole recording folder: signal_000, signal_001, ... (".csv" for text files). Proprietary
// files hold the span in microseconds and the values scaled to 16-bit samples. Returns the paths.
std::vector<std::string> writeTextRecording(const std::string& folder, const RecordingParameters& parameters,
                                            int count);
std::vector<std::string> writeProprietaryRecording(const std::string& folder, const RecordingParameters& parameters,
                                                   int count);

}  // namespace TestSupport
