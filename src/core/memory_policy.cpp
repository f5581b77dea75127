#include "core/memory_policy.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace {

// The largest threshold glibc accepts for serving blocks from the heap on 64-bit systems.
constexpr int kMmapThreshold = 32 * 1024 * 1024;
constexpr int kTrimThreshold = 1024 * 1024 * 1024;
constexpr std::size_t kKibibyte = 1024;

std::string fileText(const char* path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::optional<std::size_t> addressSpaceLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

// The first field of /proc/self/statm: the pages of the address space.
std::size_t addressSpaceUsed() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

void keepFreedMemory() {
  if (mallopt(M_MMAP_THRESHOLD, kMmapThreshold) != 1 || mallopt(M_TRIM_THRESHOLD, kTrimThreshold) != 1) {
    spdlog::warn("The allocator keeps its own policy for freed memory");
  }
}

std::optional<std::size_t> memAvailableOf(const std::string& meminfo) {
  std::istringstream lines(meminfo);
  std::string name;
  std::size_t kibibytes = 0;
  std::string unit;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    if (fields >> name >> kibibytes >> unit && name == "MemAvailable:" && unit == "kB") return kibibytes * kKibibyte;
  }
  return std::nullopt;
}

MemoryFigures currentMemoryFigures() {
  MemoryFigures figures;
  figures.machineAvailable = memAvailableOf(fileText("/proc/meminfo"));
  figures.addressSpaceLimit = addressSpaceLimit();
  if (figures.addressSpaceLimit) figures.addressSpaceUsed = addressSpaceUsed();
  return figures;
}

std::size_t availableMemory(const MemoryFigures& figures) {
  std::size_t available = figures.machineAvailable.value_or(std::numeric_limits<std::size_t>::max());
  if (figures.addressSpaceLimit) {
    const std::size_t limit = *figures.addressSpaceLimit;
    available = std::min(available, limit > figures.addressSpaceUsed ? limit - figures.addressSpaceUsed : 0);
  }
  return available;
}

std::size_t availableMemory() { return availableMemory(currentMemoryFigures()); }

std::string memoryText(std::size_t bytes) {
  constexpr double kKilobyte = 1e3;
  constexpr double kMegabyte = 1e6;
  constexpr double kGigabyte = 1e9;
  const auto amount = static_cast<double>(bytes);
  if (amount < kMegabyte) return fmt::format("{:.0f} kB", amount / kKilobyte);
  if (amount < kGigabyte) return fmt::format("{:.0f} MB", amount / kMegabyte);
  return fmt::format("{:.1f} GB", amount / kGigabyte);
}
