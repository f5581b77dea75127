/*
 * Tests Processor::calcSimilarityRate on PipelineData built from coupling pairs and a synthetic
 * original spectrum, and Math::euclidean_dist. The rate is 100 for identical recordings, 0 for
 * different pair counts or clearly different recordings, and a linear map of a feature distance in
 * between. A recording without an original spectrum throws NoOriginalSpectrum, and that check
 * takes precedence over both the pair-count result and the empty-couplings error.
 */
#include <cmath>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "processing/euclidean_dist.h"
#include "processing/processor.h"
#include "processing/synthetic_spectra.h"

namespace {

using synthetic::fromShape;
using synthetic::grid;

Spectrum narrowLine() {
  // A Lorentzian of height 1 and half width 0.5 Hz at 0 Hz, on 3501 points from -250 Hz in 0.1 Hz
  // steps.
  return fromShape(grid(-250.0, 0.1, 3501), [](float f) { return synthetic::lorentz(f, 0.0, 1.0, 0.5); });
}

PipelineData recording(JCouplingList couplings, Spectrum original = narrowLine()) {
  PipelineData d;
  d.jCouplings = std::move(couplings);
  d.originalSpectrum = std::move(original);
  return d;
}

TEST(SimilarityRate, SameRecordingIsFullySimilar) {
  const PipelineData a = recording({{-7.0f, 7.2f}, {-3.0f, 3.1f}});
  EXPECT_DOUBLE_EQ(Processor::calcSimilarityRate(a, a), 100.0);
}

TEST(SimilarityRate, ClearlyDifferentRecordingIsNotSimilar) {
  const PipelineData a = recording({{-7.0f, 7.2f}});
  // A half width of 15 Hz makes this line far broader than the narrow one.
  const Spectrum broad = fromShape(grid(-250.0, 0.1, 3501), [](float f) { return synthetic::lorentz(f, 0.0, 1.0, 15.0); });
  const PipelineData b = recording({{-4.0f, 4.0f}}, broad);
  EXPECT_EQ(Processor::calcSimilarityRate(a, b), 0.0);
}

TEST(SimilarityRate, MapsTheFeatureDistanceLinearly) {
  struct Case {
    float otherWidth;
    double expected;
  };
  // Equal spectra: the distance is the difference of the widths (base width 5 Hz).
  const std::vector<Case> cases = {{5.0f, 100.0}, {8.0f, 100.0 - 300.0 / 8.5}, {9.25f, 50.0}, {13.5f, 0.0}, {30.0f, 0.0}};
  for (const Case& c : cases) {
    const PipelineData a = recording({{-2.5f, 2.5f}});
    const PipelineData b = recording({{-2.5f, c.otherWidth - 2.5f}});
    EXPECT_NEAR(Processor::calcSimilarityRate(a, b), c.expected, 1e-4) << "width " << c.otherWidth;
  }
}

TEST(SimilarityRate, DifferentPairCountsAreNotSimilar) {
  const PipelineData two = recording({{-5.0f, 5.0f}, {-3.0f, 3.0f}});
  const PipelineData three = recording({{-5.0f, 5.0f}, {-3.0f, 3.0f}, {-1.0f, 1.0f}});
  EXPECT_EQ(Processor::calcSimilarityRate(two, three), 0.0);
}

TEST(SimilarityRate, NoCouplingsOnEitherSideIsAnError) {
  // Empty coupling lists on both sides throw out_of_range.
  EXPECT_THROW(Processor::calcSimilarityRate(recording({}), recording({})), std::out_of_range);
}

// A recording loaded from a processed-data file has no original spectrum, so the area that the
// rate compares is unknown: no rate, whatever the couplings (an area of 0 gave 0 against any
// recording read from its folder).
TEST(SimilarityRate, NoRateWithoutAnOriginalSpectrumOnEitherSide) {
  const PipelineData read = recording({{-5.0f, 5.0f}});
  const PipelineData loaded = recording({{-5.0f, 5.0f}}, Spectrum());
  struct Case {
    const char* name;
    PipelineData a, b;
  };
  const std::vector<Case> cases = {
      {"first loaded", loaded, read},
      {"second loaded", read, loaded},
      {"both loaded", loaded, loaded},
      {"different pair counts", recording({{-5.0f, 5.0f}, {-3.0f, 3.0f}}, Spectrum()), read},
      {"no pairs on either side", recording({}, Spectrum()), recording({})},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(Processor::calcSimilarityRate(c.a, c.b), NoOriginalSpectrum) << c.name;
  }
}

TEST(EuclideanDistance, SumsOverTheFirstVector) {
  // Empty vectors have distance 0.
  EXPECT_EQ(Math::euclidean_dist<double>({}, {}), 0.0);
  // The squares 9 and 16 sum to 25, giving a distance of 5.
  EXPECT_DOUBLE_EQ(Math::euclidean_dist<double>({3.0, 1.0}, {0.0, 5.0}), 5.0);
  // The sum runs over the first vector's entries, so a shorter second vector throws out_of_range.
  EXPECT_THROW(Math::euclidean_dist<double>({1.0, 2.0}, {1.0}), std::out_of_range);
}

}  // namespace
