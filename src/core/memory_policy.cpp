#include "core/memory_policy.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>

#include "core/freed_memory.h"

namespace {

constexpr std::size_t kKibibyte = 1024;
// cgroup v1 writes "no limit" as the largest page count in bytes, just under 2^63; no real limit
// comes near 2^62 bytes.
constexpr std::size_t kNoGroupLimit = std::size_t{1} << 62;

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

// The number a control group's file starts with; empty when it cannot be read or says "max".
std::optional<std::size_t> groupNumber(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::size_t value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

// The value of the line "<key> <value>" of a group's memory.stat text; 0 when there is none.
std::size_t groupStatValue(const std::string& stat, const std::string& key) {
  std::istringstream in(stat);
  std::string name;
  std::size_t value = 0;
  while (in >> name >> value) {
    if (name == key) return value;
  }
  return 0;
}

// The keys of one version's memory.stat that count a group's file pages, its subgroups' included.
struct FileCacheKeys {
  const char* active;
  const char* inactive;
  const char* dirty;
  const char* writeback;
};

// The files of one version's memory controller that give a group's headroom, besides its limit
// (MemoryGroup::limitFile).
struct GroupFiles {
  const char* usage;
  FileCacheKeys fileCache;
};

constexpr GroupFiles kVersion2Files{"memory.current",
                                    {"active_file", "inactive_file", "file_dirty", "file_writeback"}};
constexpr GroupFiles kVersion1Files{"memory.usage_in_bytes",
                                    {"total_active_file", "total_inactive_file", "total_dirty", "total_writeback"}};

// The clean file pages of a group: those of files on either list of the kernel less those it
// must write first. Shared memory (tmpfs) is not on the file lists and stays counted as used.
std::size_t cleanFileCache(const std::filesystem::path& statFile, const FileCacheKeys& keys) {
  const std::string stat = fileText(statFile.c_str());
  const std::size_t cached = groupStatValue(stat, keys.active) + groupStatValue(stat, keys.inactive);
  const std::size_t unwritten = groupStatValue(stat, keys.dirty) + groupStatValue(stat, keys.writeback);
  return cached > unwritten ? cached - unwritten : 0;
}

// The least headroom (limit less usage) of `group` in the hierarchy mounted at `hierarchy` and of
// every group above it up to the hierarchy's root: a limit on a parent bounds its children too.
// A group's usage includes the files it read and wrote that stay in the page cache; the kernel
// takes back their clean pages, on its active list as on its inactive one, when the group needs
// room, so, as container tools reckon a group's working set, those pages do not count as used.
// Groups whose files cannot be read or that have no limit give no figure.
std::optional<std::size_t> leastGroupHeadroom(const MemoryGroup& group) {
  const GroupFiles& files = group.version2 ? kVersion2Files : kVersion1Files;
  std::optional<std::size_t> least;
  for (std::filesystem::path relative = group.group;; relative = relative.parent_path()) {
    const std::filesystem::path folder = group.hierarchy / relative;
    const std::optional<std::size_t> limit = groupNumber(folder / group.limitFile());
    const std::optional<std::size_t> usage = groupNumber(folder / files.usage);
    if (limit && *limit < kNoGroupLimit && usage) {
      const std::size_t reclaimable = std::min(*usage, cleanFileCache(folder / "memory.stat", files.fileCache));
      const std::size_t workingSet = *usage - reclaimable;
      const std::size_t headroom = *limit > workingSet ? *limit - workingSet : 0;
      least = std::min(least.value_or(headroom), headroom);
    }
    if (relative.empty()) return least;
  }
}

std::optional<std::size_t> smaller(std::optional<std::size_t> a, std::optional<std::size_t> b) {
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

}  // namespace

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

// Each line of /proc/self/cgroup reads "id:controllers:path": cgroup v2's has id 0 and no
// controllers, cgroup v1's memory hierarchy lists "memory" among its controllers.
std::vector<MemoryGroup> memoryGroupsOf(const std::string& procSelfCgroup, const std::filesystem::path& root) {
  std::vector<MemoryGroup> groups;
  std::istringstream lines(procSelfCgroup);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string id = line.substr(0, first);
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::filesystem::path group = std::filesystem::path(line.substr(second + 1)).relative_path();
    if (id == "0" && controllers.empty()) {
      groups.push_back({root, group, true});
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      groups.push_back({root / "memory", group, false});
    }
  }
  return groups;
}

std::optional<std::size_t> groupHeadroomOf(const std::string& procSelfCgroup, const std::filesystem::path& root) {
  std::optional<std::size_t> least;
  for (const MemoryGroup& group : memoryGroupsOf(procSelfCgroup, root)) {
    least = smaller(least, leastGroupHeadroom(group));
  }
  return least;
}

MemoryFigures currentMemoryFigures() {
  MemoryFigures figures;
  figures.machineAvailable = memAvailableOf(fileText("/proc/meminfo"));
  figures.addressSpaceLimit = addressSpaceLimit();
  if (figures.addressSpaceLimit) {
    figures.addressSpaceUsed = addressSpaceUsed();
    figures.addressSpaceFree = allocatorFreeBytes();
  }
  figures.groupHeadroom = groupHeadroomOf(fileText("/proc/self/cgroup"), "/sys/fs/cgroup");
  return figures;
}

std::size_t availableMemory(const MemoryFigures& figures) {
  std::size_t available = figures.machineAvailable.value_or(std::numeric_limits<std::size_t>::max());
  if (figures.addressSpaceLimit) {
    const std::size_t limit = *figures.addressSpaceLimit;
    const std::size_t taken = figures.addressSpaceUsed - std::min(figures.addressSpaceFree, figures.addressSpaceUsed);
    available = std::min(available, limit > taken ? limit - taken : 0);
  }
  return std::min(available, figures.groupHeadroom.value_or(available));
}

std::size_t availableMemory() { return availableMemory(currentMemoryFigures()); }

std::size_t usableMemory(std::size_t available) { return available / 2; }

std::string memoryText(std::size_t bytes) {
  constexpr double kKilobyte = 1e3;
  constexpr double kMegabyte = 1e6;
  constexpr double kGigabyte = 1e9;
  const auto amount = static_cast<double>(bytes);
  if (amount < kMegabyte) return fmt::format("{:.0f} kB", amount / kKilobyte);
  if (amount < kGigabyte) return fmt::format("{:.0f} MB", amount / kMegabyte);
  return fmt::format("{:.1f} GB", amount / kGigabyte);
}
