#pragma once

#include <atomic>
#include <thread>
#include <vector>

// Stand-ins for the work that shares the processor with an opening: the application's frame loop
// and other programs.
namespace Bench {

// Threads that spin on their cores from construction to destruction.
class Spinners {
 public:
  explicit Spinners(int count);
  ~Spinners();
  Spinners(const Spinners&) = delete;
  Spinners& operator=(const Spinners&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// Lets the process run on the first `count` processors it may use, as on a small laptop. Call it
// before any other thread starts: threads inherit the restriction when they are created.
void restrictToCores(int count);

}  // namespace Bench
