#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#include "analysis/reading_budget.h"
#include "core/spectrum.h"

namespace {

constexpr std::size_t kSamples = 1000;

}  // namespace

// Room for a signal's samples, whether only reserved (a table's rows) or filled at once (a
// proprietary file's samples), is taken from the budget before it is made: beyond the budget none
// is made, and room that fills the budget leaves nothing for another signal.
TEST(SignalRoom, MakesRoomOnlyWithinTheBudget) {
  struct Case {
    const char* name;
    std::function<void(SignalRoom&, Signal&, std::size_t)> makeRoom;
  };
  const Case cases[] = {
      {"reserve", [](SignalRoom& room, Signal& signal, std::size_t samples) { room.reserve(signal, samples); }},
      {"resize", [](SignalRoom& room, Signal& signal, std::size_t samples) { room.resize(signal, samples); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadingBudget budget(kSamples * kSignalSampleBytes, 0);
    SignalRoom room(&budget);
    Signal signal;
    EXPECT_THROW(c.makeRoom(room, signal, kSamples + 1), ReadingBudgetSpent);
    EXPECT_EQ(signal.time.capacity() + signal.values.capacity(), 0u);
    c.makeRoom(room, signal, kSamples);
    EXPECT_THROW(budget.take(1), ReadingBudgetSpent);
  }
}

// A trimmed signal's old room goes back to the budget as soon as it is trimmed: what the budget
// has left is all but the samples the signal still holds, not all but its old room as well.
TEST(SignalRoom, TrimmingGivesTheOldRoomBackToTheBudget) {
  constexpr std::size_t kKept = kSamples / 10;
  // The trimmed copy is made while the old room is still held.
  ReadingBudget budget((kSamples + kKept) * kSignalSampleBytes, 0);
  SignalRoom room(&budget);
  Signal signal;
  room.reserve(signal, kSamples);
  room.resize(signal, kKept);
  room.trim(signal);
  EXPECT_EQ(signal.time.capacity(), kKept);
  EXPECT_NO_THROW(budget.take(kSamples * kSignalSampleBytes));
  EXPECT_THROW(budget.take(1), ReadingBudgetSpent);
}
