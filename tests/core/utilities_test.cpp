/*
 * Checks the small core utilities through their public behaviour. An Event folds any number of
 * triggers into one true check. ExcpetionBridge keeps the last message and shows raised only once
 * that message is complete. timeScales maps unit names to factors, and Timer measures the span
 * between its start and end points.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "core/events.h"
#include "core/exceptions.h"
#include "core/time_scales.h"
#include "core/timer.h"

TEST(Event, EachTriggerIsSeenOnce) {
  Event e;
  EXPECT_FALSE(e.check());
  e.trig();
  EXPECT_TRUE(e.check());
  EXPECT_FALSE(e.check());
  // Two triggers before a check collapse into one: the next check is true once, then false again.
  e.trig();
  e.trig();
  EXPECT_TRUE(e.check());
  EXPECT_FALSE(e.check());
}

TEST(Event, TriggerFromAnotherThreadIsNeverLost) {
  Event e;
  constexpr int kTriggers = 2000;
  int seen = 0;
  std::thread producer([&] {
    for (int i = 0; i < kTriggers; ++i) {
      // The producer waits until the consumer's check clears the flag before it triggers again, so
      // each of the 2000 triggers has to be seen once for seen to reach kTriggers; a lost trigger
      // would leave the test spinning.
      e.trig();
      while (e.triggered.load()) std::this_thread::yield();
    }
  });
  while (seen < kTriggers) {
    if (e.check()) ++seen;
  }
  producer.join();
  EXPECT_EQ(seen, kTriggers);
}

TEST(ExcpetionBridge, CarriesTheMessageAndKeepsItAfterReset) {
  ExcpetionBridge bridge;
  EXPECT_FALSE(bridge.raised);
  EXPECT_EQ(bridge.msg(), "");
  bridge.throwError(std::runtime_error("No valid files found!"));
  EXPECT_TRUE(bridge.raised);
  EXPECT_EQ(bridge.msg(), "No valid files found!");
  // reset clears only the raised flag, and the message stays readable until the next throwError
  // replaces it.
  bridge.reset();
  EXPECT_FALSE(bridge.raised);
  EXPECT_EQ(bridge.msg(), "No valid files found!");
  bridge.throwError(std::string("second"));
  EXPECT_EQ(bridge.msg(), "second");
}

TEST(ExcpetionBridge, ARaisedFlagAlwaysComesWithTheWholeMessage) {
  ExcpetionBridge bridge;
  const std::string longMessage(4096, 'x');
  std::thread job([&] { bridge.throwError(std::runtime_error(longMessage)); });
  while (!bridge.raised) std::this_thread::yield();
  // Once raised is seen true on this thread, the whole 4096-character message must already be
  // readable.
  EXPECT_EQ(bridge.msg(), longMessage);
  job.join();
}

TEST(TimeScales, KnowsSecondsAndMicroseconds) {
  EXPECT_EQ(timeScales.at("s"), 1.0f);
  EXPECT_EQ(timeScales.at("us"), 1e6f);
  EXPECT_THROW(timeScales.at("ms"), std::out_of_range);
  ASSERT_EQ(timeScales.size(), 2u);
  EXPECT_EQ(timeScales.begin()->first, "s");
}

TEST(Timer, TruncatesToWholeMilliseconds) {
  struct Case {
    long micros;
    double millis;
  };
  // sec() truncates to whole milliseconds: 1999 us gives 1.0 and 500 us gives 0.0.
  for (const Case c : {Case{1999, 1.0}, Case{500, 0.0}, Case{2000, 2.0}, Case{0, 0.0}}) {
    Timer t;
    // Setting both time points directly makes the elapsed time exact and independent of the clock.
    t.startTime = std::chrono::system_clock::time_point{};
    t.endTime = t.startTime + std::chrono::microseconds(c.micros);
    EXPECT_EQ(t.sec(), c.millis) << c.micros << " us";
  }
}

TEST(Timer, StartStoresTheNameAndStopSetsTheEnd) {
  Timer t;
  t.start("Convolution");
  t.stop_and_log();
  EXPECT_EQ(t.name, "Convolution");
  EXPECT_GE(t.endTime, t.startTime);
  EXPECT_GE(t.sec(), 0.0);
}
