#pragma once

#include <atomic>

// A one-shot flag a background job raises for the frame loop; each trigger is seen by one check.
struct Event {
  std::atomic<bool> triggered{false};

  void trig() { triggered.store(true, std::memory_order_release); }
  bool check() { return triggered.exchange(false, std::memory_order_acq_rel); }
};
