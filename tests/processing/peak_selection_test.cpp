#include <cmath>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "processing/processor.h"
#include "processing/synthetic_spectra.h"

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

// Many long lists on a long spectrum: the members' magnitudes are looked up in one pass.
TEST(PeakSelection, ManyListsOnALongSpectrumStayQuick) {
  Spectrum s = synthetic::noiseSpectrum(200000);
  std::vector<JCouplingList> candidates(600);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    for (std::size_t k = 0; k < 10; ++k) {
      const std::size_t at = 1000 + 30 * (i * 10 + k);
      candidates[i].emplace_back(s.freqs.at(at), s.freqs.at(at + 250));
      if (i == 137) s.values.at(at) = s.values.at(at + 250) = 10.0f;  // the strongest list
    }
  }
  JCouplingList best;
  const double seconds = synthetic::secondsOf([&] { best = Processor::peakSelection(s, candidates); });
  EXPECT_EQ(best, candidates[137]);
  EXPECT_LT(seconds, 1.0);  // milliseconds; a lookup per member took seconds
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
