#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace TestSupport {

// What a piece of work run in a control group of its own reported.
struct GroupRun {
  // Why the machine does not allow the run (no memory controller, no right to make a group, ...);
  // empty when it ran.
  std::string skipReason;
  // Empty when the work ran to its end and found what it expected; otherwise what went wrong,
  // such as the work's own report or the signal that ended the process (the kernel's killer).
  std::string failure;
};

// Runs `work` in a child process, a fresh copy of this one, placed in a new control group below
// the test process's own one, whose memory is limited to `limitBytes` (the memory controller of
// cgroup v1, or of cgroup v2 where it is enabled for the test's group). `work` returns an empty
// text when it found what it expected, else what it found. The group is removed afterwards.
GroupRun runInMemoryGroup(std::size_t limitBytes, const std::function<std::string()>& work);

}  // namespace TestSupport
