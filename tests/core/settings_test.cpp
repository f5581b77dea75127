/*
 * Pins the default values of Settings and ConditionsSettings field by field. It also checks that
 * the process-wide ProcessingSettings, CondSettings and ProcessingExceptions globals start out
 * equal to those defaults, with no exception raised and an empty message.
 */
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/settings.h"

TEST(Settings, DefaultsAreTheDocumentedOnes) {
  const Settings s;
  EXPECT_EQ(s.timeUnits, "s");
  EXPECT_EQ(s.firstNSignals, -1);
  EXPECT_EQ(s.numPrimaryPeaks, 4);
  EXPECT_EQ(s.zeroExtensionPower, 5);
  EXPECT_EQ(s.peakAlignSampling, 3);
  EXPECT_EQ(s.numWaveletWeights, 10);
  EXPECT_EQ(s.knnK, 1);
  EXPECT_FLOAT_EQ(s.peakAlignWindow, 1.2f);
  EXPECT_FLOAT_EQ(s.minNeighbourDist, 2.0f);
  EXPECT_FLOAT_EQ(s.maxPeakDiff, 1.0f);
  EXPECT_FLOAT_EQ(s.convStretch, 1.0f);
  EXPECT_FLOAT_EQ(s.weightFuncStretch, 2.7f);
  EXPECT_FLOAT_EQ(s.baseFrequency, 1924.0f);
  EXPECT_FLOAT_EQ(s.meanStdThreshold, -0.1f);
  EXPECT_FALSE(s.symmetricSearch);
  EXPECT_TRUE(s.centralApodization);
  EXPECT_TRUE(s.douse50Hz);
  EXPECT_FALSE(s.alignMainPeaks);
  EXPECT_TRUE(s.fastZeroExtension);
  EXPECT_TRUE(s.linkXAxes);
  EXPECT_TRUE(s.linkYAxes);
  EXPECT_FALSE(s.godMode);
  EXPECT_TRUE(s.keepSignals);
  EXPECT_FLOAT_EQ(s.autoFilteringThreshold, 700.0f);
  EXPECT_TRUE(s.autoFilteringRate);
  EXPECT_EQ(s.svmKernelType, 1);
}

TEST(ConditionsSettings, DefaultsAreInactiveWithTheirDisplayNames) {
  const ConditionsSettings c;
  // Pointers to the five range conditions let one loop check each of them against the parallel
  // names and uppers arrays. Those arrays must stay in the same order and hold exactly five
  // entries.
  const RangeCondition<float>* ranges[] = {&c.t2Relaxation, &c.jCoupling, &c.integralIntensity,
                                           &c.normIntegralIntensity, &c.similarityRate};
  const char* names[] = {"T2 relaxation time, ms", "J-Coupling", "Itengral intensivity",
                         "Normalized Itengral intensivity", "Simmilarity rate"};
  // Every range tops out at 1 except the similarity rate, whose upper bound is 100.
  const float uppers[] = {1.0f, 1.0f, 1.0f, 1.0f, 100.0f};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ranges[i]->name, names[i]);
    EXPECT_EQ(ranges[i]->lower, 0.0f) << names[i];
    EXPECT_EQ(ranges[i]->upper, uppers[i]) << names[i];
    EXPECT_FALSE(ranges[i]->active) << names[i];
  }
  EXPECT_EQ(c.moleculeRecognition.name, "Molecule recognition result");
  EXPECT_EQ(c.moleculeRecognition.target, "");
  EXPECT_FALSE(c.moleculeRecognition.active);
}

TEST(SettingsGlobals, StartWithTheDefaults) {
  // Relies on operator== of both settings types. It holds only while no test run earlier in the
  // same process has changed these globals.
  EXPECT_EQ(ProcessingSettings, Settings{});
  EXPECT_EQ(CondSettings, ConditionsSettings{});
  EXPECT_FALSE(ProcessingExceptions.raised);
  EXPECT_EQ(ProcessingExceptions.msg(), "");
}
