#include "core/freed_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/memory_policy.h"

namespace {

// The largest threshold glibc accepts for serving blocks from the heap on 64-bit systems.
constexpr int kMmapThreshold = 32 * 1024 * 1024;
constexpr int kTrimThreshold = 1024 * 1024 * 1024;
// Every thread allocates from the one heap of the main thread: what one thread frees, any other
// reuses, so the freed memory kept serves the next opening whichever threads it runs on.
constexpr int kHeaps = 1;
// What an opening keeps at least, so that small openings do not fault their memory in again each
// time: a few openings of a typical recording.
constexpr std::size_t kKeptAtLeast = std::size_t{64} << 20;
// What an opening leaves free beyond its plan: its temporaries, the record it replaced, and the
// gaps between the blocks it freed.
constexpr std::size_t kKeptPerPlannedByte = 2;

std::atomic<std::size_t> largestPlan{0};

// The resident bytes of the heap: the pages in memory of every mapping named "[heap]" in
// /proc/self/maps (the kernel may show the heap as several mappings, after a fork for one).
std::size_t heapResidentBytes() {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::ifstream maps("/proc/self/maps");
  std::vector<unsigned char> pages;
  std::size_t resident = 0;
  for (std::string line; std::getline(maps, line);) {
    if (!line.ends_with(" [heap]")) continue;
    std::istringstream range(line);
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    if (!(range >> std::hex >> start >> dash >> end) || end <= start) continue;
    pages.resize((end - start + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, pages.data()) != 0) continue;
    resident += page * static_cast<std::size_t>(std::count_if(pages.begin(), pages.end(),
                                                               [](unsigned char p) { return (p & 1) != 0; }));
  }
  return resident;
}

}  // namespace

void keepFreedMemory() {
  if (mallopt(M_MMAP_THRESHOLD, kMmapThreshold) != 1 || mallopt(M_TRIM_THRESHOLD, kTrimThreshold) != 1 ||
      mallopt(M_ARENA_MAX, kHeaps) != 1) {
    spdlog::warn("The allocator keeps its own policy for freed memory");
  }
}

std::size_t allocatorFreeBytes() { return mallinfo2().fordblks; }

// The heap's resident pages that hold no block in use. Blocks in use that were never written hold
// no resident page: the figure is never more than what is kept.
std::size_t freedMemoryKept() {
  const std::size_t inUse = mallinfo2().uordblks;
  const std::size_t resident = heapResidentBytes();
  return resident > inUse ? resident - inUse : 0;
}

std::size_t availableMemoryFor(const std::function<bool(std::size_t available)>& fitsInFull) {
  const std::size_t available = availableMemory();
  if (fitsInFull(available) || malloc_trim(0) == 0) return available;
  return availableMemory();
}

void notePlannedMemory(std::size_t bytes) {
  std::size_t largest = largestPlan.load();
  while (bytes > largest && !largestPlan.compare_exchange_weak(largest, bytes)) {
  }
}

bool keepsFreedMemory(std::size_t kept, std::size_t plan, std::size_t available) {
  const std::size_t reused = plan > std::numeric_limits<std::size_t>::max() / kKeptPerPlannedByte
                                 ? std::numeric_limits<std::size_t>::max()
                                 : kKeptPerPlannedByte * plan;
  return kept <= std::min(std::max(kKeptAtLeast, reused), available);
}

void giveBackFreedMemory() {
  if (!keepsFreedMemory(freedMemoryKept(), largestPlan.exchange(0), availableMemory())) malloc_trim(0);
}
