#pragma once

#include <functional>
#include <string>

namespace TestSupport {

// Runs `work` in a child process, a fresh copy of this one, so that what it changes in the process
// (the allocator's policy, a control group, a limit) stays there. `work` returns an empty text when
// it found what it expected, else what it found (an exception it throws counts as that). Returns
// that text, or how the child ended when it did not report (a signal, such as the kernel's killer).
std::string reportOfChild(const std::function<std::string()>& work);

}  // namespace TestSupport
