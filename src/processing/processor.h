#pragma once

#include <atomic>
#include <complex>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <armadillo>

#include "core/pipeline_data.h"
#include "core/settings.h"
#include "core/spectrum.h"

// The processing stages: static operations that turn signals into spectra and spectra into
// results. Stages that depend on settings take them as an argument (the running job's working
// copy), never from the application's global settings.
class Processor {
 public:
  // --- Preprocessing, phase correction, signal operations ---

  // Signal preprocessing. Turns the signals of one recording into their averaged spectrum: each
  // signal is apodised, zero-filled by zeroFill (with settings.fastZeroExtension, up to the next
  // power of two of at least length + zeroFill) and transformed; the transforms are filtered by
  // main-peak position, optionally aligned on signal 0's main peak, and averaged. The result is
  // cut to -250 ... 100 Hz around the main line, in Hz relative to it, with a largest magnitude
  // of 1. progress is incremented once per transformed signal, from several threads. Rewrites
  // settings.timeUnits ("s" to "us" for a sampling rate below 100) and, with
  // settings.autoFilteringRate, settings.meanStdThreshold. Signals that differ in length or
  // sampling interval from signal 0, or a recording whose every signal holds one value in all its
  // samples, throw std::runtime_error. The transforms run on as many
  // threads as fit in half of memoryAvailable (bytes; when not given, the memory available as
  // availableMemoryFor measures it for them). The call throws std::runtime_error before it
  // changes or allocates anything when not even one thread's transform fits, when the stages after
  // the transforms would not fit in that half for the result spectrum, or when the frequency step
  // is too fine for single-precision frequencies to stay evenly spaced.
  static Spectrum preprocessSignals(const std::vector<Signal>& signals, std::atomic<int>& progress,
                                    bool proprietaryDevice, int zeroFill, float& mainFrequency, bool& hasSpectralLine,
                                    std::vector<float>* mainPeakFrequencies, Settings& settings,
                                    std::optional<std::size_t> memoryAvailable = std::nullopt);
  // The frequency at the middle of the region where values reach two thirds of their maximum.
  static float mainFreqBalanced(arma::Col<float> freqs, arma::Col<float> values);
  // Mean over the signals of (head maximum - mean) / (tail maximum - mean), with the first 50 and
  // the last 10 values (fewer when a signal is shorter). Only the signals whose ratio has a meaning
  // count: both maxima above the mean and the ratio finite. 0 when no signal's ratio has one (or
  // for no signals), so the result is never NaN nor infinite and every meaningful one is positive.
  static float signalToNoise(const std::vector<Signal>& signals);

  // Phase correction. Primary: zero- and first-order angles minimising the ACME score (Nelder-Mead),
  // applied and normalised to a largest magnitude of 1. A given negativeMask is set to one bit per
  // point, true where the input's real part is below 0.
  static Spectrum applyACME(Spectrum spectrum, std::vector<bool>* negativeMask = nullptr);
  // Secondary: the parameters minimising the phase-variance score (BFGS); returns the corrected
  // magnitudes divided by their largest.
  static Spectrum applyCustomPS(Spectrum spectrum);
  // Per-point phase in degrees folded into [0, 180): |phase| at non-negative frequencies,
  // 180 - |phase| at negative ones.
  static Spectrum getPhase(Spectrum spectrum);

  // Signal operations. Cosine apodisation in place (central window with settings.centralApodization).
  static void normalizeSignal(Signal& signal, const Settings& settings);
  // Zero padding (times continued with the first step) to the power of two above length + n.
  static void extendSignal(Signal& signal, int n);
  // Radix-2 transform with a frequency axis in Hz from 0; half keeps the non-negative half. The
  // number of samples must be a power of two (at least 2), or 0 for an empty spectrum.
  static Spectrum FFT(SignalComplex signal, double rate, bool half);
  // The values mixed with exp(i 2 pi frequency t), t in seconds.
  static arma::Col<std::complex<float>> quadraticDetection(Signal signal, float frequency, const Settings& settings);
  // Times and the exponential decay fitted through the local maxima (1 at t = 0); writes
  // -2 / (ticks per second * slope) to standard error.
  static std::pair<std::vector<float>, std::vector<float>> fit_decay(Signal signal, const Settings& settings);

  // --- Conditioning, wavelet stage, peaks, J-couplings, similarity ---

  // Spectrum conditioning. Spectra taken by value are copies: the result is the changed copy.
  // Resamples to n uniform points between the lowest and highest frequency (unless the spectrum
  // already has more than n points); the values become the interpolated real parts.
  static void interpolateSpectrum(Spectrum& spectrum, int n);
  // Magnitudes smoothed with the raised-cosine kernel, scaled back to the input's peak magnitude. A
  // main line too narrow for any kernel of the grid (one without a non-zero value) leaves the
  // magnitudes as they are, scaled the same way.
  static Spectrum applyConvolution(Spectrum spectrum, const Settings& settings);
  // Baseline through the strict local minima of the magnitude, never above the magnitude.
  static Spectrum calculateBaseline(Spectrum spectrum);
  // Magnitude minus baseline magnitude, point by point.
  static Spectrum correctBaseline(Spectrum spectrum, Spectrum baseline);
  // Band of the main spectral line: the nearest magnitude minima below and above 0 Hz.
  static JCouplingPair calculateSpectralLine(Spectrum spectrum);
  // Zeroes every point within the band, both edges included.
  static Spectrum eliminateSpectralLine(Spectrum spectrum, JCouplingPair spectralLine);
  static Spectrum applyWeightFunction(Spectrum spectrum, float offset, const Settings& settings);
  // Scales so that the largest magnitude (vector: the largest value) becomes target. One whose
  // largest magnitude (value) is 0, such as an all-zero wavelet row, has nothing to scale to and
  // stays as it is.
  static Spectrum rescale(Spectrum spectrum, float target);
  static std::vector<float> rescale(std::vector<float> v, float target);
  // Plain sum of magnitudes from the grid point of the lower edge up to, not including, the grid
  // point of the upper edge.
  static double calculateIntegral(Spectrum spectrum, JCouplingPair spectralLine);
  static double calculateNormalizedIntegral(Spectrum spectrum, JCouplingPair spectralLine);
  // Median magnitude within -25 ... 25 Hz of the spectrum smoothed with a fivefold kernel stretch.
  static float getBottomLine(Spectrum spectrum, const Settings& settings);
  // The points with lo <= frequency <= hi.
  static Spectrum cutByFreq(Spectrum spectrum, float lo, float hi);
  static void normalizeSpectrum(Spectrum& spectrum);

  // Wavelet stage (Mexican-hat transform of the real parts).
  // Keeps the bands -b ... -a and their mirror images by index about 0 Hz, clips negatives to 0.
  static void normalizeCWT(std::vector<float> freqs, std::vector<float>& row, float a, float b);
  // Transforms with the widths 1 ... n-1 and returns the index of the row with the largest sum
  // after normalisation, with that row.
  static std::pair<int, std::vector<float>> findOptimalCwt(Spectrum spectrum, int n);
  static std::vector<float> integralCWT(Spectrum spectrum, int n);

  // Peaks and J-coupling pairs.
  // Slope of the magnitude between neighbouring points (one entry fewer than points).
  static std::vector<float> findDerivative(Spectrum spectrum);
  // Frequencies of the local extrema of the magnitude, by sign changes of the derivative.
  static std::vector<float> findPeaks(Spectrum spectrum, bool minima, bool strict);
  // Pairs of strong peaks mirrored about the main line, aligned on reference, widest first. A
  // pair that cannot be placed on reference is left out, and `leftOut` receives why (alignPeaks).
  static JCouplingList findJCouplings(Spectrum reference, Spectrum searched, JCouplingPair spectralLine,
                                      const Settings& settings, std::string* leftOut = nullptr);
  // Alternative finder ranking the peaks of each side by magnitude; aligned on reference.
  static JCouplingList symmetry_findJCouplings(Spectrum reference, Spectrum searched,
                                               JCouplingPair spectralLine, const Settings& settings);
  // The candidate list whose members sit on the largest magnitudes (the first on equal scores).
  static JCouplingList peakSelection(Spectrum spectrum, std::vector<JCouplingList> candidates);
  // Pairs within a hundredth of a hertz of the first pair of their list, sorted, duplicates removed.
  static JCouplingList getPeaksIntersection(std::vector<JCouplingList> lists);

  // Similarity of two recordings in percent (0 ... 100), from the width of each one's first pair
  // and the area under its original spectrum. Throws NoOriginalSpectrum when either has no
  // original spectrum, and std::out_of_range when neither has a J-coupling pair.
  static double calcSimilarityRate(const PipelineData& a, const PipelineData& b);
};

// A similarity rate asked of a recording without its original spectrum, such as one loaded from a
// processed-data file, which does not keep it: its area is unknown, so there is no rate.
class NoOriginalSpectrum : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};
