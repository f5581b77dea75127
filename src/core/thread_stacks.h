#pragma once

#include <cstddef>

// The stack of every thread started after limitThreadStacks(). Far more than any of the
// application's threads needs: the stages keep their data on the heap.
inline constexpr std::size_t kThreadStackBytes = std::size_t{2} << 20;

// Gives every thread that starts from now on without a stack size of its own a stack of 2 MiB
// (glibc's default without a stack limit) instead of one as large as the process's stack limit
// (8 MiB by default): the job worker, the parallel loops' threads, GTK's and the GL driver's. The
// process starts a few dozen threads; under an address-space limit (ulimit -v) the stacks they
// reserve and never use would count as taken. Call once at start-up, before the threads start.
void limitThreadStacks();
