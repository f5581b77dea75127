#pragma once

#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include "core/spectrum.h"

using JCouplingPair = std::pair<float, float>;
using JCouplingList = std::vector<JCouplingPair>;

// Whether both frequencies of a pair are finite: only such a pair is stored, matched or loaded.
inline bool isFinitePair(const JCouplingPair& pair) { return std::isfinite(pair.first) && std::isfinite(pair.second); }

// Everything known about one recording: its signals, the spectrum of every processing stage, the
// J-coupling pairs, the scalar results and the match results. The processed-data file (".qnmr")
// keeps the processed spectra and the couplings, not the signals nor the scalar results.
struct PipelineData {
  float mainFrequency = 0.0f;
  float peakMagnitude = 0.0f;
  bool hasSpectralLine = false;
  std::vector<Signal> signals;
  Spectrum originalSpectrum;
  Spectrum primaryPhasedSpectrum;
  Spectrum phasedSpectrum;
  Spectrum convolvedSpectrum;
  Spectrum baselineSpectrum;
  Spectrum lineFreeSpectrum;
  Spectrum correctedSpectrum;
  Spectrum cwtSpectrum;
  Spectrum weightedSpectrum;
  std::vector<float> weightFunction;
  JCouplingPair spectralLine{0.0f, 0.0f};
  JCouplingList secondaryCouplings;
  JCouplingList jCouplings;
  float integral = -1.0f;
  float normalizedIntegral = -1.0f;
  float relaxationTime = -1.0f;
  float spectralLineWidth = -1.0f;
  float peakMagnitudeCopy = -1.0f;
  float couplingDistance = -1.0f;
  float signalToNoise = -1.0f;
  float bottomLine = 0.0f;
  std::vector<float> mainPeakFrequencies;
  std::string svmMatch = "-";
  std::string euclidMatch = "-";
  std::string sourcePath = "-";

  // Writes the processed-data file durably (see replaceFileDurably), so a failed save leaves an
  // existing file as it was. Errors raise boost::archive::archive_exception.
  void save(std::string path) const;
  // Reads a processed-data file into this record: the members it holds take the file's values and
  // every other member goes back to its default, so nothing of a recording held before remains.
  // The record changes only when the whole file was read and it holds a record a recording could
  // have given: every stored spectrum has as many values as frequencies, the weight function one
  // value per point of the line-free spectrum, and each pair list no more pairs than the spectra
  // have points, every pair two finite frequencies. Only a regular file is read (a FIFO or a
  // device is refused unopened), and no stored count makes it allocate more than the file's bytes
  // left could fill, nor more than the points of the largest spectrum a recording gives
  // (mostSpectrumPoints): a larger count is refused before anything is allocated or read for it.
  // Errors, a failed allocation included, raise ProcessedFileError, a
  // boost::archive::archive_exception whose message names the file and says why.
  void load(std::string path);
  // jCouplings flattened pair by pair: first, second, first, second, ...
  std::vector<float> getMoleculeFingerpring() const;

 private:
  static constexpr auto storedMembers() {
    return std::make_tuple(&PipelineData::primaryPhasedSpectrum, &PipelineData::mainFrequency,
                           &PipelineData::peakMagnitude, &PipelineData::phasedSpectrum,
                           &PipelineData::convolvedSpectrum, &PipelineData::cwtSpectrum,
                           &PipelineData::baselineSpectrum, &PipelineData::lineFreeSpectrum,
                           &PipelineData::correctedSpectrum, &PipelineData::weightedSpectrum,
                           &PipelineData::weightFunction, &PipelineData::spectralLine,
                           &PipelineData::secondaryCouplings, &PipelineData::jCouplings);
  }

 public:
  // The stored order of the processed-data file (not the declaration order).
  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    std::apply([&](auto... member) { ((ar & this->*member), ...); }, storedMembers());
  }
};

// A copy of every member of `record` but its signals (left empty), for work on the record that
// reads the signals where they are: a recording may hold tens of thousands of them.
PipelineData withoutSignals(const PipelineData& record);

// The stored spectra, by the names the user knows them by.
struct StoredSpectrum {
  Spectrum PipelineData::*member;
  const char* name;
};
inline constexpr StoredSpectrum kStoredSpectra[] = {
    {&PipelineData::primaryPhasedSpectrum, "primary phase-corrected spectrum"},
    {&PipelineData::phasedSpectrum, "phase-corrected spectrum"},
    {&PipelineData::convolvedSpectrum, "convolved spectrum"},
    {&PipelineData::cwtSpectrum, "CWT spectrum"},
    {&PipelineData::baselineSpectrum, "baseline"},
    {&PipelineData::lineFreeSpectrum, "line-free spectrum"},
    {&PipelineData::correctedSpectrum, "baseline-corrected spectrum"},
    {&PipelineData::weightedSpectrum, "weighted spectrum"},
};
