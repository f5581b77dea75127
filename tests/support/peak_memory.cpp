/*
 * Measures the test process's memory in two ways. One is a snapshot of its mapped and resident
 * bytes from /proc. The other is the growth in peak resident memory while a callable runs in a
 * forked child, which sends its result back over a pipe as the raw bytes of Measured.
 */
#include "support/peak_memory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace TestSupport {
namespace {

std::size_t peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux, ru_maxrss is in kilobytes, hence the factor of 1024.
  return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}

}  // namespace

ProcessMemory processMemoryNow() {
  std::ifstream statm("/proc/self/statm");
  std::size_t addressSpacePages = 0;
  std::size_t residentPages = 0;
  statm >> addressSpacePages >> residentPages;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return {addressSpacePages * page, residentPages * page};
}

Measured peakGrowthOf(const std::function<bool()>& work) {
  int channel[2];
  if (pipe(channel) != 0) throw std::runtime_error("no pipe");
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const std::size_t before = peakResidentBytes();
    Measured measured;
    measured.expected = work();
    measured.growth = peakResidentBytes() - before;
    _exit(write(channel[1], &measured, sizeof measured) == static_cast<ssize_t>(sizeof measured) ? 0 : 1);
  }
  close(channel[1]);
  Measured measured;
  // A read shorter than the struct, or a child that does not exit with status 0, makes the call
  // throw.
  const bool received = read(channel[0], &measured, sizeof measured) == static_cast<ssize_t>(sizeof measured);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the child failed");
  return measured;
}

}  // namespace TestSupport
