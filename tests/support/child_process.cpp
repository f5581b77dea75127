/*
 * Runs a callable in a forked child and brings its text back over a pipe. The child writes a
 * marker byte followed by the text and exits. The parent reads to end of file, reaps the child and
 * strips the marker. When the marker is missing, the parent uses the wait status to say how the
 * child ended.
 */
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include <fmt/format.h>

#include "core/regular_file.h"

namespace TestSupport {
namespace {

// The child's report starts with this, so that an empty report is told from none.
constexpr char kReported = 'r';

// Loops because a pipe write may take only part of the text. On a failed write it stops and exits
// anyway, which leaves the parent a short or empty report. _exit skips the copied process's atexit
// handlers and static destructors.
[[noreturn]] void reportAndExit(int channel, const std::string& text) {
  const std::string report = kReported + text;
  std::size_t done = 0;
  while (done < report.size()) {
    const ssize_t written = ::write(channel, report.data() + done, report.size() - done);
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  ::_exit(0);
}

std::string readAll(int channel) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = readUpTo(channel, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

std::string reportOfChild(const std::function<std::string()>& work) {
  int channel[2];
  if (::pipe(channel) != 0) return fmt::format("no pipe: {}", std::strerror(errno));
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string report;
    try {
      report = work();
    } catch (const std::exception& e) {
      report = fmt::format("the work threw: {}", e.what());
    }
    reportAndExit(channel[1], report);
  }
  ::close(channel[1]);
  if (child < 0) {
    ::close(channel[0]);
    return fmt::format("cannot fork: {}", std::strerror(errno));
  }
  // Reading ends only when every copy of the write end is closed. The close above leaves only the
  // child's copy open.
  const std::string report = readAll(channel[0]);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A report without its marker, such as from a child killed before writing, is never taken as the
  // work's result.
  if (!report.empty() && report.front() == kReported) return report.substr(1);
  if (WIFSIGNALED(status)) {
    return fmt::format("the child was ended by signal {} ({}); the kernel kills a process whose control group runs "
                       "out of memory",
                       WTERMSIG(status), strsignal(WTERMSIG(status)));
  }
  return "the child ended without a report";
}

}  // namespace TestSupport
