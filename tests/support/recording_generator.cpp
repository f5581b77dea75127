/*
 * Builds decaying test time signals and writes them as CSV text or as a little-endian binary
 * format. Each signal is a sum of cosines, made of a main line and coupling pairs that decay with
 * T2*, an optional mains comb that does not decay, and Gaussian noise. One seeded generator draws
 * all the randomness, so a given seed always yields the same files. The writers name the files
 * signal_000, signal_001 and so on, in order.
 */
#include "support/recording_generator.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <stdexcept>

#include <fmt/format.h>

namespace TestSupport {

namespace {

constexpr double kMainsFrequency = 50.0;
constexpr double kMainsAmplitude = 0.3;
constexpr double kCombHalfWidth = 150.0;  // Hz around the line
constexpr double kProprietaryFullScale = 12000.0;

struct Line {
  double frequency;
  double amplitude;
  bool decays;  // the proton lines decay with T2*, the mains comb does not
};

// Gives a main line of amplitude 1 and, for each coupling j, a pair at plus and minus j/2. For
// example, j = 10 Hz around 2000 Hz gives lines at 1995 and 2005 Hz.
std::vector<Line> spectralLines(const RecordingParameters& p, double lineFrequency) {
  std::vector<Line> lines{{lineFrequency, 1.0, true}};
  for (const double j : p.couplings) {
    lines.push_back({lineFrequency - j / 2.0, p.couplingAmplitude, true});
    lines.push_back({lineFrequency + j / 2.0, p.couplingAmplitude, true});
  }
  return lines;
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

// Writes the low byte first: 0x0102 written with two bytes appends 0x02 and then 0x01.
void appendLittleEndian(std::string& bytes, std::uint32_t value, int byteCount) {
  for (int b = 0; b < byteCount; ++b) bytes.push_back(static_cast<char>((value >> (8 * b)) & 0xFFu));
}

std::string signalName(int index) { return fmt::format("signal_{:03}", index); }

}  // namespace

std::vector<Signal> generateSignals(const RecordingParameters& p, int count) {
  std::mt19937 random(p.seed);
  std::normal_distribution<double> unit(0.0, 1.0);
  std::uniform_real_distribution<double> wander(-2.0, 2.0);
  // Noise deviation is relative to the main line's amplitude of 1, so an snr of 20 gives 0.05.
  const double noiseDeviation = 1.0 / p.snr;
  const double phase = 0.3;

  std::vector<double> harmonics;
  // Collects the multiples of 50 Hz within 150 Hz of the line. At 1870 Hz the first is
  // ceil(1720/50)·50 = 1750, followed by 1800 up to 2000, six in all.
  if (p.mainsComb) {
    for (double h = std::ceil((p.lineFrequency - kCombHalfWidth) / kMainsFrequency) * kMainsFrequency;
         h <= p.lineFrequency + kCombHalfWidth; h += kMainsFrequency) {
      harmonics.push_back(h);
    }
  }

  // A negative count yields no signals.
  std::vector<Signal> signals(static_cast<std::size_t>(std::max(count, 0)));
  double lineFrequency = p.lineFrequency;
  for (Signal& signal : signals) {
    std::vector<Line> lines = spectralLines(p, lineFrequency);
    // Each signal draws new offsets of up to 2 Hz either way for every harmonic, so the comb
    // shifts from signal to signal.
    for (const double h : harmonics) lines.push_back({h + wander(random), kMainsAmplitude, false});
    signal.time.resize(static_cast<std::size_t>(p.sampleCount));
    signal.values.resize(static_cast<std::size_t>(p.sampleCount));
    for (std::size_t k = 0; k < signal.time.size(); ++k) {
      const double t = static_cast<double>(k) / p.sampleRate;
      const double decay = std::exp(-t / p.t2Star);
      double value = 0.0;
      for (const Line& line : lines) {
        value += line.amplitude * (line.decays ? decay : 1.0) *
                 std::cos(2.0 * std::numbers::pi * line.frequency * t + phase);
      }
      signal.time[k] = t;
      signal.values[k] = static_cast<float>(value + noiseDeviation * unit(random));
    }
    // The line frequency takes a random walk between signals. Its draw comes after the noise
    // draws, so reordering any draw changes every later signal for that seed.
    lineFrequency += p.driftPerSignal * unit(random);
  }
  return signals;
}

void writeTextSignal(const std::string& path, const Signal& signal) {
  fmt::memory_buffer text;
  fmt::format_to(std::back_inserter(text), "time,value,copy\n");
  for (std::size_t k = 0; k < signal.time.size(); ++k) {
    fmt::format_to(std::back_inserter(text), "{},{},{}\n", signal.time.at(k), signal.values.at(k),
                   signal.values.at(k));
  }
  writeBytes(path, fmt::to_string(text));
}

std::string tableRowOfLength(std::size_t row, std::size_t bytes) {
  // Needs bytes to be at least 14. The row then has exactly that length while row fits in eight
  // digits: row 3 with 20 bytes gives "00000003,0.777777,0\n".
  constexpr std::size_t kFixedBytes = 14;  // "00000000,0." ",0\n"
  return fmt::format("{:08d},0.{},0\n", row, std::string(bytes - kFixedBytes, '7'));
}

void writeProprietarySignal(const std::string& path, std::int32_t span, std::int32_t count,
                            const std::vector<std::int16_t>& samples) {
  // Writes a header of three 4-byte fields (span, count and zero), then four bytes per sample: the
  // 16-bit two's-complement value followed by two zero bytes.
  std::string bytes;
  appendLittleEndian(bytes, static_cast<std::uint32_t>(span), 4);
  appendLittleEndian(bytes, static_cast<std::uint32_t>(count), 4);
  appendLittleEndian(bytes, 0u, 4);
  for (const std::int16_t sample : samples) {
    appendLittleEndian(bytes, static_cast<std::uint16_t>(sample), 2);
    appendLittleEndian(bytes, 0u, 2);
  }
  writeBytes(path, bytes);
}

std::vector<std::string> writeTextRecording(const std::string& folder, const RecordingParameters& parameters,
                                            int count) {
  std::vector<std::string> paths;
  const std::vector<Signal> signals = generateSignals(parameters, count);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    paths.push_back(folder + "/" + signalName(static_cast<int>(i)) + ".csv");
    writeTextSignal(paths.back(), signals[i]);
  }
  return paths;
}

std::vector<std::string> writeProprietaryRecording(const std::string& folder, const RecordingParameters& parameters,
                                                   int count) {
  std::vector<std::string> paths;
  const std::vector<Signal> signals = generateSignals(parameters, count);
  // Gives the span of the whole signal in microseconds: 4096 samples at 2048 Hz give 2,000,000.
  const auto spanMicroseconds =
      static_cast<std::int32_t>(std::lround(1e6 * parameters.sampleCount / parameters.sampleRate));
  for (std::size_t i = 0; i < signals.size(); ++i) {
    const std::vector<float>& values = signals[i].values;
    const float peak = values.empty() ? 1.0f : *std::max_element(values.begin(), values.end(), [](float a, float b) {
      return std::fabs(a) < std::fabs(b);
    });
    // Scales the samples so the largest magnitude becomes 12000, within the int16 range. A peak of
    // 2.4 gives a scale of 5000, so -1.2 is stored as -6000. The 1e-6 floor keeps an all-zero
    // signal from dividing by zero.
    const double scale = kProprietaryFullScale / std::max(1e-6, static_cast<double>(std::fabs(peak)));
    std::vector<std::int16_t> samples;
    for (const float v : values) samples.push_back(static_cast<std::int16_t>(std::lround(v * scale)));
    paths.push_back(folder + "/" + signalName(static_cast<int>(i)));
    writeProprietarySignal(paths.back(), spanMicroseconds, static_cast<std::int32_t>(samples.size()), samples);
  }
  return paths;
}

}  // namespace TestSupport
