#pragma once

#include <sys/types.h>

#include <string>

namespace TestSupport {

// A private Xvfb server for tests that need a display; it picks a free display number itself and
// ends with the object.
class PrivateXvfb {
 public:
  static constexpr const char* kPath = "/usr/bin/Xvfb";

  // Starts the server; `display()` is empty when it could not start.
  PrivateXvfb();
  ~PrivateXvfb();
  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;

  static bool installed();
  // ":N", or empty.
  const std::string& display() const { return display_; }

  // Points GTK, when it starts later in this process, at the server, with no accessibility bus and
  // no settings daemon to reach: GTK would keep their connections until the process ends.
  void useForGtk() const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace TestSupport
