#include "support/memory_group.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include <fmt/format.h>

#include "support/child_process.h"

namespace TestSupport {
namespace {

// The test process's own group in a hierarchy with a memory controller, and the file that limits
// a group's memory there.
struct OwnGroup {
  std::filesystem::path folder;
  const char* limitFile;
};

// Each line of /proc/self/cgroup reads "id:controllers:path"; cgroup v1's memory hierarchy lists
// "memory" among its controllers, cgroup v2's line has id 0 and no controllers.
std::optional<OwnGroup> ownGroup() {
  std::ifstream lines("/proc/self/cgroup");
  std::optional<OwnGroup> unified;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::filesystem::path group = std::filesystem::path(line.substr(second + 1)).relative_path();
    if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      return OwnGroup{std::filesystem::path("/sys/fs/cgroup/memory") / group, "memory.limit_in_bytes"};
    }
    if (line.rfind("0::", 0) == 0) unified = OwnGroup{std::filesystem::path("/sys/fs/cgroup") / group, "memory.max"};
  }
  return unified;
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
  const std::optional<OwnGroup> own = ownGroup();
  if (!own) return {"the process belongs to no control group with a memory controller", {}};
  static std::atomic<int> made{0};
  const std::filesystem::path group = own->folder / fmt::format("qnmr-test-{}-{}", ::getpid(), made++);
  if (::mkdir(group.c_str(), 0755) != 0) {
    return {fmt::format("cannot make the control group {}: {}", group.string(), std::strerror(errno)), {}};
  }
  GroupRun run;
  if (const int error = writeGroupFile(group / own->limitFile, std::to_string(limitBytes)); error != 0) {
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
