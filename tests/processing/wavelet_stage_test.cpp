#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/custom_math.h"
#include "processing/processor.h"
#include "processing/synthetic_spectra.h"

namespace {

using synthetic::fromShape;
using synthetic::grid;

// Lines at mirrored positions inside the J-coupling band, with a strong line at 0 Hz.
Spectrum bandSpectrum() {
  return fromShape(grid(-50.0, 0.1, 1001), [](float f) {
    return synthetic::lorentz(f, 0.0, 5.0, 0.3) + synthetic::lorentz(f, -6.0, 1.0, 0.4) +
           synthetic::lorentz(f, 6.2, 1.0, 0.4) + synthetic::lorentz(f, -12.0, 0.5, 1.5);
  });
}

// Rows of Math::cwt for the widths 1 ... n-1, each normalised on its own.
std::vector<std::vector<float>> normalisedRows(const Spectrum& s, int n) {
  std::vector<float> widths;
  for (int w = 1; w < n; ++w) widths.push_back(static_cast<float>(w));
  auto rows = Math::cwt(reals(s.values), widths);
  for (auto& row : rows) Processor::normalizeCWT(s.freqs, row, 0.9f, 20.0f);
  return rows;
}

double sum(const std::vector<float>& v) {
  double total = 0.0;
  for (const float x : v) total += x;
  return total;
}

TEST(WaveletNormalize, KeepsTheMirroredBandsByIndex) {
  const std::vector<float> freqs = grid(-50.0, 1.0, 101);
  // Room past the row's end: a write one past the end lands there, seen only by the sanitizer
  // build's vector annotations.
  std::vector<float> row;
  row.reserve(2 * freqs.size());
  for (std::size_t i = 0; i < freqs.size(); ++i) row.push_back(static_cast<float>(i + 1));
  row[35] = -3.0f;  // -15 Hz, inside the kept band: clipped to 0

  Processor::normalizeCWT(freqs, row, 0.9f, 20.0f);

  for (std::size_t i = 0; i < freqs.size(); ++i) {
    const int f = static_cast<int>(std::lround(freqs[i]));
    const bool kept = ((f >= -20 && f <= -2) || (f >= 1 && f <= 19)) && f != -15;
    EXPECT_EQ(row[i], kept ? static_cast<float>(i + 1) : 0.0f) << "at " << f << " Hz";
  }
}

TEST(WaveletNormalize, NegativeRowBecomesZero) {
  const std::vector<float> freqs = grid(-50.0, 1.0, 101);
  std::vector<float> row(freqs.size(), -1.0f);
  row[10] = std::nanf("");
  Processor::normalizeCWT(freqs, row, 0.9f, 20.0f);
  EXPECT_EQ(row, std::vector<float>(freqs.size(), 0.0f));
}

// A spectrum whose main line lies just below the highest frequency the sampling rate reaches ends
// a little above 0 Hz: the inner band's mirror image would end past the last point.
TEST(WaveletNormalize, AnAxisEndingJustAbove0HzKeepsItsNegativeBand) {
  const std::vector<float> freqs = grid(-50.0, 0.125, 405);  // -50 ... 0.5 Hz, 0 Hz at index 400
  std::vector<float> row(freqs.size(), 1.0f);

  ASSERT_NO_THROW(Processor::normalizeCWT(freqs, row, 0.9f, 20.0f));

  for (std::size_t i = 0; i < freqs.size(); ++i) {
    const bool kept = freqs[i] >= -20.0f && freqs[i] <= -1.125f;
    EXPECT_EQ(row[i], kept ? 1.0f : 0.0f) << "at " << freqs[i] << " Hz";
  }
}

TEST(WaveletNormalize, RowShorterThanTheBandFails) {
  std::vector<float> row(10, 1.0f);
  EXPECT_THROW(Processor::normalizeCWT(grid(-50.0, 1.0, 101), row, 0.9f, 20.0f), std::out_of_range);
}

TEST(WaveletOptimalCwt, ChoosesTheRowWithTheLargestSum) {
  const Spectrum s = bandSpectrum();
  const auto [best, row] = Processor::findOptimalCwt(s, 10);
  const auto rows = normalisedRows(s, 10);

  ASSERT_GE(best, 0);
  ASSERT_LE(best, 8);
  EXPECT_EQ(row, rows[static_cast<std::size_t>(best)]);
  for (int i = 0; i < 9; ++i) {
    const auto score = static_cast<float>(sum(rows[static_cast<std::size_t>(i)]));
    const auto bestScore = static_cast<float>(sum(row));
    if (i < best) {
      EXPECT_LT(score, bestScore) << "width " << i + 1;
    } else {
      EXPECT_LE(score, bestScore) << "width " << i + 1;
    }
  }
}

TEST(WaveletOptimalCwt, EqualSumsChooseTheFirstWidth) {
  // Signal only beyond 45 Hz, out of the wavelets' reach of the band: every normalised row is all
  // zeros, so every score is 0.
  const Spectrum s = fromShape(grid(-50.0, 0.1, 1001), [](float f) { return std::fabs(f) > 45.0f ? 1.0f : 0.0f; });
  const auto [best, row] = Processor::findOptimalCwt(s, 10);
  EXPECT_EQ(best, 0);
  EXPECT_EQ(row, std::vector<float>(s.size(), 0.0f));
}

TEST(WaveletOptimalCwt, TwoGiveTheSingleWidth) {
  const Spectrum s = bandSpectrum();
  const auto [best, row] = Processor::findOptimalCwt(s, 2);
  EXPECT_EQ(best, 0);
  EXPECT_EQ(row, normalisedRows(s, 2).at(0));
}

TEST(WaveletOptimalCwt, NoWidthsOrNoDataFail) {
  EXPECT_THROW(Processor::findOptimalCwt(bandSpectrum(), 1), std::out_of_range);
  EXPECT_THROW(Processor::findOptimalCwt(Spectrum(), 10), std::out_of_range);
  EXPECT_THROW(Processor::findOptimalCwt(bandSpectrum(), 0), std::length_error);
  EXPECT_THROW(Processor::integralCWT(bandSpectrum(), 1), std::out_of_range);
}

TEST(WaveletIntegral, SumsAllNormalisedRows) {
  const Spectrum s = bandSpectrum();
  EXPECT_EQ(Processor::integralCWT(s, 2), normalisedRows(s, 2).at(0));

  const auto rows = normalisedRows(s, 4);
  std::vector<float> expected = rows[0];
  for (std::size_t j = 1; j < rows.size(); ++j) {
    for (std::size_t k = 0; k < expected.size(); ++k) expected[k] += rows[j][k];
  }
  EXPECT_EQ(Processor::integralCWT(s, 4), expected);
}

}  // namespace
