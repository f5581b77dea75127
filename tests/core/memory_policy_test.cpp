#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "core/durable_write.h"
#include "core/memory_policy.h"
#include "support/memory_group.h"
#include "support/peak_memory.h"
#include "support/scratch_folder.h"

namespace {

using TestSupport::kMiB;

TEST(AvailableMemory, IsTheSmallerOfTheMachinesFigureAndWhatTheAddressSpaceLimitLeaves) {
  struct Case {
    const char* name;
    MemoryFigures figures;
    std::size_t expected;
  };
  const Case cases[] = {
      {"neither known", {std::nullopt, std::nullopt, 0, std::nullopt}, std::numeric_limits<std::size_t>::max()},
      {"machine only", {1000 * kMiB, std::nullopt, 0, std::nullopt}, 1000 * kMiB},
      {"limit only, less what is used", {std::nullopt, 800 * kMiB, 300 * kMiB, std::nullopt}, 500 * kMiB},
      {"limit leaves less than the machine", {1000 * kMiB, 800 * kMiB, 300 * kMiB, std::nullopt}, 500 * kMiB},
      {"machine has less than the limit leaves", {400 * kMiB, 800 * kMiB, 300 * kMiB, std::nullopt}, 400 * kMiB},
      {"address space already over the limit", {1000 * kMiB, 800 * kMiB, 900 * kMiB, std::nullopt}, 0},
      {"control group leaves less than the machine", {1000 * kMiB, std::nullopt, 0, 300 * kMiB}, 300 * kMiB},
      {"control group leaves more than the limit", {1000 * kMiB, 800 * kMiB, 300 * kMiB, 600 * kMiB}, 500 * kMiB},
      {"control group only", {std::nullopt, std::nullopt, 0, 300 * kMiB}, 300 * kMiB},
      // The allocator's free bytes lie in the address space, but it reuses them without more.
      {"free bytes within a limited address space", {1000 * kMiB, 800 * kMiB, 700 * kMiB, std::nullopt, 200 * kMiB},
       300 * kMiB},
      {"free bytes reported above the address space", {1000 * kMiB, 800 * kMiB, 100 * kMiB, std::nullopt, 200 * kMiB},
       800 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(availableMemory(c.figures), c.expected);
  }
}

TEST(AvailableMemory, ReadsMemAvailableFromMeminfo) {
  const std::string meminfo =
      "MemTotal:       24682196 kB\nMemFree:        20933912 kB\nMemAvailable:   23368500 kB\nBuffers: 214348 kB\n";
  EXPECT_EQ(memAvailableOf(meminfo), std::optional<std::size_t>(std::size_t{23368500} * 1024));
  EXPECT_EQ(memAvailableOf("MemTotal:       24682196 kB\nMemFree:        20933912 kB\n"), std::nullopt);
  EXPECT_EQ(memAvailableOf(""), std::nullopt);
}

// A scratch hierarchy of control groups, as mounted at /sys/fs/cgroup.
class GroupTree {
 public:
  // Writes `text` into the file `name` of the group `group` ("" for the root).
  void write(const std::string& group, const std::string& name, const std::string& text) const {
    const std::filesystem::path folder = root_.path() / group;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name) << text << "\n";
  }
  const std::filesystem::path& root() const { return root_.path(); }

 private:
  TestSupport::ScratchFolder root_;
};

constexpr std::size_t kGiB = 1024 * kMiB;

// A container or a slice with a memory limit: what the group and the groups above it leave.
TEST(GroupHeadroom, IsTheLeastThatTheGroupAndItsParentsLeave) {
  const std::string v2 = "0::/user.slice/app.scope\n";
  const std::string v1 = "12:pids:/\n4:cpu,memory:/docker/abc\n1:name=systemd:/docker/abc\n";
  struct Case {
    const char* name;
    std::string cgroup;
    std::vector<std::vector<std::string>> files;  // group, file, text
    std::optional<std::size_t> expected;
  };
  const std::string gib3 = std::to_string(3 * kGiB);
  const std::string gib1 = std::to_string(kGiB);
  const std::string mib200 = std::to_string(200 * kMiB);
  const Case cases[] = {
      {"v2 group of 3 GiB holding 1 GiB", v2,
       {{"user.slice/app.scope", "memory.max", gib3}, {"user.slice/app.scope", "memory.current", gib1}}, 2 * kGiB},
      {"v2 without limits", v2,
       {{"user.slice/app.scope", "memory.max", "max"}, {"user.slice/app.scope", "memory.current", gib1},
        {"user.slice", "memory.max", "max"}, {"user.slice", "memory.current", gib1}},
       std::nullopt},
      {"v2 limit on the parent slice", v2,
       {{"user.slice/app.scope", "memory.max", "max"}, {"user.slice/app.scope", "memory.current", gib1},
        {"user.slice", "memory.max", gib3}, {"user.slice", "memory.current", std::to_string(2 * kGiB)}},
       kGiB},
      {"v2 limit of the container seen as the root", "0::/\n", {{"", "memory.max", gib3}, {"", "memory.current", gib1}},
       2 * kGiB},
      {"v2 group over its limit", v2,
       {{"user.slice/app.scope", "memory.max", gib1}, {"user.slice/app.scope", "memory.current", gib3}}, 0},
      {"v2 usage unreadable", v2, {{"user.slice/app.scope", "memory.max", gib3}}, std::nullopt},
      {"v1 group of 1.2 GB holding 200 MiB", v1,
       {{"memory/docker/abc", "memory.limit_in_bytes", "1200000000"},
        {"memory/docker/abc", "memory.usage_in_bytes", mib200}},
       1200000000 - 200 * kMiB},
      {"v1 without a limit", v1,
       {{"memory/docker/abc", "memory.limit_in_bytes", "9223372036854771712"},
        {"memory/docker/abc", "memory.usage_in_bytes", mib200}},
       std::nullopt},
      {"v1 group path absent, the container's own group mounted as the root", v1,
       {{"memory", "memory.limit_in_bytes", gib3}, {"memory", "memory.usage_in_bytes", gib1}}, 2 * kGiB},
      {"v1 group full of file cache: its files on both lists count as free", v1,
       {{"memory/docker/abc", "memory.limit_in_bytes", "800000000"},
        {"memory/docker/abc", "memory.usage_in_bytes", "799600000"},
        {"memory/docker/abc", "memory.stat", "cache 790000000\ninactive_file 1000\ntotal_cache 790000000\n"
                                             "total_active_file 20000000\ntotal_inactive_file 770000000"}},
       800000000 - 9600000},
      // Files read more than once move to the kernel's active list, which it empties just the same.
      {"v1 group whose file cache is all active", v1,
       {{"memory/docker/abc", "memory.limit_in_bytes", std::to_string(500 * kMiB)},
        {"memory/docker/abc", "memory.usage_in_bytes", std::to_string(490 * kMiB)},
        {"memory/docker/abc", "memory.stat", "total_cache " + std::to_string(472 * kMiB) +
                                                 "\ntotal_active_file " + std::to_string(472 * kMiB) +
                                                 "\ntotal_inactive_file 0\ntotal_dirty 0\ntotal_writeback 0"}},
       482 * kMiB},
      // Pages still to be written cannot be dropped at once; shared memory (tmpfs) is no cache the
      // kernel may drop, nor is the group's own "dirty" line, which leaves out its subgroups.
      {"v1 dirty and writeback pages stay used", v1,
       {{"memory/docker/abc", "memory.limit_in_bytes", gib1},
        {"memory/docker/abc", "memory.usage_in_bytes", gib1},
        {"memory/docker/abc", "memory.stat", "dirty 0\nwriteback 0\ntotal_shmem " + mib200 +
                                                 "\ntotal_active_file " + std::to_string(500 * kMiB) +
                                                 "\ntotal_inactive_file " + std::to_string(100 * kMiB) +
                                                 "\ntotal_dirty " + std::to_string(150 * kMiB) +
                                                 "\ntotal_writeback " + std::to_string(50 * kMiB)}},
       400 * kMiB},
      {"v2 dirty, writeback and shared memory stay used", v2,
       {{"user.slice/app.scope", "memory.max", gib1}, {"user.slice/app.scope", "memory.current", gib1},
        {"user.slice/app.scope", "memory.stat",
         "anon 0\nfile " + std::to_string(900 * kMiB) + "\nshmem " + std::to_string(300 * kMiB) + "\nactive_file " +
             std::to_string(400 * kMiB) + "\ninactive_file " + std::to_string(200 * kMiB) + "\nfile_dirty " +
             std::to_string(100 * kMiB) + "\nfile_writeback " + std::to_string(20 * kMiB)}},
       480 * kMiB},
      {"dirty pages reported above the file cache", v2,
       {{"user.slice/app.scope", "memory.max", gib1}, {"user.slice/app.scope", "memory.current", gib1},
        {"user.slice/app.scope", "memory.stat", "active_file 1000\ninactive_file 1000\nfile_dirty 5000"}},
       0},
      {"v1 parent full of file cache, its limit still counting", v1,
       {{"memory/docker/abc", "memory.limit_in_bytes", "9223372036854771712"},
        {"memory/docker/abc", "memory.usage_in_bytes", mib200},
        {"memory/docker", "memory.limit_in_bytes", gib1},
        {"memory/docker", "memory.usage_in_bytes", gib1},
        {"memory/docker", "memory.stat", "total_inactive_file " + mib200}},
       200 * kMiB},
      {"v2 group full of file cache: its files on both lists count as free", v2,
       {{"user.slice/app.scope", "memory.max", gib1}, {"user.slice/app.scope", "memory.current", gib1},
        {"user.slice/app.scope", "memory.stat", "anon 1000\nfile 1073000000\nactive_file 73741824\ninactive_file " +
                                                    std::to_string(768 * kMiB)}},
       768 * kMiB + 73741824},
      {"v2 parent slice full of file cache", v2,
       {{"user.slice/app.scope", "memory.max", "max"}, {"user.slice/app.scope", "memory.current", mib200},
        {"user.slice", "memory.max", gib3}, {"user.slice", "memory.current", gib3},
        {"user.slice", "memory.stat", "inactive_file " + gib1}},
       kGiB},
      {"file cache reported above the usage", v2,
       {{"user.slice/app.scope", "memory.max", gib1}, {"user.slice/app.scope", "memory.current", mib200},
        {"user.slice/app.scope", "memory.stat", "inactive_file " + gib3}},
       kGiB},
      {"no files at all", v2 + v1, {}, std::nullopt},
      {"no memory hierarchy named", "3:cpu:/a\n", {{"memory/a", "memory.limit_in_bytes", gib1}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GroupTree tree;
    for (const std::vector<std::string>& file : c.files) tree.write(file[0], file[1], file[2]);
    EXPECT_EQ(groupHeadroomOf(c.cgroup, tree.root()), c.expected);
  }
}

// The same on a real group, where the machine allows one: in a group of 160 MiB that wrote files of
// three quarters of its limit, synced them and read each twice (so that the kernel moves their
// pages to its active list, as it does for a recording opened again), their cache takes most of
// the group, yet the kernel takes it back when the group needs room: the headroom stays most of
// what it was before the files were written (what the test process itself holds in the group, its
// code included, is taken), and that much can really be taken. (Files beyond the limit would make
// the kernel reclaim while they are written.)
TEST(GroupHeadroom, CountsTheFileCacheOfARealGroupAsFree) {
  constexpr std::size_t kLimit = 160 * kMiB;
  const TestSupport::GroupRun run = TestSupport::runInMemoryGroup(kLimit, []() -> std::string {
    const std::size_t before = currentMemoryFigures().groupHeadroom.value_or(0);
    const TestSupport::ScratchFolder folder;
    const std::string block(kMiB, 'x');
    std::vector<std::string> files;
    for (int file = 0; file < 3; ++file) {
      files.push_back(folder.file("cache_" + std::to_string(file)));
      replaceFileDurably(files.back(), [&block](std::ostream& out) {
        for (std::size_t written = 0; written < kLimit / 4; written += block.size()) out << block;
      });
    }
    std::vector<char> bytes(kMiB);
    for (int pass = 0; pass < 2; ++pass) {
      for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        while (in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        }
      }
    }
    const std::size_t after = currentMemoryFigures().groupHeadroom.value_or(0);
    if (before < kLimit / 2 || after < before * 3 / 4) {
      return "a group that left " + memoryText(before) + " leaves " + memoryText(after) + " once full of file cache";
    }
    const std::vector<char> taken(after * 3 / 4, 1);  // every page written
    return taken.back() == 1 ? "" : "the memory taken does not hold what was written";
  });
  if (!run.skipReason.empty()) GTEST_SKIP() << run.skipReason;
  EXPECT_EQ(run.failure, "");
}

// A limit that leaves less than the machine has available decides the plan of the transforms.
TEST(GroupHeadroom, BoundsTheMemoryAvailable) {
  const GroupTree tree;
  tree.write("memory/job", "memory.limit_in_bytes", std::to_string(3 * kGiB));
  tree.write("memory/job", "memory.usage_in_bytes", std::to_string(kGiB));
  MemoryFigures figures{20 * kGiB, std::nullopt, 0, groupHeadroomOf("4:memory:/job\n", tree.root())};
  EXPECT_EQ(availableMemory(figures), 2 * kGiB);
}

// An address-space limit set on the process bounds the figure to what the limit leaves.
TEST(AvailableMemory, FollowsTheProcesssAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space";
#endif
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  if (saved.rlim_cur != RLIM_INFINITY || availableMemory() < 1024 * kMiB) {
    GTEST_SKIP() << "the process runs under a limit of its own, or the machine has less than 1 GiB available";
  }
  constexpr std::size_t kHeadroom = 256 * kMiB;
  rlimit limit = saved;
  limit.rlim_cur = std::numeric_limits<rlim_t>::max() / 2;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  const std::size_t used = currentMemoryFigures().addressSpaceUsed;
  limit.rlim_cur = static_cast<rlim_t>(used + kHeadroom);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  const MemoryFigures figures = currentMemoryFigures();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  const std::size_t available = availableMemory(figures);

  EXPECT_GT(used, 0u);
  // The allocator's free bytes take no more address space when they are reused.
  EXPECT_LE(available, kHeadroom + figures.addressSpaceFree);
  EXPECT_GE(available, kHeadroom - 16 * kMiB);
}

}  // namespace
