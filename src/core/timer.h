#pragma once

#include <chrono>
#include <string>

// A named stopwatch; stop_and_log writes "Timer {} stopped: {} ms" at info level.
class Timer {
 public:
  std::chrono::system_clock::time_point startTime;
  std::chrono::system_clock::time_point endTime;
  std::string name;

  void start(const std::string& name);
  void stop();
  void stop_and_log();
  // Elapsed whole milliseconds between start and stop (milliseconds, despite the name).
  double sec() const;
};
