// Writes the seed corpora: small valid files of every kind the application reads, made from
// synthetic recordings. Usage: make_fuzz_seeds <corpus folder>; one sub-folder per fuzz target.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analysis/db_manager.h"
#include "core/pipeline_data.h"
#include "core/settings.h"
#include "core/settings_file.h"
#include "support/recording_generator.h"

namespace fs = std::filesystem;

namespace {

// Short signals keep the seeds small: libFuzzer mutates small inputs best.
std::vector<Signal> shortSignals(int samples, int count, std::uint32_t seed) {
  // A 40 Hz line sampled at 256 Hz with couplings of 9.4 and 3.0; processedRecord below reuses 40
  // as the main frequency.
  TestSupport::RecordingParameters parameters;
  parameters.sampleCount = samples;
  parameters.sampleRate = 256.0;
  parameters.lineFrequency = 40.0;
  parameters.couplings = {9.4, 3.0};
  parameters.seed = seed;
  return TestSupport::generateSignals(parameters, count);
}

std::vector<std::int16_t> samplesOf(const Signal& signal) {
  std::vector<std::int16_t> samples;
  // Each value is scaled by 8000 and truncated toward zero: 0.5 becomes 4000, -0.25 becomes -2000.
  for (const float v : signal.values) samples.push_back(static_cast<std::int16_t>(v * 8000.0f));
  return samples;
}

// A spectrum of a signal's samples on a 0.5 Hz axis (real part the sample, imaginary its half).
Spectrum spectrumOf(const Signal& signal) {
  Spectrum spectrum;
  for (std::size_t i = 0; i < signal.values.size(); ++i) {
    // Point i sits at 0.5 i - 4 Hz, so 24 samples span -4 to 7.5 Hz; a value of 0.2 becomes 0.2 +
    // 0.1i.
    spectrum.push(0.5f * static_cast<float>(i) - 4.0f, std::complex<float>(signal.values[i], signal.values[i] / 2));
  }
  return spectrum;
}

// The line table of a spectrum, with `separator` between columns and `lead` before each line.
void writeLineTable(const std::string& path, const Spectrum& spectrum, const std::string& lead,
                    const std::string& separator) {
  std::ofstream out(path);
  for (std::size_t i = 0; i < spectrum.size(); ++i) {
    // Each line holds frequency, real and imaginary part; the three line-table seeds differ only
    // in lead and separator.
    out << lead << spectrum.freqs[i] << separator << spectrum.values[i].real() << separator
        << spectrum.values[i].imag() << '\n';
  }
}

PipelineData processedRecord(const Signal& signal) {
  PipelineData d;
  d.mainFrequency = 40.0f;
  d.peakMagnitude = 1.0f;
  const Spectrum spectrum = spectrumOf(signal);
  // All eight stored spectra are the same, so every one is whole and as long as the weight
  // function.
  for (Spectrum* s : {&d.primaryPhasedSpectrum, &d.phasedSpectrum, &d.convolvedSpectrum, &d.cwtSpectrum,
                      &d.baselineSpectrum, &d.lineFreeSpectrum, &d.correctedSpectrum, &d.weightedSpectrum}) {
    *s = spectrum;
  }
  d.weightFunction.assign(spectrum.size(), 0.5f);  // one weight per line-free point
  d.spectralLine = {-1.5f, 1.5f};
  d.secondaryCouplings = {{-3.0f, 3.0f}};
  d.jCouplings = {{-4.7f, 4.7f}, {-1.5f, 1.5f}};
  return d;
}

void writeSettings(const std::string& path, const Settings& settings, const ConditionsSettings& conditions) {
  Saver::Settings::setPath(path);
  Saver::Settings::save(settings, conditions);
}

void writeDatabase(const std::string& path, const std::vector<PipelineData>& molecules) {
  DBManager db;
  db.openOrCreateDB(path);
  // Pre-increment numbers the titles from 1; an empty list still opens or creates the database
  // with no molecule added.
  int n = 0;
  for (const PipelineData& molecule : molecules) db.addMolecule(fmt::format("Molecule {}", ++n), molecule);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  // One sub-folder per fuzz target; at() joins a target folder and a file name.
  for (const char* target : {"text_signal", "proprietary_signal", "line_table", "processed_data", "settings",
                             "database"}) {
    fs::create_directories(root / target);
  }
  const auto at = [&](const char* target, const char* name) { return (root / target / name).string(); };

  // Two 24-sample signals from seed 1: the first feeds the signal, record and database seeds, the
  // second the line tables and the database's second molecule.
  const std::vector<Signal> signals = shortSignals(24, 2, 1);
  const Signal& small = signals[0];

  TestSupport::writeTextSignal(at("text_signal", "signal_24_rows.csv"), small);
  // The same signal cut to its first 21 time and value entries.
  TestSupport::writeTextSignal(at("text_signal", "signal_21_rows.csv"),
                               Signal{{small.time.begin(), small.time.begin() + 21},
                                      {small.values.begin(), small.values.begin() + 21}});

  TestSupport::writeProprietarySignal(at("proprietary_signal", "signal_24"), 93750, 24, samplesOf(small));
  TestSupport::writeProprietarySignal(at("proprietary_signal", "signal_negative_span"), -4000, 3,
                                      {120, -7, 33});

  const Spectrum spectrum = spectrumOf(signals[1]);
  writeLineTable(at("line_table", "single_spaces.txt"), spectrum, "", " ");
  writeLineTable(at("line_table", "leading_space_two_spaces.txt"), spectrum, " ", "  ");
  writeLineTable(at("line_table", "tabs.txt"), spectrum, "", "\t");

  // A well-formed record and a default-constructed one, saved before the damaged variants.
  processedRecord(small).save(at("processed_data", "recording.qnmr"));
  PipelineData empty;
  empty.save(at("processed_data", "empty_record.qnmr"));
  // Each damaged record starts from a fresh processedRecord so it carries a single defect: here
  // the phased spectrum is one value short of its frequencies.
  PipelineData damaged = processedRecord(small);
  damaged.phasedSpectrum.values.pop_back();
  damaged.save(at("processed_data", "spectrum_missing_a_value.qnmr"));
  damaged = processedRecord(small);
  // 25 weights against 24 line-free points.
  damaged.weightFunction.push_back(0.0f);
  damaged.save(at("processed_data", "weight_function_too_long.qnmr"));
  damaged = processedRecord(small);
  // 25 pairs for a 24-point record.
  damaged.jCouplings.assign(small.values.size() + 1, {-4.7f, 4.7f});
  damaged.save(at("processed_data", "more_pairs_than_points.qnmr"));
  damaged = processedRecord(small);
  // An infinite frequency in the only secondary pair.
  damaged.secondaryCouplings.front().second = std::numeric_limits<float>::infinity();
  damaged.save(at("processed_data", "infinite_pair.qnmr"));

  // Default-constructed settings, then a second file with a few fields and conditions set.
  writeSettings(at("settings", "defaults.nmrset"), Settings{}, ConditionsSettings{});
  Settings custom;
  custom.timeUnits = "ms";
  custom.knnK = 3;
  custom.symmetricSearch = true;
  ConditionsSettings conditions;
  conditions.moleculeRecognition.target = "Ethanol";
  conditions.jCoupling = {1.0f, 9.5f, "J-Coupling", true};
  writeSettings(at("settings", "custom.nmrset"), custom, conditions);

  writeDatabase(at("database", "empty.db3"), {});
  // Two molecules from the two signals, titled Molecule 1 and Molecule 2.
  writeDatabase(at("database", "two_molecules.db3"), {processedRecord(small), processedRecord(signals[1])});
  return 0;
}
