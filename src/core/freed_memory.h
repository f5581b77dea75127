#pragma once

#include <cstddef>

// Keeps memory that the process frees for its next use instead of handing it back to the system
// at once. Opening a recording allocates and frees a few hundred megabytes; memory handed back
// must be faulted in again page by page at the next open, which costs more than reading the
// files. Blocks of 32 MiB and more still come from and go back to the system directly. Every
// thread allocates from the same heap, so that what one frees, another reuses.
// Call once at start-up, before the threads start.
void keepFreedMemory();

// The freed memory that the allocator keeps in pages of the process for reuse, in bytes: the
// heap's resident pages that hold no block in use. The process may take them without growing.
std::size_t freedMemoryKept();

// Notes that the running opening plans to hold `bytes` at once (its signals, its transforms).
// The largest plan noted since the last giveBackFreedMemory() bounds what that call keeps.
void notePlannedMemory(std::size_t bytes);

// Whether `kept` bytes of freed memory stay for the next opening after one that planned to hold
// `plan` bytes at once, when `available` bytes are available without them. They stay when they
// are no more than the next opening would reuse: twice the plan, and at least 64 MiB. Nor more
// than `available`: an opening plans with the memory kept as available, and should the gaps
// between the blocks kept be too small for its blocks, what it takes anew still fits.
bool keepsFreedMemory(std::size_t kept, std::size_t plan, std::size_t available);

// Call once an opening or a re-analysis has ended: the freed memory kept is handed back to the
// system unless it stays (see keepsFreedMemory, with the largest plan noted since the last call),
// so that after a large recording the process comes back to its usual size, and in a container
// whose limit it nears it plans with memory that is really there.
void giveBackFreedMemory();
