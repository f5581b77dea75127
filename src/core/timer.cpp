/*
 * Records start and stop times on the system clock, and reports their difference in whole
 * milliseconds through spdlog.
 */
#include "core/timer.h"

#include <spdlog/spdlog.h>

void Timer::start(const std::string& label) {
  name = label;
  startTime = std::chrono::system_clock::now();
}

void Timer::stop() { endTime = std::chrono::system_clock::now(); }

void Timer::stop_and_log() {
  stop();
  spdlog::info("Timer {} stopped: {} ms", name, sec());
}

double Timer::sec() const {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(endTime - startTime).count();
  // Integer division truncates before the conversion, so 1999 microseconds give 1.
  return static_cast<double>(micros / 1000);
}
