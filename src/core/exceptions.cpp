/*
 * Stores a job's error under the mutex before raising the flag; reset lowers only the flag, so msg
 * keeps returning the last error.
 */
#include "core/exceptions.h"

void ExcpetionBridge::throwError(const std::string& message) { throwError(std::runtime_error(message)); }

void ExcpetionBridge::throwError(const std::runtime_error& err) {
  {
    std::lock_guard lock(mutex_);
    error = err;
  }
  raised.store(true, std::memory_order_release);
}

void ExcpetionBridge::reset() { raised.store(false, std::memory_order_release); }

std::string ExcpetionBridge::msg() const {
  std::lock_guard lock(mutex_);
  return error.what();
}
