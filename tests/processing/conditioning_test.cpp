/*
 * Checks the Processor steps that condition a spectrum, each against small synthetic spectra whose
 * expected output can be worked out by hand. Interpolation resamples to a fixed count, and
 * convolution smooths magnitudes. Math's direct and transform-based same-length convolutions are
 * held to agree within the direct sum's rounding, and the work must grow about linearly with the
 * points. The baseline, spectral-line, weighting, rescaling, integral, cut, bottom-line and
 * normalization tests fix which grid points are included. They also fix what empty or too-short
 * input gives or throws, and that magnitudes rather than complex values are used.
 */
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/custom_math.h"
#include "core/same_convolution.h"
#include "processing/processor.h"
#include "processing/synthetic_spectra.h"
#include "support/work_measures.h"

namespace {

using synthetic::fromShape;
using synthetic::grid;

// Grid -6 ... 6 Hz (step 0.5) whose magnitude has strict minima at -3, -1.5, 2 and 4 Hz.
Spectrum spectrumWithLineMinima() {
  return fromShape(grid(-6.0, 0.5, 25), [](float f) {
    // d starts far above any distance on this 12 Hz wide grid; each point's value is then 1 plus
    // its distance to the nearest centre, e.g. -2.5 Hz gives 1.5 and -3 Hz gives 1.
    double d = 1e9;
    for (const double c : {-3.0, -1.5, 2.0, 4.0}) d = std::min(d, std::fabs(f - c));
    return 1.0 + d;
  });
}

TEST(ConditioningInterpolation, LeavesALargerSpectrumUnchanged) {
  // 8192 points is more than the 6302 asked for, so freqs and values must come back exactly as
  // they were.
  Spectrum s = fromShape(grid(-250.0, 350.0 / 8192, 8192), [](float f) { return f; });
  const Spectrum before = s;
  Processor::interpolateSpectrum(s, 6302);
  EXPECT_EQ(s.freqs, before.freqs);
  EXPECT_EQ(s.values, before.values);
}

TEST(ConditioningInterpolation, ResamplesToNPointsBelowTheHighestFrequency) {
  const std::vector<float> freqs = grid(-250.0, 350.0 / 4095, 4096);
  std::vector<std::complex<float>> values;
  // Imaginary parts of 5 let the test see that resampling keeps only the real parts.
  for (const float f : freqs) values.emplace_back(2.0f * f + 1.0f, 5.0f);
  Spectrum s(freqs, values);

  Processor::interpolateSpectrum(s, 6302);

  ASSERT_EQ(s.size(), 6302u);
  ASSERT_EQ(s.values.size(), 6302u);
  // The new step divides the 350 Hz span by n rather than n - 1, 350 / 6302 ≈ 0.0555 Hz, so the
  // last point lands one step below the old highest frequency of 100 Hz.
  const float step = (freqs.back() - freqs.front()) / 6302.0f;
  EXPECT_FLOAT_EQ(s.freqs.front(), freqs.front());
  // The grid accumulates its step in single precision; one step is about 0.056 Hz.
  EXPECT_NEAR(s.freqs.back(), freqs.back() - step, 1e-2);
  for (std::size_t i = 0; i < s.size(); i += 97) {
    EXPECT_EQ(s.values[i].imag(), 0.0f);
    // A linear real part resamples to the same line up to rounding, so every 97th point is checked
    // against 2f + 1.
    EXPECT_NEAR(s.values[i].real(), 2.0f * s.freqs[i] + 1.0f, 2e-3);  // the real parts, resampled
  }
}

TEST(ConditioningInterpolation, ResamplingTwiceShrinksTheGridAgain) {
  Spectrum s = fromShape(grid(0.0, 1.0, 100), [](float f) { return f; });
  // A spectrum of exactly n points is still resampled; only a larger one is left alone. The step
  // becomes 99 / 100 = 0.99 Hz, putting the last point at 98.01 Hz.
  Processor::interpolateSpectrum(s, 100);
  const float firstLast = s.freqs.back();
  EXPECT_NEAR(firstLast, 99.0f - 0.99f, 1e-3);
  // The second pass spans 98.01 Hz with a step of 0.9801 Hz, ending near 97.03 Hz: each pass loses
  // one step at the top.
  Processor::interpolateSpectrum(s, 100);
  EXPECT_LT(s.freqs.back(), firstLast);
  EXPECT_EQ(s.size(), 100u);
}

TEST(ConditioningInterpolation, EmptySpectrumStaysEmpty) {
  Spectrum s;
  Processor::interpolateSpectrum(s, 6302);
  EXPECT_EQ(s.size(), 0u);
  EXPECT_TRUE(s.values.empty());
}

TEST(ConditioningConvolution, SmoothsMagnitudesAndKeepsThePeak) {
  const std::vector<float> freqs = grid(-20.0, 0.05, 801);
  std::vector<std::complex<float>> values;
  // Purely imaginary values make the smoothed result, whose imaginary parts must be 0, a function
  // of the magnitudes alone.
  for (const float f : freqs) values.emplace_back(0.0f, static_cast<float>(synthetic::lorentz(f, 0.0, 3.0, 1.0)));
  const Spectrum s(freqs, values);

  const Spectrum c = Processor::applyConvolution(s, Settings{});

  ASSERT_EQ(c.size(), s.size());
  EXPECT_EQ(c.freqs, s.freqs);
  float peak = 0.0f;
  for (const auto& v : c.values) {
    EXPECT_EQ(v.imag(), 0.0f);
    peak = std::max(peak, v.real());
  }
  // The largest smoothed magnitude must equal the input's peak of 3, so smoothing keeps the peak
  // height.
  EXPECT_NEAR(peak, 3.0f, 1e-5);
  // Smoothing widens the line: its shoulders rise relative to the kept peak.
  EXPECT_GT(c.values[400 + 40].real(), s.getAbsValues()[400 + 40]);
}

TEST(ConditioningConvolution, NeedsTwoPoints) {
  // One point is too few to smooth and throws out_of_range; getBottomLine on an empty spectrum
  // throws the same.
  EXPECT_THROW(Processor::applyConvolution(Spectrum({1.0f}, std::vector<float>{1.0f}), Settings{}),
               std::out_of_range);
  EXPECT_THROW(Processor::getBottomLine(Spectrum(), Settings{}), std::out_of_range);
}

// A spectrum's magnitudes as the pipeline smooths them: a line, its doublet, a slow background
// and noise, all positive.
std::vector<float> recordingMagnitudes(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(0.0f, 0.02f);
  std::vector<float> x;
  for (int i = 0; i < n; ++i) {
    // f runs from -250 Hz up to, but not including, 100 Hz, the span used by the interpolation
    // tests.
    const double f = -250.0 + 350.0 * i / n;
    x.push_back(static_cast<float>(synthetic::lorentz(f, 0.0, 1.0, 1.0) + synthetic::lorentz(f, -4.7, 0.3) +
                                   synthetic::lorentz(f, 4.7, 0.3) + 0.05 * std::exp(-std::fabs(f) / 80.0)) +
                noise(random));
  }
  return x;
}

std::vector<float> raisedCosineKernel(int n) {
  // n points from -1 to 1 + 1/n; for n = 40 the last is 1.025.
  return Math::raisedCosine(Math::linspace(-1.0f, static_cast<float>(1.0 / n + 1.0), n), 1.0f);
}

// Spectrum lengths and kernel lengths as ordinary recordings give them, and long ones, also
// kernels longer than the spectrum (odd and even).
TEST(ConditioningConvolution, TransformsAgreeWithTheDirectSumWithinItsRounding) {
  const std::vector<std::pair<int, int>> cases{{6302, 40}, {6302, 201}, {4600, 1000}, {6302, 6302},
                                               {3000, 9001}, {3000, 8000}, {60000, 3000}, {1, 1}, {7, 2}};
  for (const auto& [n, k] : cases) {
    SCOPED_TRACE(::testing::Message() << n << " points, kernel " << k);
    // Seeding with n + k gives each case its own noise while keeping every run reproducible.
    const std::vector<float> x = recordingMagnitudes(n, static_cast<unsigned>(n + k));
    const std::vector<float> kernel = raisedCosineKernel(k);
    const std::vector<float> direct = Math::directSameConvolution(x, kernel);
    const std::vector<float> transformed = Math::transformedSameConvolution(x, kernel);
    ASSERT_EQ(transformed.size(), direct.size());
    // Every term is positive, so the direct sum's rounding is at most terms * eps * |sum|.
    const float terms = static_cast<float>(std::min(n, k));
    for (std::size_t i = 0; i < direct.size(); ++i) {
      ASSERT_NEAR(transformed[i], direct[i], terms * std::numeric_limits<float>::epsilon() * direct[i]) << i;
    }
  }
}

TEST(ConditioningConvolution, ShortWorkKeepsTheDirectSumBitForBit) {
  for (const auto& [n, k] : std::vector<std::pair<int, int>>{{6302, 40}, {6302, 1000}, {4600, 3000}}) {
    const std::vector<float> x = recordingMagnitudes(n, 7);
    const std::vector<float> kernel = raisedCosineKernel(k);
    // Exact equality here requires sameConvolution to give the direct sum's bits for these sizes,
    // not just values within rounding.
    EXPECT_EQ(Math::sameConvolution(x, kernel), Math::directSameConvolution(x, kernel))
        << n << " points, kernel " << k;
  }
  // An empty input gives an empty output.
  EXPECT_EQ(Math::sameConvolution({}, {1.0f}), std::vector<float>{});
  // An empty kernel gives zeros of the input's length from both functions.
  EXPECT_EQ(Math::sameConvolution({1.0f, 2.0f}, {}), (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(Math::transformedSameConvolution({1.0f, 2.0f}, {}), (std::vector<float>{0.0f, 0.0f}));
}

TEST(ConditioningConvolution, TransformLengthsHaveOnlySmallPrimeFactors) {
  const std::vector<std::pair<std::size_t, std::size_t>> cases{
      {1, 1}, {2, 2}, {11, 12}, {13, 14}, {97, 98}, {1025, 1029}, {1048577, 1049760}};
  for (const auto& [n, length] : cases) EXPECT_EQ(Math::smoothTransformLength(n), length) << n;
}

// A noise spectrum whose largest point lies far from 0 Hz: its half-height points' absolute
// frequencies make a kernel about as long as the spectrum. The transforms' work grows about in
// proportion to the length; the direct sum's would grow with its square (minutes at 200,000
// points).
TEST(ConditioningConvolution, OffCentreMaximumStaysQuick) {
  const auto offCentre = [](int points) {
    Spectrum s = synthetic::noiseSpectrum(points);
    s.values[static_cast<std::size_t>(points / 10)] = 1.0f;  // the largest point, near -215 Hz
    return s;
  };
  const Spectrum small = offCentre(10000);
  const Spectrum large = offCentre(100000);
  Settings settings;
  // A kernel longer than half of 100,000 points is what would make a direct sum's work grow with
  // the square of the length.
  ASSERT_GT(large.getConvPts(settings.convStretch), 100000 / 2);

  Spectrum c;
  float bottom = 0.0f;
  // The same work runs at 10,000 and at 100,000 points. The measured growth must stay below
  // kLinearGrowthBound, which a hundredfold quadratic rise would break.
  const double growth = TestSupport::growthOf(
      [&] {
        Processor::applyConvolution(small, settings);
        Processor::getBottomLine(small, settings);
      },
      [&] {
        c = Processor::applyConvolution(large, settings);
        bottom = Processor::getBottomLine(large, settings);
      });

  EXPECT_LT(growth, TestSupport::kLinearGrowthBound) << "ten times the points";
  ASSERT_EQ(c.size(), large.size());
  const std::vector<float> smoothed = c.getAbsValues();
  // After smoothing, the largest magnitude is still the spike's height of 1.
  EXPECT_FLOAT_EQ(*std::max_element(smoothed.begin(), smoothed.end()), 1.0f);
  EXPECT_TRUE(std::isfinite(bottom));
}

TEST(ConditioningBaseline, WithoutStrictMinimaIsTheMagnitude) {
  // Magnitudes rise steadily from 0 to 19 with no interior strict minimum, so there is nothing to
  // draw a baseline between.
  const Spectrum s = fromShape(grid(0.0, 1.0, 20), [](float f) { return -f; });
  const Spectrum b = Processor::calculateBaseline(s);
  EXPECT_EQ(b.getAbsValues(), s.getAbsValues());
  // An empty spectrum gives an empty baseline.
  EXPECT_EQ(Processor::calculateBaseline(Spectrum()).size(), 0u);
}

TEST(ConditioningBaseline, RunsLinearlyBetweenMinimaAndIsZeroOutside) {
  // Strict minima at 10 Hz (magnitude 1) and 20 Hz (magnitude 3).
  const Spectrum s = fromShape(grid(0.0, 0.5, 61), [](float f) {
    return f < 15.0f ? 1.0f + std::fabs(f - 10.0f) : 3.0f + std::fabs(f - 20.0f);
  });
  const Spectrum b = Processor::calculateBaseline(s);
  const std::vector<float> magnitude = s.getAbsValues();

  ASSERT_EQ(b.size(), s.size());
  for (std::size_t i = 0; i < b.size(); ++i) {
    const float f = b.freqs[i];
    const float v = b.values[i].real();
    // The baseline never exceeds the magnitude.
    EXPECT_LE(v, magnitude[i]);
    if (f < 10.0f || f > 20.0f) {
      EXPECT_EQ(v, 0.0f) << "at " << f;
    } else {
      // The chord climbs from 1 at 10 Hz to 3 at 20 Hz, a slope of 0.2; at 15 Hz the baseline is
      // 2.
      EXPECT_NEAR(v, 1.0f + 0.2f * (f - 10.0f), 1e-5) << "at " << f;
    }
  }
}

TEST(ConditioningBaseline, NeverRisesAboveASpectrumThatSagsBelowTheChord) {
  // Strict minima at 10 Hz (magnitude 1) and 20 Hz (magnitude 5); between them the magnitude
  // rises slowly, then steeply, so it sags below the chord through the two minima.
  const Spectrum s = fromShape(grid(0.0, 0.5, 61), [](float f) {
    if (f < 10.0f) return 11.0f - f;
    if (f <= 19.0f) return 1.0f + 0.1f * (f - 10.0f) * (f - 10.0f);
    if (f <= 20.0f) return 9.1f - 4.1f * (f - 19.0f);
    return f - 15.0f;
  });
  const Spectrum b = Processor::calculateBaseline(s);
  const std::vector<float> magnitude = s.getAbsValues();

  ASSERT_EQ(b.size(), s.size());
  int sagging = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    const float f = b.freqs[i];
    if (f < 10.0f || f > 20.0f) continue;
    // At 12 Hz the chord is 1.8 but the magnitude only 1 + 0.1 × 4 = 1.4, so the baseline must
    // take 1.4. At 15 Hz the magnitude is 3.5 against a chord of 3, so the chord is kept.
    const float chord = 1.0f + 0.4f * (f - 10.0f);
    if (magnitude[i] < chord - 1e-3f) ++sagging;
    EXPECT_NEAR(b.values[i].real(), std::min(chord, magnitude[i]), 1e-5) << "at " << f;
  }
  EXPECT_GT(sagging, 0) << "the fixture must sag below the chord";
}

TEST(ConditioningBaseline, CorrectionSubtractsMagnitudes) {
  const Spectrum s({0.0f, 1.0f}, std::vector<std::complex<float>>{{3.0f, 4.0f}, {0.0f, -2.0f}});
  const Spectrum base({0.0f, 1.0f}, std::vector<std::complex<float>>{{0.0f, 1.0f}, {-3.0f, 0.0f}});
  const Spectrum c = Processor::correctBaseline(s, base);
  // |3 + 4i| - |i| = 5 - 1 = 4 and |-2i| - |-3| = 2 - 3 = -1: the result is real, with magnitudes
  // subtracted, and may go negative.
  EXPECT_EQ(c.values, (std::vector<std::complex<float>>{{4.0f, 0.0f}, {-1.0f, 0.0f}}));
  EXPECT_EQ(c.freqs, s.freqs);
  // A baseline of a different length throws out_of_range.
  EXPECT_THROW(Processor::correctBaseline(s, Spectrum({0.0f}, std::vector<float>{1.0f})), std::out_of_range);
}

TEST(ConditioningSpectralLine, BandBetweenTheMinimaNearestToZero) {
  const auto line = Processor::calculateSpectralLine(spectrumWithLineMinima());
  // Of the minima at -3, -1.5, 2 and 4 Hz, the nearest to 0 on each side are -1.5 and 2.
  EXPECT_FLOAT_EQ(line.first, -1.5f);
  EXPECT_FLOAT_EQ(line.second, 2.0f);
}

TEST(ConditioningSpectralLine, ThePointAtZeroHertzBelongsToBothSides) {
  // Only with the point at 0 Hz as its neighbour is -1 Hz a minimum of the negative side, and
  // 1 Hz one of the positive side.
  const Spectrum s(grid(-3.0, 1.0, 7), std::vector<float>{1, 3, 1, 1, 1, 3, 1});
  EXPECT_EQ(Processor::calculateSpectralLine(s), (JCouplingPair{-1.0f, 1.0f}));
}

TEST(ConditioningSpectralLine, MissingMinimaGiveZeroEdges) {
  // Rising everywhere: no minimum on either side.
  const auto rising = Processor::calculateSpectralLine(fromShape(grid(-5.0, 0.5, 21), [](float f) { return f + 10.0f; }));
  // With no minimum on a side, that edge is 0 Hz; an empty spectrum gives the same.
  EXPECT_EQ(rising.first, 0.0f);
  EXPECT_EQ(rising.second, 0.0f);
  const auto empty = Processor::calculateSpectralLine(Spectrum());
  EXPECT_EQ(empty.first, 0.0f);
  EXPECT_EQ(empty.second, 0.0f);
}

TEST(ConditioningSpectralLine, EliminationZeroesTheBandWithItsEdges) {
  const Spectrum s = spectrumWithLineMinima();
  const Spectrum cleared = Processor::eliminateSpectralLine(s, {-1.5f, 2.0f});
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float f = s.freqs[i];
    const bool inBand = f >= -1.5f && f <= 2.0f;
    // Both band edges are cleared along with the points between them; everything outside keeps its
    // complex value.
    EXPECT_EQ(cleared.values[i], inBand ? std::complex<float>{} : s.values[i]) << "at " << f;
  }

  // A zero-width band still clears the one point lying exactly on it, the grid's 0 Hz point.
  const Spectrum atZero = Processor::eliminateSpectralLine(s, {0.0f, 0.0f});
  for (std::size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(atZero.values[i], s.freqs[i] == 0.0f ? std::complex<float>{} : s.values[i]);
  }
}

TEST(ConditioningWeighting, MultipliesMagnitudesByTheWeightFunction) {
  Settings settings;
  settings.douse50Hz = false;
  const std::vector<float> freqs = grid(-100.0, 1.0, 201);
  std::vector<std::complex<float>> values(freqs.size(), {0.0f, -2.0f});
  const Spectrum weighted = Processor::applyWeightFunction(Spectrum(freqs, values), 0.0f, settings);
  // The weight function is built with the same settings and the magnitude 2 of each -2i value, so
  // each result is 2w as a real number.
  const std::vector<float> w = Math::getWeightFunction(freqs, 1.0f, 0.0f, settings);
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    EXPECT_EQ(weighted.values[i], std::complex<float>(2.0f * w[i], 0.0f));
  }
}

TEST(ConditioningRescale, VectorUsesTheSignedMaximum) {
  // The maximum is the signed 2, not |-4|, so scaling to 1 divides by 2: -4 becomes -2.
  EXPECT_EQ(Processor::rescale(std::vector<float>{-4.0f, 1.0f, 2.0f}, 1.0f), (std::vector<float>{-2.0f, 0.5f, 1.0f}));
  EXPECT_TRUE(Processor::rescale(std::vector<float>{}, 1.0f).empty());
}

TEST(ConditioningRescale, SpectrumKeepsThePhase) {
  const Spectrum s({0.0f, 1.0f}, std::vector<std::complex<float>>{{3.0f, 4.0f}, {-1.0f, 0.0f}});
  const Spectrum r = Processor::rescale(s, 10.0f);
  // The largest magnitude 5 is scaled to 10, a factor of 2 applied to both parts: (3, 4) becomes
  // (6, 8), so the phase is kept.
  EXPECT_EQ(r.values[0], std::complex<float>(6.0f, 8.0f));
  EXPECT_EQ(r.values[1], std::complex<float>(-2.0f, 0.0f));
  EXPECT_EQ(Processor::rescale(Spectrum(), 1.0f).size(), 0u);
}

// A largest value of 0 (an all-zero wavelet row, a silent spectrum) has nothing to scale to: what
// is rescaled stays as it was instead of becoming infinite or NaN.
TEST(ConditioningRescale, ALargestValueOf0LeavesTheValuesAsTheyAre) {
  for (const std::vector<float>& v : {std::vector<float>{0.0f, 0.0f, 0.0f}, std::vector<float>{-3.0f, 0.0f, -1.0f}}) {
    // In {-3, 0, -1} the signed maximum is 0, so even negative values are left unscaled.
    EXPECT_EQ(Processor::rescale(v, 0.5f), v);
  }
  const Spectrum silent({0.0f, 1.0f}, std::vector<float>{0.0f, 0.0f});
  EXPECT_EQ(Processor::rescale(silent, 1.0f).values, silent.values);
  // A silent spectrum's normalized integral is 0, not NaN.
  EXPECT_EQ(Processor::calculateNormalizedIntegral(silent, {0.0f, 1.0f}), 0.0);
}

TEST(ConditioningIntegral, SumsMagnitudesFromTheLowerUpToTheUpperGridPoint) {
  const Spectrum s = fromShape(grid(-5.0, 1.0, 11), [](float f) { return -(f + 10.0f); });  // magnitudes 5 ... 15
  // The upper grid point is left out of the sum, so equal edges give 0, and reversed edges {2, -1}
  // give 0 too.
  EXPECT_EQ(Processor::calculateIntegral(s, {0.0f, 0.0f}), 0.0);
  EXPECT_EQ(Processor::calculateIntegral(s, {2.0f, -1.0f}), 0.0);
  // Grid points -2 (index 3) and 1 (index 6): magnitudes 8 + 9 + 10.
  EXPECT_DOUBLE_EQ(Processor::calculateIntegral(s, {-2.0f, 1.0f}), 27.0);
  // Edges between grid points use the points at or below them.
  EXPECT_DOUBLE_EQ(Processor::calculateIntegral(s, {-1.5f, 1.9f}), 27.0);
  // Normalizing divides by the largest magnitude, 15: 27 / 15 = 1.8.
  EXPECT_NEAR(Processor::calculateNormalizedIntegral(s, {-2.0f, 1.0f}), 27.0 / 15.0, 1e-6);
  EXPECT_EQ(Processor::calculateIntegral(Spectrum(), {-1.0f, 1.0f}), 0.0);
  // A lower edge of -9 Hz lies below the grid's first point at -5 Hz and throws out_of_range.
  EXPECT_THROW(Processor::calculateIntegral(s, {-9.0f, 1.0f}), std::out_of_range);
}

TEST(ConditioningCut, KeepsBothEdges) {
  const Spectrum s = fromShape(grid(-30.0, 5.0, 13), [](float f) { return f; });
  const Spectrum c = Processor::cutByFreq(s, -25.0f, 25.0f);
  // Both ±25 Hz edges are kept: 11 points from -25 to 25 in steps of 5.
  EXPECT_EQ(c.freqs, grid(-25.0, 5.0, 11));
  ASSERT_EQ(c.values.size(), 11u);
  EXPECT_EQ(c.values.front(), std::complex<float>(-25.0f, 0.0f));
  EXPECT_EQ(Processor::cutByFreq(Spectrum(), -1.0f, 1.0f).size(), 0u);
}

TEST(ConditioningBottomLine, UsesAFivefoldStretchWithoutChangingTheSettings) {
  const Spectrum s = fromShape(grid(-60.0, 0.1, 1201), [](float f) {
    return synthetic::lorentz(f, 0.0, 1.0, 1.0) + 0.05 + 0.02 * std::sin(f * 3.0);
  });
  Settings settings;
  settings.convStretch = 1.5f;

  const float bottom = Processor::getBottomLine(s, settings);

  // The stretch is applied to a copy: the caller's settings still hold 1.5 afterwards.
  EXPECT_EQ(settings.convStretch, 1.5f);
  Settings widened = settings;
  widened.convStretch = 7.5f;
  // 1.5 × 5 = 7.5. The bottom line must be the median magnitude of that wider smoothing within ±25
  // Hz, exactly.
  const Spectrum expected = Processor::cutByFreq(Processor::applyConvolution(s, widened), -25.0f, 25.0f);
  EXPECT_EQ(bottom, Math::median(expected.getAbsValues()));
  const Spectrum normal = Processor::cutByFreq(Processor::applyConvolution(s, settings), -25.0f, 25.0f);
  // The plain 1.5 stretch gives a different median, so the fivefold widening is what is measured.
  EXPECT_NE(bottom, Math::median(normal.getAbsValues()));
}

TEST(ConditioningBottomLine, NeedsPointsNearTheLine) {
  // This grid runs from 30 to 79.5 Hz, with no point within ±25 Hz to take a median of, so the
  // call throws.
  const Spectrum far = fromShape(grid(30.0, 0.5, 100), [](float f) { return synthetic::lorentz(f, 50.0, 1.0, 1.0); });
  EXPECT_THROW(Processor::getBottomLine(far, Settings{}), std::out_of_range);
}

TEST(ConditioningNormalize, RaisesFlatMinimaAndFlattensTheTop) {
  struct Case {
    std::vector<float> freqs;
    std::vector<float> magnitudes;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      // A flat local minimum between two strong neighbours becomes M - |f|.
      {{-1.0f, 0.0f, 1.0f}, {1.0f, 0.5f, 1.0f}, {1.0f, 1.0f, 1.0f}},
      // A strong point becomes M - |f|; a steep minimum stays.
      {{0.0f, 1.0f, 2.0f, 3.0f}, {0.1f, 0.05f, 0.2f, 0.1f}, {0.1f, 0.05f, 0.2f - 2.0f, 0.1f}},
      // A flat minimum among weak neighbours is lifted by twice the neighbours' difference.
      {{0.0f, 1.0f, 2.0f, 3.0f, 4.0f}, {9.0f, 0.4f, 0.2f, 0.3f, 0.1f}, {9.0f, 0.4f, 0.4f, 0.3f, 0.1f}},
      {{0.0f, 1.0f}, {1.0f, 2.0f}, {1.0f, 2.0f}},
  };
  for (const Case& c : cases) {
    Spectrum s(c.freqs, c.magnitudes);
    Processor::normalizeSpectrum(s);
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_NEAR(s.values[i].real(), c.expected[i], 1e-6) << "case of " << c.freqs.size() << " points, index " << i;
    }
  }
  Spectrum empty;
  // An empty spectrum throws out_of_range rather than returning unchanged.
  EXPECT_THROW(Processor::normalizeSpectrum(empty), std::out_of_range);
}

}  // namespace
