#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "processing/jcouplings.h"
#include "processing/processor.h"
#include "processing/synthetic_spectra.h"

namespace {

using synthetic::grid;
using synthetic::spikes;

using synthetic::expectPairs;
using synthetic::kNoLine;
constexpr float kStep = synthetic::kSpikeStep;

TEST(PeaksDerivative, OneEntryFewerThanPoints) {
  EXPECT_TRUE(Processor::findDerivative(Spectrum({1.0f}, std::vector<float>{2.0f})).empty());
  EXPECT_EQ(Processor::findDerivative(Spectrum({1.0f, 3.0f}, std::vector<float>{2.0f, -6.0f})), std::vector<float>{2.0f});
  Spectrum broken({1.0f}, std::vector<float>{1.0f, 2.0f});
  EXPECT_THROW(Processor::findDerivative(broken), std::out_of_range);
}

TEST(PeaksSearch, SignChangesByMode) {
  struct Case {
    std::vector<float> magnitudes;
    bool minima;
    bool strict;
    std::vector<float> expected;  // frequencies 0, 1, 2, ...
  };
  const std::vector<Case> cases = {
      {{1, 2, 2, 1}, false, true, {}},
      {{1, 2, 2, 1}, false, false, {1, 2}},
      {{1, 2, 2, 1}, true, true, {}},
      {{2, 1, 1, 2}, true, true, {}},
      {{2, 1, 1, 2}, true, false, {1, 2}},
      {{3, 1, 3}, true, true, {1}},
      {{3, 1, 3}, false, false, {}},
      {{1, 1, 1}, true, false, {1}},
      {{1, 1, 1}, false, false, {1}},
      {{1, 5}, false, false, {}},
      {{5}, true, false, {}},
  };
  for (const Case& c : cases) {
    const Spectrum s(grid(0.0, 1.0, static_cast<int>(c.magnitudes.size())), c.magnitudes);
    EXPECT_EQ(Processor::findPeaks(s, c.minima, c.strict), c.expected)
        << c.magnitudes.size() << " points, minima " << c.minima << ", strict " << c.strict;
  }
}

TEST(JCouplingSearch, FindsMirroredLinesWidestFirst) {
  const Spectrum s = synthetic::fromShape(grid(-30.0, 0.05, 1201), [](float f) {
    return synthetic::lorentz(f, -3.2, 0.8) + synthetic::lorentz(f, 3.3, 0.8) + synthetic::lorentz(f, -7.5, 1.0) +
           synthetic::lorentz(f, 7.5, 1.0) + synthetic::lorentz(f, 15.0, 0.1);
  });
  const JCouplingList pairs = Processor::findJCouplings(s, s, {-1.0f, 1.0f}, Settings{});
  // The leading pair is aligned and widened by one grid step; the next is given as found.
  expectPairs(pairs, {{-7.55f, 7.55f}, {-3.2f, 3.3f}});
}

TEST(JCouplingSearch, PartnerRules) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> peaks;
    float maxPeakDiff;
    JCouplingList expected;
  };
  const std::vector<Case> cases = {
      {"one maximum", {{-5.0f, 1.0f}}, 1.0f, {}},
      {"same side", {{4.0f, 1.0f}, {4.5f, 1.0f}}, 1.0f, {}},
      {"mirrored within tolerance", {{-10.0f, 1.0f}, {10.5f, 1.0f}}, 1.0f, {{-10.0f - kStep, 10.5f + kStep}}},
      {"beyond tolerance", {{-10.0f, 1.0f}, {10.5f, 1.0f}}, 0.4f, {}},
      {"too close to the line", {{-0.9f, 1.0f}, {1.0f, 1.0f}}, 1.0f, {}},
      {"exactly minNeighbourDist wide", {{-1.0f, 1.0f}, {1.0f, 1.0f}}, 1.0f, {{-1.0f - kStep, 1.0f + kStep}}},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.maxPeakDiff = c.maxPeakDiff;
    const Spectrum s = spikes(c.peaks);
    SCOPED_TRACE(c.name);
    expectPairs(Processor::findJCouplings(s, s, kNoLine, settings), c.expected);
  }
}

TEST(JCouplingSearch, SameSideNeighboursStayUnpaired) {
  const Spectrum searched = spikes({{10.0f, 1.0f}, {10.4f, 1.0f}, {-11.0f, 1.0f}});
  const Spectrum reference = spikes({{10.4f, 1.0f}, {-11.0f, 1.0f}});
  expectPairs(Processor::findJCouplings(reference, searched, kNoLine, Settings{}), {{-11.0f - kStep, 10.4f + kStep}});
}

TEST(JCouplingSearch, EqualMagnitudesTakeTheLowerFrequencyFirst) {
  Settings settings;
  settings.numPrimaryPeaks = 2;
  const Spectrum s = spikes({{-6.0f, 1.0f}, {5.0f, 1.0f}, {6.0f, 1.0f}});
  expectPairs(Processor::findJCouplings(s, s, kNoLine, settings), {{-6.0f - kStep, 5.0f + kStep}});
  settings.numPrimaryPeaks = 20;  // more than there are maxima
  expectPairs(Processor::findJCouplings(s, s, kNoLine, settings), {{-6.0f - kStep, 6.0f + kStep}});
}

TEST(JCouplingSearch, OfTwoEquallyNearPartnersTheStrongerIsTaken) {
  // 10.5 and 9.5 lie 0.5 Hz from -10 by absolute frequency; 10.5 comes first in the strong list.
  const Spectrum s = spikes({{-10.0f, 3.0f}, {10.5f, 2.0f}, {9.5f, 1.0f}});
  expectPairs(Processor::findJCouplings(s, s, kNoLine, Settings{}), {{-10.0f - kStep, 10.5f + kStep}});
}

TEST(JCouplingSearch, SortsWidestFirst) {
  Settings settings;
  settings.numPrimaryPeaks = 6;
  settings.minNeighbourDist = 0.2f;
  settings.peakAlignWindow = 0.3f;
  // Found in the order of their strength: widths 3, 5, 4.
  const Spectrum s = spikes({{-1.5f, 3.0f}, {1.5f, 3.0f}, {-2.5f, 2.0f}, {2.5f, 2.0f}, {-2.0f, 1.0f}, {2.0f, 1.0f}});
  expectPairs(Processor::findJCouplings(s, s, kNoLine, settings),
              {{-2.5f, 2.5f}, {-2.0f, 2.0f}, {-1.5f - kStep, 1.5f + kStep}});
}

TEST(JCouplingSearch, EmptySpectrumGivesNoPairs) {
  EXPECT_TRUE(Processor::findJCouplings(Spectrum(), Spectrum(), kNoLine, Settings{}).empty());
}

TEST(PeakAlignment, EmptyListStaysEmpty) {
  EXPECT_TRUE(alignPeaks({}, spikes({{-5.0f, 1.0f}}), kNoLine, Settings{}).empty());
}

TEST(PeakAlignment, MeasuresDistanceToWholeHertz) {
  // -10.9 (whole part -10, distance 0.2) wins over the nearer -9.6 (whole part -9, distance 1.2).
  const Spectrum reference = spikes({{-10.9f, 1.0f}, {-9.6f, 1.0f}, {10.9f, 1.0f}});
  expectPairs(alignPeaks({{-10.2f, 10.9f}}, reference, kNoLine, Settings{}), {{-10.9f - kStep, 10.9f + kStep}});
}

TEST(PeakAlignment, LonePairIsNeverDroppedAsAsymmetric) {
  const Spectrum reference = spikes({{-5.0f, 1.0f}, {7.0f, 1.0f}});
  expectPairs(alignPeaks({{-5.0f, 7.0f}}, reference, kNoLine, Settings{}), {{-5.0f - kStep, 7.0f + kStep}});
}

TEST(PeakAlignment, WithoutMaximaMovesToTheFlattestPoint) {
  // Magnitude (|f| - 5.02)^2: no maximum near +-5, flattest slopes start at -5.1 and 5.0 Hz.
  const Spectrum reference = synthetic::fromShape(grid(-30.0, 0.1, 601), [](float f) {
    const double d = std::fabs(f) - 5.02;
    return d * d;
  });
  expectPairs(alignPeaks({{-5.2f, 5.3f}}, reference, kNoLine, Settings{}), {{-5.1f - kStep, 5.0f + kStep}});
}

// A member that has no place on the reference leaves its pair out, and the caller learns why and
// which setting to change, while a pair that has a place is still aligned and widened.
TEST(PeakAlignment, APairWithoutAPlaceIsLeftOutWithTheReason) {
  const Spectrum reference = synthetic::fromShape(grid(-10.0, 0.1, 201), [](float f) { return f * f; });
  struct Case {
    const char* name;
    JCouplingPair unplaced;
    std::vector<std::string> reason;
  };
  for (const Case& c : {Case{"no grid point within the half window",
                             {-50.0f, 5.0f},
                             {"no point within 0.6 Hz of the peak at -50.00 Hz", "its points lie 0.1 Hz apart",
                              "'Zero extension power'"}},
                        Case{"the half window holds the last grid point, which has no slope",
                             {-5.0f, 9.9f},
                             {"ends within 0.6 Hz of the peak at 9.90 Hz", "'Peak align window'"}}}) {
    SCOPED_TRACE(c.name);
    std::string leftOut;
    EXPECT_TRUE(alignPeaks({c.unplaced}, reference, kNoLine, Settings{}, &leftOut).empty());
    for (const std::string& part : c.reason) EXPECT_NE(leftOut.find(part), std::string::npos) << leftOut;

    // On f^2 the flattest points of the half windows around -5 and 5 are -4.4 and 4.4.
    leftOut.clear();
    expectPairs(alignPeaks({c.unplaced, {-5.0f, 5.0f}}, reference, kNoLine, Settings{}, &leftOut),
                {{-4.4f - kStep, 4.4f + kStep}});
    EXPECT_FALSE(leftOut.empty());
  }
  std::string leftOut;
  alignPeaks({{-5.0f, 5.0f}}, reference, kNoLine, Settings{}, &leftOut);
  EXPECT_TRUE(leftOut.empty()) << leftOut;
}

TEST(PeakAlignment, NearDuplicatesLoseTheSteeperPair) {
  // At a single-point spike the slope after it is -height / step: the taller spike is steeper.
  const Spectrum reference = spikes({{-10.0f, 1.0f}, {10.0f, 1.0f}, {-9.0f, 2.0f}, {9.0f, 2.0f}});
  expectPairs(alignPeaks({{-10.0f, 10.0f}, {-9.0f, 9.0f}}, reference, kNoLine, Settings{}),
              {{-10.0f - kStep, 10.0f + kStep}});
  expectPairs(alignPeaks({{-9.0f, 9.0f}, {-10.0f, 10.0f}}, reference, kNoLine, Settings{}),
              {{-10.0f - kStep, 10.0f + kStep}});
  // Members exactly minNeighbourDist (2 Hz) apart are near duplicates too.
  const Spectrum twoApart = spikes({{-10.0f, 1.0f}, {10.0f, 1.0f}, {-8.0f, 2.0f}, {8.0f, 2.0f}});
  expectPairs(alignPeaks({{-10.0f, 10.0f}, {-8.0f, 8.0f}}, twoApart, kNoLine, Settings{}),
              {{-10.0f - kStep, 10.0f + kStep}});

  // The members compared are the first ones when they lie further apart than the second ones, else
  // the second ones; here the other members' slopes would decide the other way.
  struct Case {
    const char* name;
    JCouplingList pairs;
    std::vector<std::pair<float, float>> spikes;
    JCouplingList expected;
  };
  const std::vector<Case> cases = {
      {"first members 1 Hz apart, second ones 0.6 Hz",
       {{-10.0f, 10.0f}, {-9.0f, 9.4f}},
       {{-10.0f, 1.0f}, {-9.0f, 2.0f}, {9.4f, 1.0f}, {10.0f, 2.0f}},
       {{-10.0f - kStep, 10.0f + kStep}}},
      {"first members 0.6 Hz apart, second ones 1 Hz",
       {{-10.0f, 10.0f}, {-9.4f, 9.0f}},
       {{-10.0f, 2.0f}, {-9.4f, 1.0f}, {9.0f, 2.0f}, {10.0f, 1.0f}},
       {{-10.0f - kStep, 10.0f + kStep}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectPairs(alignPeaks(c.pairs, spikes(c.spikes), kNoLine, Settings{}), c.expected);
  }

  // Equal slopes: the pair at the lower position goes.
  const Spectrum even = spikes({{-10.0f, 1.0f}, {10.0f, 1.0f}, {-9.0f, 1.0f}, {9.0f, 1.0f}});
  expectPairs(alignPeaks({{-10.0f, 10.0f}, {-9.0f, 9.0f}}, even, kNoLine, Settings{}), {{-9.0f - kStep, 9.0f + kStep}});
}

TEST(PeakAlignment, DropsTheAsymmetricPairAndGivesTheRestAsPassed) {
  const Spectrum reference = spikes({{-15.0f, 1.0f}, {15.0f, 1.0f}, {-10.0f, 1.0f}, {10.0f, 1.0f}, {-5.0f, 1.0f}, {6.0f, 1.0f}});
  expectPairs(alignPeaks({{-15.2f, 15.1f}, {-10.3f, 10.2f}, {-5.0f, 6.0f}}, reference, kNoLine, Settings{}),
              {{-15.0f - kStep, 15.0f + kStep}, {-10.3f, 10.2f}});
}

TEST(PeakAlignment, RespectsTheSidesOfTheBand) {
  // The maximum at -1 lies inside the band (-2, 2): the lower member may not move onto it.
  const Spectrum reference = spikes({{-1.0f, 1.0f}, {-2.4f, 1.0f}, {2.4f, 1.0f}});
  expectPairs(alignPeaks({{-1.5f, 2.4f}}, reference, {-2.0f, 2.0f}, Settings{}), {{-2.4f - kStep, 2.4f + kStep}});
}

TEST(PeakGather, ChecksItsIndices) {
  EXPECT_EQ(getAtIdx<float>({1.0f, 2.0f, 3.0f}, {2, 0}), (std::vector<float>{3.0f, 1.0f}));
  EXPECT_TRUE(getAtIdx<float>({1.0f}, {}).empty());
  EXPECT_THROW(getAtIdx<float>({1.0f}, {1}), std::out_of_range);
  EXPECT_THROW(getAtIdx<float>({1.0f}, {-1}), std::out_of_range);
}

}  // namespace
