/*
 * Tests phase correction of spectra: ACME and the custom correction reached through Processor,
 * their objective functions, and Processor::getPhase. Inputs are either a preprocessed synthetic
 * recording turned by a known zero-order angle, or realLines, which is already real and positive.
 * The checks cover the strongest peak ending real with magnitude 1, the mask of negative real
 * parts, independent results on concurrent threads, an unchanged frequency axis, objectives that
 * reject a null data pointer, and the folding of phase into 0 to 180 degrees by the sign of the
 * frequency.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

#include "processing/phase_correction.h"
#include "processing/processor.h"
#include "synthetic_signals.h"

namespace {

using cfloat = std::complex<float>;

// The averaged spectrum of a small synthetic recording (main line and a doublet), as the
// pipeline hands it to the primary correction.
Spectrum recordingSpectrum() {
  synthetic::SignalShape shape;
  // Three lines at 1924, 1817 and 1831 Hz, sampled 1024 times at 5000 Hz and decaying over 0.08 s.
  shape.lines = {{1924.0, 1.0}, {1817.0, 0.3}, {1831.0, 0.3}};
  shape.samples = 1024;
  shape.dt = 1.0 / 5000.0;
  shape.decayTime = 0.08;
  shape.noise = 0.02;
  Settings settings;
  std::atomic<int> progress{0};
  float mainFrequency = 0.0f;
  bool line = false;
  // progress, mainFrequency and line are not read afterwards; only the returned spectrum is used.
  return Processor::preprocessSignals(synthetic::makeRecording(4, shape, 0.1), progress, false, 3072, mainFrequency,
                                      line, nullptr, settings);
}

Spectrum rotated(Spectrum s, double degrees) {
  // turn is a unit complex number. For 60 degrees it is (0.5, 0.866), and multiplying every value
  // by it adds the same zero-order phase to the whole spectrum.
  const cfloat turn = std::polar(1.0f, static_cast<float>(degrees * std::numbers::pi / 180.0));
  for (cfloat& v : s.values) v *= turn;
  return s;
}

std::size_t strongest(const Spectrum& s) {
  const std::vector<float> m = s.getAbsValues();
  // max_element returns the first of equal magnitudes, so ties go to the lowest index.
  return static_cast<std::size_t>(std::max_element(m.begin(), m.end()) - m.begin());
}

TEST(PhaseCorrectionAcme, UndoesAZeroOrderPhaseError) {
  const Spectrum input = rotated(recordingSpectrum(), 60.0);
  const Spectrum out = Processor::applyACME(input);

  const cfloat peak = out.values.at(strongest(out));
  // A real part of at least 0.95 of the magnitude leaves at most about 18 degrees of phase, since
  // acos(0.95) is about 18.2 degrees.
  EXPECT_GE(peak.real(), 0.95f * std::abs(peak));
  EXPECT_FLOAT_EQ(std::abs(peak), 1.0f);
  EXPECT_EQ(out.freqs, input.freqs);
}

TEST(PhaseCorrectionAcme, MarksExactlyTheNegativeRealPartsOfTheInput) {
  Spectrum input = rotated(recordingSpectrum(), 150.0);
  input.values.at(0) = {0.0f, 0.1f};    // zero is not negative
  input.values.at(1) = {-0.0f, 0.1f};
  input.values.at(2) = {-1e-6f, 0.0f};
  std::vector<bool> mask(3, true);      // replaced, whatever it held

  Processor::applyACME(input, &mask);

  // The mask is resized to one entry per point, so its three preset entries leave no trace.
  ASSERT_EQ(mask.size(), input.size());
  EXPECT_FALSE(mask[0]);
  EXPECT_FALSE(mask[1]);
  EXPECT_TRUE(mask[2]);
  // The mask follows the input's real parts, not the corrected output's: true exactly where the
  // real part is strictly below zero.
  for (std::size_t k = 3; k < input.size(); ++k) EXPECT_EQ(mask[k], input.values[k].real() < 0.0f) << k;
}

TEST(PhaseCorrectionAcme, ConcurrentCorrectionsDoNotShareTheirSpectrum) {
  const Spectrum a = rotated(recordingSpectrum(), 60.0);
  const Spectrum b = rotated(recordingSpectrum(), -100.0);
  const Spectrum aAlone = Processor::applyACME(a);
  const Spectrum bAlone = Processor::applyACME(b);

  Spectrum aTogether;
  Spectrum bTogether;
  // Both corrections run at once, and each result must equal its solo run bit for bit.
  std::thread other([&] { bTogether = Processor::applyACME(b); });
  aTogether = Processor::applyACME(a);
  other.join();

  EXPECT_EQ(aTogether.values, aAlone.values);
  EXPECT_EQ(bTogether.values, bAlone.values);
}

// Positive real parts, no imaginary parts, over the given frequencies.
Spectrum realLines(std::vector<float> freqs) {
  std::vector<cfloat> values;
  // A peak at 3 Hz plus 0.01, so every value is strictly positive. At f = 3 the value is 1 + 0.01
  // = 1.01.
  for (const float f : freqs) values.emplace_back(1.0f / (1.0f + (f - 3.0f) * (f - 3.0f) / 4.0f) + 0.01f, 0.0f);
  return Spectrum(std::move(freqs), std::move(values));
}

TEST(PhaseCorrectionCustom, KeepsARealNonNegativeSpectrumAsItsNormalisedRealParts) {
  // With imaginary parts 0 the start point already has the lowest score (0): once with a
  // symmetric axis (the gradient there is 0), once with an axis through 0 Hz like the pipeline's
  // (no lower value along the gradient).
  std::vector<float> symmetric;
  std::vector<float> throughZero;
  // The symmetric axis runs from -39.5 to 39.5 in steps of 1; the other runs from -50 to 48.75 in
  // steps of 1.25 and includes 0.
  for (int k = -40; k < 40; ++k) {
    symmetric.push_back(static_cast<float>(k) + 0.5f);
    throughZero.push_back(static_cast<float>(k) * 1.25f);
  }
  for (const std::vector<float>& freqs : {symmetric, throughZero}) {
    const Spectrum input = realLines(freqs);
    const Spectrum out = Processor::applyCustomPS(input);
    const std::vector<float> re = reals(input.values);
    const float top = *std::max_element(re.begin(), re.end());
    ASSERT_EQ(out.size(), input.size());
    EXPECT_EQ(out.freqs, input.freqs);
    for (std::size_t k = 0; k < out.size(); ++k) {
      // The result is the input's real part divided by its largest real part.
      EXPECT_NEAR(out.values[k].real(), re[k] / top, 1e-6f) << k;
      EXPECT_EQ(out.values[k].imag(), 0.0f);
    }
  }
}

TEST(PhaseCorrectionCustom, ReturnsRealNonNegativeValuesWithALargestOfOne) {
  const Spectrum input = rotated(recordingSpectrum(), 40.0);
  const Spectrum out = Processor::applyCustomPS(input);

  EXPECT_EQ(out.freqs, input.freqs);
  float top = 0.0f;
  for (const cfloat v : out.values) {
    EXPECT_GE(v.real(), 0.0f);
    EXPECT_EQ(v.imag(), 0.0f);
    top = std::max(top, v.real());
  }
  // The largest real part must be exactly 1, with no rounding slack.
  EXPECT_EQ(top, 1.0f);
}

TEST(PhaseObjectives, NeedTheSpectrumUnderCorrection) {
  const arma::vec x = {0.0, 1.0};
  // Both objectives need the spectrum behind the data pointer; a null pointer throws instead of
  // being read.
  EXPECT_THROW(acmeLossFunc(x, nullptr, nullptr), std::invalid_argument);
  EXPECT_THROW(customLossFunc(x, nullptr, nullptr), std::invalid_argument);
}

TEST(PhaseObjectives, CustomScoreIsZeroAtTheStartPointForARealSpectrum) {
  const Spectrum s = realLines({-2.0f, -1.0f, 0.0f, 1.0f, 2.0f});
  // The objective's data is the spectrum's values and frequencies copied into Armadillo columns.
  PhaseOptData data{arma::Col<cfloat>(s.values), arma::Col<float>(s.freqs)};
  arma::vec grad;
  EXPECT_EQ(customLossFunc(arma::vec{0.0, -1.57}, &grad, &data), 0.0);
  ASSERT_EQ(grad.n_elem, 2u);
  EXPECT_EQ(grad(1), 0.0);  // the score does not depend on b
}

TEST(GetPhase, FoldsThePhaseIntoZeroTo180ByTheSideOfTheMainLine) {
  struct Case {
    cfloat value;
    float freq;
    float degrees;
  };
  // A point at exactly 0 Hz shows |phase| like the positive side.
  const std::vector<Case> cases = {{{0, 1}, 10, 90},  {{0, 1}, -10, 90}, {{1, 1}, 10, 45},
                                   {{1, 1}, -10, 135}, {{-1, 0}, 10, 0},  {{1, 0}, -10, 0},
                                   {{1, 1}, 0, 45}};
  std::vector<float> freqs;
  std::vector<cfloat> values;
  for (const Case& c : cases) {
    freqs.push_back(c.freq);
    values.push_back(c.value);
  }
  const Spectrum out = Processor::getPhase(Spectrum(freqs, values));
  EXPECT_EQ(out.freqs, freqs);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // Each point's folded phase is returned in degrees as its real part, with the imaginary part
    // exactly 0.
    EXPECT_NEAR(out.values[k].real(), cases[k].degrees, 1e-4f) << k;
    EXPECT_EQ(out.values[k].imag(), 0.0f);
  }
}

// Only the points that have both a frequency and a value are turned; neither list is read past.
TEST(GetPhase, UnequalListsTurnOnlyTheWholePoints) {
  const Spectrum moreValues = Processor::getPhase(Spectrum({10.0f}, std::vector<cfloat>{{0, 1}, {3, 4}}));
  EXPECT_EQ(moreValues.freqs, (std::vector<float>{10.0f}));
  ASSERT_EQ(moreValues.values.size(), 2u);
  EXPECT_NEAR(moreValues.values[0].real(), 90.0f, 1e-4f);
  // The value with no frequency is returned unchanged.
  EXPECT_EQ(moreValues.values[1], cfloat(3, 4));

  const Spectrum moreFreqs = Processor::getPhase(Spectrum({-10.0f, 10.0f, 20.0f}, std::vector<cfloat>{{1, 1}}));
  EXPECT_EQ(moreFreqs.freqs, (std::vector<float>{-10.0f, 10.0f, 20.0f}));
  ASSERT_EQ(moreFreqs.values.size(), 1u);
  // With one value and three frequencies, only the first point is turned, and it folds like the
  // -10 Hz case above.
  EXPECT_NEAR(moreFreqs.values[0].real(), 135.0f, 1e-4f);
}

}  // namespace
