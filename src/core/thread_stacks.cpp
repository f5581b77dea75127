#include "core/thread_stacks.h"

#include <pthread.h>

#include <cstddef>

#include <spdlog/spdlog.h>

namespace {

// Far more than any of the application's threads needs: the stages keep their data on the heap.
constexpr std::size_t kThreadStackBytes = std::size_t{2} << 20;

}  // namespace

void limitThreadStacks() {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  if (pthread_attr_setstacksize(&attributes, kThreadStackBytes) != 0 || pthread_setattr_default_np(&attributes) != 0) {
    spdlog::warn("Threads keep stacks as large as the process's stack limit");
  }
  pthread_attr_destroy(&attributes);
}
