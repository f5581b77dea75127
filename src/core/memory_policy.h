#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the system tells about the memory the process may still take, in bytes; unknown figures
// are empty.
struct MemoryFigures {
  std::optional<std::size_t> machineAvailable;   // MemAvailable of /proc/meminfo
  std::optional<std::size_t> addressSpaceLimit;  // the soft RLIMIT_AS, when one is set
  std::size_t addressSpaceUsed = 0;              // what the process's address space holds now
  std::optional<std::size_t> groupHeadroom;      // what the memory limits of its control groups leave
  // Of what the address space holds, the bytes the allocator keeps free: it reuses them without
  // taking more address space. Read only under a limit.
  std::size_t addressSpaceFree = 0;
};

// The bytes of the "MemAvailable:" line of /proc/meminfo's text, if it has one.
std::optional<std::size_t> memAvailableOf(const std::string& meminfo);

// A control group of a memory controller that the process belongs to.
struct MemoryGroup {
  std::filesystem::path hierarchy;  // where the controller's hierarchy is mounted
  std::filesystem::path group;      // the group's path within it, relative ("" for its root)
  bool version2 = false;            // cgroup v2's unified hierarchy, else v1's memory hierarchy
  // The file of the group's folder that limits its memory.
  const char* limitFile() const { return version2 ? "memory.max" : "memory.limit_in_bytes"; }
};

// The groups of a memory controller that `procSelfCgroup` (the text of /proc/self/cgroup) names,
// in its order, in hierarchies mounted below `root` (/sys/fs/cgroup): cgroup v2's at `root`, v1's
// memory hierarchy at `root`/memory.
std::vector<MemoryGroup> memoryGroupsOf(const std::string& procSelfCgroup, const std::filesystem::path& root);

// What the memory limits of the control groups named by `procSelfCgroup` (the text of
// /proc/self/cgroup) leave, read from the hierarchy mounted at `root` (/sys/fs/cgroup): the least
// headroom of the group and every group above it that has a limit, in cgroup v2 (memory.max less
// memory.current) and in the memory hierarchy of cgroup v1 (memory.limit_in_bytes less
// memory.usage_in_bytes). The clean file cache of a group, which the kernel reclaims when the
// group needs room, counts as free: its file pages on the active and the inactive list less those
// still to be written (active_file + inactive_file - file_dirty - file_writeback in v2's
// memory.stat, the same keys with "total_" in v1's: total_active_file, total_inactive_file,
// total_dirty, total_writeback). Shared memory (tmpfs) stays counted as used. Empty when no group
// has a limit that can be read.
std::optional<std::size_t> groupHeadroomOf(const std::string& procSelfCgroup, const std::filesystem::path& root);

// The process's figures now.
MemoryFigures currentMemoryFigures();

// The memory the process may still allocate: the least of what the machine has available, what the
// address-space limit leaves (the allocator's free bytes counting as free) and what the control
// groups' limits leave; the largest size_t when none is known.
std::size_t availableMemory(const MemoryFigures& figures);
std::size_t availableMemory();

// The share of the memory available that one step of an opening (reading its files, transforming
// its signals, the stages after them) may plan to take: half. The rest of the application, the
// steps after it and other programs need the other half, and the machine has no room to spare
// when it runs out.
std::size_t usableMemory(std::size_t available);

// An amount of memory as the user reads it: "64 kB", "512 MB", "20.1 GB" (decimal units).
std::string memoryText(std::size_t bytes);
