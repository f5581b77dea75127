#pragma once

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

// Carries the error of a background job to the frame loop. The error is stored completely before
// the flag is raised, so a reader that sees `raised` always reads the whole message.
class ExcpetionBridge {
 public:
  std::runtime_error error{""};
  std::atomic<bool> raised{false};

  void throwError(const std::string& message);
  void throwError(const std::runtime_error& err);
  void reset();
  std::string msg() const;

 private:
  mutable std::mutex mutex_;
};
