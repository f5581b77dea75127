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

// Call once an opening or a re-analysis has ended. The freed memory kept stays for the next one
// when it is no more than the next one would reuse: twice the largest plan noted since the last
// call, and at least 64 MiB. Beyond that, after a large recording, it is all handed back to the
// system, so that the process comes back to its usual size.
void giveBackFreedMemory();
