#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "processing/processor.h"
#include "processing/synthetic_spectra.h"
#include "support/work_measures.h"

namespace {

using synthetic::spikes;

using synthetic::expectPairs;
using synthetic::kNoLine;
constexpr float kStep = synthetic::kSpikeStep;

// The leading pair comes out aligned and widened by one grid step, the others as matched.
TEST(SymmetricSearch, MatchesEachPositivePeakWithTheNearestNegativeOne) {
  const Spectrum s = spikes({{-12.4f, 1.0f}, {-5.3f, 2.0f}, {5.0f, 3.0f}, {12.0f, 4.0f}});
  expectPairs(Processor::symmetry_findJCouplings(s, s, kNoLine, Settings{}),
              {{-12.4f - kStep, 12.0f + kStep}, {-5.3f, 5.0f}});
}

TEST(SymmetricSearch, OnePairPerNegativePeakWithTheStrongerPositive) {
  const Spectrum searched = spikes({{-20.0f, 1.0f}, {-10.0f, 1.0f}, {10.0f, 0.5f}, {10.5f, 0.9f}});
  const Spectrum reference = spikes({{-10.0f, 1.0f}, {10.5f, 1.0f}});
  expectPairs(Processor::symmetry_findJCouplings(reference, searched, kNoLine, Settings{}),
              {{-10.0f - kStep, 10.5f + kStep}});
}

// Four strong peaks keep two per side: of three equal ones on a side, the two higher in frequency.
TEST(SymmetricSearch, EqualMagnitudesKeepTheHigherFrequencies) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> peaks;
    JCouplingList expected;
  };
  const std::vector<Case> cases = {
      {"on the negative side", {{-12.0f, 1.0f}, {-8.0f, 1.0f}, {-4.0f, 1.0f}, {4.0f, 1.0f}, {12.0f, 2.0f}},
       {{-4.0f - kStep, 4.0f + kStep}}},
      {"on the positive side", {{-12.0f, 1.0f}, {-4.0f, 2.0f}, {4.0f, 1.0f}, {8.0f, 1.0f}, {12.0f, 1.0f}},
       {{-12.0f - kStep, 12.0f + kStep}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Spectrum s = spikes(c.peaks);
    expectPairs(Processor::symmetry_findJCouplings(s, s, kNoLine, Settings{}), c.expected);
  }
}

TEST(SymmetricSearch, PeaksOnTheBandEdgesTakePartThoseInsideDoNot) {
  Settings settings;
  settings.numPrimaryPeaks = 5;
  // The strong peak at 1 Hz lies inside the band; had it taken part it would pair with -2.
  const Spectrum s = spikes({{-8.0f, 1.0f}, {-2.0f, 1.0f}, {1.0f, 5.0f}, {2.5f, 1.0f}, {8.0f, 1.0f}});
  expectPairs(Processor::symmetry_findJCouplings(s, s, {-2.0f, 2.0f}, settings),
              {{-8.0f - kStep, 8.0f + kStep}, {-2.0f, 2.5f}});
}

TEST(SymmetricSearch, FewerThanFourStrongPeaksMatchNothing) {
  const Spectrum three = spikes({{-5.0f, 1.0f}, {5.0f, 1.0f}, {9.0f, 1.0f}});
  EXPECT_TRUE(Processor::symmetry_findJCouplings(three, three, kNoLine, Settings{}).empty());

  Settings settings;
  settings.numPrimaryPeaks = 3;
  const Spectrum four = spikes({{-9.0f, 1.0f}, {-5.0f, 1.0f}, {5.0f, 1.0f}, {9.0f, 1.0f}});
  EXPECT_TRUE(Processor::symmetry_findJCouplings(four, four, kNoLine, settings).empty());
  EXPECT_TRUE(Processor::symmetry_findJCouplings(Spectrum(), Spectrum(), kNoLine, Settings{}).empty());
}

TEST(SymmetricSearch, NegativeMemberKeepsThousandthsTruncated) {
  // The second pair is given back as matched, so its negative member shows the frequency key.
  const Spectrum s = spikes({{-15.0f, 2.0f}, {-12.3456f, 1.0f}, {12.3456f, 1.0f}, {15.0f, 2.0f}});
  const JCouplingList pairs = Processor::symmetry_findJCouplings(s, s, kNoLine, Settings{});
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_FLOAT_EQ(pairs[1].first, -12.345f);
  EXPECT_FLOAT_EQ(pairs[1].second, 12.3456f);
}

// A long noise spectrum has tens of thousands of maxima; both finders pass over it a few times, so
// their work grows about in proportion to its length (the symmetric one used to interpolate every
// peak's magnitude from a copy of the spectrum, which grew with the square: about 20 s for 200,000
// points).
TEST(SymmetricSearch, ManyPeaksStayQuick) {
  const Spectrum small = synthetic::noiseSpectrum(20000);
  const Spectrum large = synthetic::noiseSpectrum(200000);
  ASSERT_GT(Processor::findPeaks(large, false, true).size(), 60000u);
  Settings settings;
  settings.numPrimaryPeaks = 20;
  const auto search = [&settings](const Spectrum& s) {
    return [&settings, &s] {
      Processor::symmetry_findJCouplings(s, s, {-1.0f, 1.0f}, settings);
      Processor::findJCouplings(s, s, {-1.0f, 1.0f}, settings);
    };
  };
  EXPECT_LT(TestSupport::growthOf(search(small), search(large)), TestSupport::kLinearGrowthBound)
      << "ten times the points";
}

}  // namespace
