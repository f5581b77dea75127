#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Keeps memory that the process frees for its next use instead of handing it back to the system
// at once. Opening a recording allocates and frees a few hundred megabytes; memory handed back
// must be faulted in again page by page at the next open, which costs more than reading the
// files. Blocks of 32 MiB and more still come from and go back to the system directly.
// Call once at start-up, before the threads start.
void keepFreedMemory();

// What the system tells about the memory the process may still take, in bytes; unknown figures
// are empty.
struct MemoryFigures {
  std::optional<std::size_t> machineAvailable;   // MemAvailable of /proc/meminfo
  std::optional<std::size_t> addressSpaceLimit;  // the soft RLIMIT_AS, when one is set
  std::size_t addressSpaceUsed = 0;              // what the process's address space holds now
};

// The bytes of the "MemAvailable:" line of /proc/meminfo's text, if it has one.
std::optional<std::size_t> memAvailableOf(const std::string& meminfo);

// The process's figures now.
MemoryFigures currentMemoryFigures();

// The memory the process may still allocate: the smaller of what the machine has available and
// what the address-space limit leaves; the largest size_t when neither is known.
std::size_t availableMemory(const MemoryFigures& figures);
std::size_t availableMemory();

// An amount of memory as the user reads it: "64 kB", "512 MB", "20.1 GB" (decimal units).
std::string memoryText(std::size_t bytes);
