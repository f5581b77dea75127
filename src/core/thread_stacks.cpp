/*
 * Makes glibc start later threads with a kThreadStackBytes stack by setting the process-wide
 * default thread attributes.
 */
#include "core/thread_stacks.h"

#include <pthread.h>

#include <spdlog/spdlog.h>

void limitThreadStacks() {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  // If either call fails, the default stays as it was and only a warning is logged.
  if (pthread_attr_setstacksize(&attributes, kThreadStackBytes) != 0 || pthread_setattr_default_np(&attributes) != 0) {
    spdlog::warn("Threads keep stacks as large as the process's stack limit");
  }
  pthread_attr_destroy(&attributes);
}
