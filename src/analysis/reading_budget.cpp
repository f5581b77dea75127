/*
 * Counts the memory that reading signal files holds against one shared limit. Each SignalRoom
 * takes a signal's new room from the ReadingBudget before the vectors grow or shrink, and gives
 * back the old room only after, so the count briefly holds both, as a copy would. When a take
 * would pass the limit, ReadingBudgetSpent is thrown before anything is allocated.
 */
#include "analysis/reading_budget.h"

#include <fmt/format.h>

#include "core/memory_policy.h"

void ReadingBudget::take(std::size_t bytes) {
  std::size_t held = held_.load();
  do {
    // Testing bytes > limit_ first keeps limit_ - bytes from wrapping: with limit 100, 70 held and
    // 40 asked, 70 > 60 throws.
    if (bytes > limit_ || held > limit_ - bytes) throw ReadingBudgetSpent(limit_);
  } while (!held_.compare_exchange_weak(held, held + bytes));
}

ReadingBudgetSpent::ReadingBudgetSpent(std::size_t limitBytes)
    : message_(fmt::format("the files hold more samples than their sizes let foresee, more than the {} that reading "
                           "them may hold",
                           memoryText(limitBytes))) {}

namespace {

std::size_t roomBytes(const Signal& signal) {
  return signal.time.capacity() * sizeof(double) + signal.values.capacity() * sizeof(float);
}

}  // namespace

void SignalRoom::take(std::size_t bytes) {
  if (budget_ != nullptr) budget_->take(bytes);
  held_ += bytes;
}

void SignalRoom::release(std::size_t bytes) {
  if (budget_ != nullptr) budget_->giveBack(bytes);
  held_ -= bytes;
}

void SignalRoom::reserve(Signal& signal, std::size_t samples) {
  // Room already big enough: nothing is taken and nothing moves.
  if (samples <= signal.time.capacity() && samples <= signal.values.capacity()) return;
  const std::size_t before = roomBytes(signal);
  take(samples * kSignalSampleBytes);
  signal.time.reserve(samples);
  signal.values.reserve(samples);
  release(before);
}

void SignalRoom::resize(Signal& signal, std::size_t samples) {
  reserve(signal, samples);
  signal.time.resize(samples);
  signal.values.resize(samples);
}

void SignalRoom::trim(Signal& signal) {
  const std::size_t samples = signal.time.size();
  // The room is handed back only when the spare exceeds an eighth: 800 samples in room for 900
  // keep it.
  if (signal.time.capacity() - samples <= samples / 8) return;
  const std::size_t before = roomBytes(signal);
  take(samples * kSignalSampleBytes);
  signal.time.shrink_to_fit();
  signal.values.shrink_to_fit();
  release(before);
}

void SignalRoom::giveBack() { release(held_); }
