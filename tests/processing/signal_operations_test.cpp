/*
 * Tests the signal steps of Processor one at a time on small hand-built signals: windowing by
 * normalizeSignal, zero-filling or cutting by extendSignal, the FFT with its frequency axis,
 * mixing by quadraticDetection and the envelope fit of fit_decay. Each test builds its own Signal
 * or SignalComplex, calls one static method and checks values, sizes or the exception type. The
 * fit_decay tests capture standard error, because the decay figure they check is written there
 * rather than returned.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "processing/processor.h"

namespace {

// Times are the indices 0 .. count - 1, so the last time is count - 1 (99 for 100 samples), which
// fixes where each window reaches zero.
Signal ramp(int count, float value = 1.0f) {
  Signal s;
  for (int i = 0; i < count; ++i) {
    s.time.push_back(i);
    s.values.push_back(value);
  }
  return s;
}

TEST(SignalApodisation, WindowsRunFromTheirStartValueDownToZeroAtTheLastTime) {
  struct Case {
    bool central;
    float atStart;
  };
  // The central window starts at cos(-acos(2/3)) = 2/3, the plain one at 1.
  for (const Case c : {Case{false, 1.0f}, Case{true, 2.0f / 3.0f}}) {
    SCOPED_TRACE(c.central);
    Settings settings;
    settings.centralApodization = c.central;
    Signal s = ramp(100);
    Processor::normalizeSignal(s, settings);
    EXPECT_NEAR(s.values.front(), c.atStart, 1e-6f);
    EXPECT_NEAR(s.values.back(), 0.0f, 1e-6f);
    // The windows multiply the constant 1, so no value may rise above it.
    for (const float v : s.values) EXPECT_LE(v, 1.0f);
  }
}

TEST(SignalApodisation, CentralWindowPeaksInsideTheSignal) {
  // cos(k t - acos(2/3)) reaches 1 at t = acos(2/3) / k, about 34.5 for tmax = 99.
  Settings settings;
  Signal s = ramp(100);
  Processor::normalizeSignal(s, settings);
  // Samples 34 and 35 straddle the peak at about 34.5, so both lie within 0.001 of 1.
  EXPECT_GT(s.values[34], 0.999f);
  EXPECT_GT(s.values[35], 0.999f);
  EXPECT_LT(s.values[10], s.values[34]);
}

TEST(SignalApodisation, LeavesAnEmptySignalAndRejectsMissingTimes) {
  Settings settings;
  Signal empty;
  EXPECT_NO_THROW(Processor::normalizeSignal(empty, settings));
  Signal broken = ramp(10);
  broken.time.resize(5);
  // Five times for ten values must throw rather than read past the times.
  EXPECT_THROW(Processor::normalizeSignal(broken, settings), std::out_of_range);
}

TEST(SignalExtension, PadsToThePowerOfTwoAboveLengthPlusN) {
  struct Case {
    int n;
    std::size_t length;
  };
  // From 1000 samples, n = 0 gives 1024, while n = 24 reaches 1024 exactly and gives 2048, so the
  // length is the power of two strictly above length + n.
  for (const Case c : {Case{0, 1024}, Case{24, 2048}}) {
    SCOPED_TRACE(c.n);
    Signal s = ramp(1000, 2.0f);
    Processor::extendSignal(s, c.n);
    ASSERT_EQ(s.values.size(), c.length);
    ASSERT_EQ(s.time.size(), c.length);
    for (std::size_t i = 0; i < c.length; ++i) {
      // Times are rebuilt as the indices; padded values are zero while the first 1000 keep their
      // 2.
      EXPECT_EQ(s.time[i], static_cast<double>(i));
      EXPECT_EQ(s.values[i], i < 1000 ? 2.0f : 0.0f);
    }
  }
}

TEST(SignalExtension, CutsForANegativeNAndRejectsWhatItCannotDo) {
  Signal s = ramp(1000);
  Processor::extendSignal(s, -500);  // the power of two above 500
  EXPECT_EQ(s.values.size(), 512u);
  ASSERT_EQ(s.time.size(), 512u);
  // Cutting keeps the original indices as times, ending at 511.
  EXPECT_EQ(s.time.back(), 511.0);

  Signal single = ramp(1);
  // A one-sample signal cannot be extended.
  EXPECT_THROW(Processor::extendSignal(single, 10), std::out_of_range);
  Signal whole = ramp(10);
  // Cutting all 10 samples of a 10-sample signal leaves nothing and is refused.
  EXPECT_THROW(Processor::extendSignal(whole, -10), std::invalid_argument);
}

TEST(SignalTransform, GivesTheSpectrumWithItsFrequencyAxis) {
  SignalComplex impulse;
  // An impulse at sample 1 of 8 has bins e^(+/-2 pi i k / 8), so the phase of bin 1 shows the sign
  // the transform uses.
  impulse.values.assign(8, {0.0f, 0.0f});
  impulse.values[1] = {1.0f, 0.0f};
  impulse.time.assign(8, 0.0);
  const float r = static_cast<float>(std::sqrt(0.5));

  // The frequency step is the second argument over the length: 8 / 8 = 1 here, 16 / 8 = 2 below.
  const Spectrum half = Processor::FFT(impulse, 8.0, true);
  EXPECT_EQ(half.freqs, (std::vector<float>{0, 1, 2, 3}));
  ASSERT_EQ(half.values.size(), 4u);
  EXPECT_NEAR(half.values[1].real(), r, 1e-6f);  // e^(+2 pi i k / 8) at k = 1
  EXPECT_NEAR(half.values[1].imag(), r, 1e-6f);

  const Spectrum full = Processor::FFT(impulse, 16.0, false);
  EXPECT_EQ(full.freqs, (std::vector<float>{0, 2, 4, 6, 8, 10, 12, 14}));
  EXPECT_EQ(full.values.size(), 8u);
}

TEST(SignalTransform, AcceptsOnlyPowerOfTwoLengths) {
  SignalComplex none;
  EXPECT_EQ(Processor::FFT(none, 8.0, false).size(), 0u);
  // One sample is refused as well as six.
  for (const std::size_t n : {1u, 6u}) {
    SignalComplex odd;
    odd.values.assign(n, {1.0f, 0.0f});
    EXPECT_THROW(Processor::FFT(odd, 8.0, false), std::invalid_argument) << n;
  }
}

TEST(QuadraticDetection, MixesWithTheGivenFrequency) {
  Settings seconds;
  // At frequency 0 the mixer is 1, so each value 1 comes back as 1 + 0i.
  const auto constant = Processor::quadraticDetection(ramp(5), 0.0f, seconds);
  for (const auto& v : constant) EXPECT_EQ(v, std::complex<float>(1.0f, 0.0f));

  // A quarter turn at t = 0.25 s of a 1 Hz mixer, in either unit.
  struct Case {
    std::string units;
    double t;
  };
  // 250000 us equals 0.25 s; a 1 Hz mixer turns by pi/2 there, so the value 2 becomes 2i.
  for (const Case& c : {Case{"s", 0.25}, Case{"us", 250000.0}}) {
    Settings settings;
    settings.timeUnits = c.units;
    Signal s;
    s.time = {0.0, c.t};
    s.values = {2.0f, 2.0f};
    const auto out = Processor::quadraticDetection(s, 1.0f, settings);
    EXPECT_NEAR(out(1).real(), 0.0f, 1e-5f) << c.units;
    EXPECT_NEAR(out(1).imag(), 2.0f, 1e-5f) << c.units;
  }
}

TEST(QuadraticDetection, RejectsUnknownUnitsAndMismatchedLengths) {
  Settings unknown;
  // Of the units tried in these tests, "ms" is refused with out_of_range.
  unknown.timeUnits = "ms";
  EXPECT_THROW(Processor::quadraticDetection(ramp(3), 1.0f, unknown), std::out_of_range);
  Signal mismatched = ramp(3);
  mismatched.values.pop_back();
  // std::out_of_range derives from std::logic_error, so either exception satisfies this check.
  EXPECT_THROW(Processor::quadraticDetection(mismatched, 1.0f, Settings{}), std::logic_error);
}

TEST(DecayFit, FitsTheEnvelopeThroughTheLocalMaxima) {
  // e^(-t/10) with a 10 % ripple of 1 s period, sampled every 0.05 s.
  Signal s;
  for (int i = 0; i < 1000; ++i) {
    const double t = i * 0.05;
    s.time.push_back(t);
    s.values.push_back(static_cast<float>(std::exp(-t / 10.0) * (1.0 + 0.1 * std::cos(2.0 * std::numbers::pi * t))));
  }
  testing::internal::CaptureStderr();
  const auto [times, curve] = Processor::fit_decay(s, Settings{});
  const std::string written = testing::internal::GetCapturedStderr();

  EXPECT_NEAR(std::stod(written), 20.0, 0.5);  // -2 / slope with slope near -0.1
  ASSERT_EQ(times.size(), s.time.size());
  ASSERT_EQ(curve.size(), s.time.size());
  // The fitted curve is exactly 1 at the first time.
  EXPECT_EQ(curve.front(), 1.0f);
  // At the last time, 49.95 s, the curve is within 0.02 of e^(-t/10), the line through the
  // ripple's maxima.
  EXPECT_NEAR(curve.back(), std::exp(-times.back() / 10.0f), 0.02f);
}

TEST(DecayFit, GivesNaNWithoutLocalMaxima) {
  Signal s;
  // A strictly falling exponential has no local maxima to fit through.
  for (int i = 0; i < 20; ++i) {
    s.time.push_back(i);
    s.values.push_back(std::exp(-static_cast<float>(i)));
  }
  testing::internal::CaptureStderr();
  const auto [times, curve] = Processor::fit_decay(s, Settings{});
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_NE(written.find("nan"), std::string::npos) << written;
  // Without maxima the written figure and every curve value are NaN.
  for (const float v : curve) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
