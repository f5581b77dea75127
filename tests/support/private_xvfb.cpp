#include "support/private_xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace TestSupport {

bool PrivateXvfb::installed() { return access(kPath, X_OK) == 0; }

PrivateXvfb::PrivateXvfb() {
  int fds[2];
  if (!installed() || pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    dup2(devnull, STDERR_FILENO);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: by default the server resets each time its last client leaves, and a client that
    // connects during the reset is refused; the tests connect one child process after another.
    execl(kPath, "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "1600x1000x24", "-nolisten",
          "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

PrivateXvfb::~PrivateXvfb() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

void PrivateXvfb::useForGtk() const {
  if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
}

}  // namespace TestSupport
