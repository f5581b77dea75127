/*
 * Supplies background load for timing runs. Spinners starts threads that busy-loop until its
 * destructor raises their shared stop flag and joins them. restrictToCores narrows the process's
 * affinity to the first allowed processors.
 */
#include "busy_cores.h"

#include <sched.h>

#include <stdexcept>
#include <string>

namespace Bench {

Spinners::Spinners(int count) {
  for (int i = 0; i < count; ++i) {
    threads_.emplace_back([this] {
      while (!stop_.load(std::memory_order_relaxed)) {
      }
    });
  }
}

Spinners::~Spinners() {
  stop_ = true;
  for (std::thread& thread : threads_) thread.join();
}

void restrictToCores(int count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) throw std::runtime_error("cannot read the CPU affinity");
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  int taken = 0;
  // Takes allowed processors in ascending index order and skips gaps: with {0,2,3} allowed and
  // count 2, the process keeps {0,2}.
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &chosen);
    ++taken;
  }
  if (taken < count) throw std::runtime_error("only " + std::to_string(taken) + " processors are available");
  if (sched_setaffinity(0, sizeof(chosen), &chosen) != 0) throw std::runtime_error("cannot set the CPU affinity");
}

}  // namespace Bench
