#pragma once

#include <cstddef>
#include <functional>

// Keeps memory that the process frees for its next use instead of handing it back to the system
// at once. Opening a recording allocates and frees a few hundred megabytes; memory handed back
// must be faulted in again page by page at the next open, which costs more than reading the
// files. Blocks of 32 MiB and more still come from and go back to the system directly. Every
// thread allocates from the same heap, so that what one frees, another reuses.
// Call once at start-up, before the threads start.
void keepFreedMemory();

// The bytes the allocator keeps free, whether their pages are in memory or were handed back.
std::size_t allocatorFreeBytes();

// The freed memory that the allocator keeps in pages of the process for reuse, in bytes: the
// heap's resident pages that hold no block in use.
std::size_t freedMemoryKept();

// The memory available (see availableMemory) for a plan that `fitsInFull` judges with it. The
// pages of the freed memory kept count as taken in the machine's and the control group's figures;
// when the plan does not fit in full, the freed memory goes back to the system first and the
// memory is measured again, so that an opening in a container near its limit plans with what it
// holds free as well.
std::size_t availableMemoryFor(const std::function<bool(std::size_t available)>& fitsInFull);

// Notes that the running opening plans to hold `bytes` at once (its signals, its transforms).
// The largest plan noted since the last giveBackFreedMemory() bounds what that call keeps.
void notePlannedMemory(std::size_t bytes);

// Whether `kept` bytes of freed memory stay for the next opening after one that planned to hold
// `plan` bytes at once, when `available` bytes are available besides them. They stay when they
// are no more than the next opening would reuse: twice the plan, and at least 64 MiB. Nor more
// than `available`: kept memory that the next opening could not reuse, its gaps too small for its
// blocks, would leave it less than it plans with.
bool keepsFreedMemory(std::size_t kept, std::size_t plan, std::size_t available);

// Call once an opening or a re-analysis has ended: the freed memory kept goes back to the system
// unless it stays (see keepsFreedMemory, with the largest plan noted since the last call), so that
// after a large recording the process comes back to its usual size.
void giveBackFreedMemory();
