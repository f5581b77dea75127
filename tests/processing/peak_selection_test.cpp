#include <cmath>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "processing/processor.h"
#include "processing/synthetic_spectra.h"
#include "support/work_measures.h"

namespace {

using synthetic::spikes;

TEST(PeakSelection, PicksTheListOnTheStrongestPoints) {
  const std::vector<JCouplingList> candidates = {{{-5.0f, 5.0f}}, {{-3.0f, 3.0f}, {-7.0f, 7.0f}}};
  // 1 + 1 + 1 + 1 at +-3 and +-7 exceeds 1.5 + 1.5 at +-5.
  const Spectrum second = spikes({{-5.0f, 1.5f}, {5.0f, 1.5f}, {-3.0f, 1.0f}, {3.0f, 1.0f}, {-7.0f, 1.0f}, {7.0f, 1.0f}});
  EXPECT_EQ(Processor::peakSelection(second, candidates), candidates[1]);
  // 1.5 + 1.5 at +-5 exceeds 0.5 + 0.5 + 0.5 + 0.5.
  const Spectrum first = spikes({{-5.0f, 1.5f}, {5.0f, 1.5f}, {-3.0f, 0.5f}, {3.0f, 0.5f}, {-7.0f, 0.5f}, {7.0f, 0.5f}});
  EXPECT_EQ(Processor::peakSelection(first, candidates), candidates[0]);
}

TEST(PeakSelection, EqualScoresKeepTheEarlierList) {
  const Spectrum s = spikes({{-5.0f, 1.0f}, {5.0f, 1.0f}, {-3.0f, 1.0f}, {3.0f, 1.0f}});
  const std::vector<JCouplingList> candidates = {{{-3.0f, 3.0f}}, {{-5.0f, 5.0f}}, {}};
  EXPECT_EQ(Processor::peakSelection(s, candidates), candidates[0]);
}

TEST(PeakSelection, TrivialCandidateSets) {
  const Spectrum s = spikes({{-5.0f, 1.0f}});
  EXPECT_TRUE(Processor::peakSelection(s, {}).empty());
  const JCouplingList only = {{-1.0f, 2.0f}};
  EXPECT_EQ(Processor::peakSelection(s, {only}), only);
}

// Many long lists on a long spectrum: the members' magnitudes are looked up in one pass, so ten
// times the lists on ten times the points take about ten times as long (a lookup per member grew
// with the product: seconds for 120 lists on a million points).
TEST(PeakSelection, ManyListsOnALongSpectrumStayQuick) {
  struct Case {
    Spectrum spectrum;
    std::vector<JCouplingList> candidates;
  };
  // `lists` lists of ten pairs, 30 points apart from 1000 on; the middle list lies on the
  // strongest points.
  const auto make = [](int points, std::size_t lists) {
    Case c{synthetic::noiseSpectrum(points), std::vector<JCouplingList>(lists)};
    for (std::size_t i = 0; i < lists; ++i) {
      for (std::size_t k = 0; k < 10; ++k) {
        const std::size_t at = 1000 + 30 * (i * 10 + k);
        c.candidates[i].emplace_back(c.spectrum.freqs.at(at), c.spectrum.freqs.at(at + 250));
        if (i == lists / 2) c.spectrum.values.at(at) = c.spectrum.values.at(at + 250) = 10.0f;
      }
    }
    return c;
  };
  const Case small = make(100000, 12);
  const Case large = make(1000000, 120);
  JCouplingList best;
  const double growth =
      TestSupport::growthOf([&] { Processor::peakSelection(small.spectrum, small.candidates); },
                            [&] { best = Processor::peakSelection(large.spectrum, large.candidates); });
  EXPECT_EQ(best, large.candidates[60]);
  EXPECT_LT(growth, TestSupport::kLinearGrowthBound) << "ten times the lists on ten times the points";
}

TEST(PeakIntersection, KeepsPairsWithinAHundredthOfTheirListsFirstPair) {
  EXPECT_EQ(Processor::getPeaksIntersection({{{1.00f, 5.00f}, {1.01f, 5.01f}, {1.02f, 5.00f}}}),
            (JCouplingList{{1.00f, 5.00f}, {1.01f, 5.01f}}));
}

TEST(PeakIntersection, MergesSortsAndRemovesDuplicates) {
  EXPECT_EQ(Processor::getPeaksIntersection({{{2.00f, 6.00f}}, {{2.00f, 6.00f}, {9.0f, 9.0f}}}),
            (JCouplingList{{2.00f, 6.00f}}));
  EXPECT_EQ(Processor::getPeaksIntersection({{{3.00f, 7.00f}}, {{1.00f, 5.00f}, {1.00f, 4.99f}}}),
            (JCouplingList{{1.00f, 4.99f}, {1.00f, 5.00f}, {3.00f, 7.00f}}));
}

TEST(PeakIntersection, AnEmptyListEmptiesTheResult) {
  EXPECT_TRUE(Processor::getPeaksIntersection({{{1.00f, 5.00f}}, {}}).empty());
  EXPECT_TRUE(Processor::getPeaksIntersection({}).empty());
}

}  // namespace
