#include "core/memory_policy.h"

#include <malloc.h>

#include <spdlog/spdlog.h>

namespace {

// The largest threshold glibc accepts for serving blocks from the heap on 64-bit systems.
constexpr int kMmapThreshold = 32 * 1024 * 1024;
constexpr int kTrimThreshold = 1024 * 1024 * 1024;

}  // namespace

void keepFreedMemory() {
  if (mallopt(M_MMAP_THRESHOLD, kMmapThreshold) != 1 || mallopt(M_TRIM_THRESHOLD, kTrimThreshold) != 1) {
    spdlog::warn("The allocator keeps its own policy for freed memory");
  }
}
