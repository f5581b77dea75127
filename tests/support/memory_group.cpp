#include "support/memory_group.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/memory_policy.h"
#include "support/child_process.h"

namespace TestSupport {
namespace {

// The test process's own group with a memory controller: cgroup v1's memory hierarchy where it
// has one, else cgroup v2's.
std::optional<MemoryGroup> ownGroup() {
  std::ifstream file("/proc/self/cgroup");
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::vector<MemoryGroup> groups = memoryGroupsOf(text, "/sys/fs/cgroup");
  const auto v1 = std::find_if(groups.begin(), groups.end(), [](const MemoryGroup& g) { return !g.version2; });
  if (v1 != groups.end()) return *v1;
  if (!groups.empty()) return groups.front();
  return std::nullopt;
}

// Writes `text` into a control group's file; errno when that fails, else 0.
int writeGroupFile(const std::filesystem::path& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const ssize_t written = ::write(fd, text.data(), text.size());
  const int error = written == static_cast<ssize_t>(text.size()) ? 0 : errno;
  ::close(fd);
  return error;
}

// A report of the child that says it could not join its group starts with this.
constexpr char kCouldNotJoin = '\x01';

// Runs `work` in a child process that first joins `group`.
GroupRun runInGroup(const std::filesystem::path& group, const std::function<std::string()>& work) {
  const std::string report = reportOfChild([&group, &work]() -> std::string {
    if (const int error = writeGroupFile(group / "cgroup.procs", std::to_string(::getpid())); error != 0) {
      return kCouldNotJoin + fmt::format("cannot join {}: {}", group.string(), std::strerror(error));
    }
    return work();
  });
  if (!report.empty() && report.front() == kCouldNotJoin) return {report.substr(1), {}};
  return {{}, report};
}

}  // namespace

GroupRun runInMemoryGroup(std::size_t limitBytes, const std::function<std::string()>& work) {
  const std::optional<MemoryGroup> own = ownGroup();
  if (!own) return {"the process belongs to no control group with a memory controller", {}};
  static std::atomic<int> made{0};
  const std::filesystem::path group = own->hierarchy / own->group / fmt::format("qnmr-test-{}-{}", ::getpid(), made++);
  if (::mkdir(group.c_str(), 0755) != 0) {
    return {fmt::format("cannot make the control group {}: {}", group.string(), std::strerror(errno)), {}};
  }
  GroupRun run;
  if (const int error = writeGroupFile(group / own->limitFile(), std::to_string(limitBytes)); error != 0) {
    run.skipReason = fmt::format("cannot limit the memory of {}: {}", group.string(), std::strerror(error));
  } else {
    run = runInGroup(group, work);
  }
  // cgroup v1 keeps the group while pages are charged to it, unless they are moved to its parent.
  if (::rmdir(group.c_str()) != 0) {
    writeGroupFile(group / "memory.force_empty", "0");
    ::rmdir(group.c_str());
  }
  return run;
}

}  // namespace TestSupport
