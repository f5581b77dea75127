#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <string>

#include "core/spectrum.h"

// The memory that reading the signal files of a recording may hold at once, counted by its
// threads as they make room for the samples they read, so that a recording whose files hold more
// samples than their sizes let the plan foresee ends before it takes more than that.
class ReadingBudget {
 public:
  // A budget of `limitBytes`, of which `heldBytes` are held from the start: what the reading
  // holds besides the signals (the threads' stacks and buffers, the list of files).
  ReadingBudget(std::size_t limitBytes, std::size_t heldBytes) : limit_(limitBytes), held_(heldBytes) {}

  // Takes `bytes` more; throws ReadingBudgetSpent, taking nothing, when the total would pass the
  // limit.
  void take(std::size_t bytes);
  void giveBack(std::size_t bytes) { held_.fetch_sub(bytes); }

  std::size_t limit() const { return limit_; }

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> held_;
};

// The samples read would pass what the reading may hold: memory has run out for the reading, as
// it would for an allocation that fails. what() says how much the reading may hold.
class ReadingBudgetSpent : public std::bad_alloc {
 public:
  explicit ReadingBudgetSpent(std::size_t limitBytes);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The room of one signal's samples, taken from a reading's budget (none: not counted). A signal
// whose room grows or shrinks is copied: its new room is taken before the old one is given back.
class SignalRoom {
 public:
  explicit SignalRoom(ReadingBudget* budget) : budget_(budget) {}

  // Gives the signal room for at least `samples` samples.
  void reserve(Signal& signal, std::size_t samples);
  // Makes the signal hold `samples` samples.
  void resize(Signal& signal, std::size_t samples);
  // Hands back the room of a signal that holds far fewer samples than it has room for.
  void trim(Signal& signal);
  // Gives back to the budget all that this room took: its signal is dropped.
  void giveBack();

 private:
  void take(std::size_t bytes);
  void release(std::size_t bytes);

  ReadingBudget* budget_;
  std::size_t held_ = 0;
};
