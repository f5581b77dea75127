#include "core/durable_write.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>

#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names in `folder`, sorted.
std::set<std::string> entriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

mode_t permissionsOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

void replaceWith(const std::string& path, const std::string& bytes) {
  replaceFileDurably(path, [&](std::ostream& out) { out << bytes; });
}

// Runs `body` in a child process, which exits with 0 when `body` returns and 1 when it throws.
template <typename Body>
pid_t startChild(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      body();
    } catch (...) {
      _exit(1);
    }
    _exit(0);
  }
  return pid;
}

// How the child ended, as waitpid reports it.
int waitFor(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

class DurableWrite : public ::testing::Test {
 protected:
  TestSupport::ScratchFolder folder;
  std::string path = folder.file("qnmr_settings.nmrset");
};

// What this test program's fsync does instead of the system call, while a test looks at the syncs.
std::function<int(int fd)> fsyncInstead;

int systemFsync(int fd) { return static_cast<int>(::syscall(SYS_fsync, fd)); }

bool isFolder(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

// While alive, every fsync of a folder goes to `onFolder` instead of the system call.
class FolderSyncs {
 public:
  explicit FolderSyncs(std::function<int(int fd)> onFolder) {
    fsyncInstead = [onFolder = std::move(onFolder)](int fd) { return isFolder(fd) ? onFolder(fd) : systemFsync(fd); };
  }
  ~FolderSyncs() { fsyncInstead = nullptr; }
  FolderSyncs(const FolderSyncs&) = delete;
  FolderSyncs& operator=(const FolderSyncs&) = delete;
};

}  // namespace

// This program's own fsync takes the C library's place for the code under test, so that a test can
// see which folder is synced when, and make a sync fail as a failing disk would.
extern "C" int fsync(int fd) { return fsyncInstead ? fsyncInstead(fd) : systemFsync(fd); }

TEST_F(DurableWrite, CreatesOrReplacesTheFileAndLeavesNoOtherFile) {
  replaceWith(path, "first");
  EXPECT_EQ(contentsOf(path), "first");
  replaceWith(path, "second, longer");
  EXPECT_EQ(contentsOf(path), "second, longer");
  EXPECT_EQ(entriesOf(folder.path()), std::set<std::string>{"qnmr_settings.nmrset"});
}

// The new file keeps the old one's mode, except that its owner may always read and write it, so
// that the next start can read what was saved.
TEST_F(DurableWrite, KeepsTheModeOfTheFileItReplacesWithReadAndWriteForItsOwner) {
  const std::vector<std::pair<mode_t, mode_t>> modes = {{0600, 0600}, {0640, 0640}, {0755, 0755}, {0444, 0644}};
  for (const auto& [old, kept] : modes) {
    SCOPED_TRACE(old);
    folder.write("qnmr_settings.nmrset", "old");
    ASSERT_EQ(::chmod(path.c_str(), old), 0);
    replaceWith(path, "new");
    EXPECT_EQ(contentsOf(path), "new");
    EXPECT_EQ(permissionsOf(path), kept);
  }
}

TEST_F(DurableWrite, ANewFileMayBeReadAndWrittenByItsOwnerWhateverTheUmask) {
  const mode_t previous = ::umask(0277);
  replaceWith(path, "new");
  ::umask(previous);
  EXPECT_EQ(permissionsOf(path), 0600);
}

// A save through a link replaces the file at the end of the links and keeps every link.
TEST_F(DurableWrite, WritesTheFileALinkPointsTo) {
  fs::create_directory(folder.path() / "real");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it points to
    std::string target;
    bool targetExists;
  };
  const std::vector<Case> cases = {
      {"absolute", {{"settings", folder.file("real/a.nmrset")}}, "real/a.nmrset", true},
      {"relative", {{"settings", "real/b.nmrset"}}, "real/b.nmrset", true},
      {"chain", {{"settings", "middle"}, {"middle", "real/c.nmrset"}}, "real/c.nmrset", true},
      {"dangling", {{"settings", "real/d.nmrset"}}, "real/d.nmrset", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [link, pointsTo] : c.links) {
      fs::remove(folder.path() / link);
      fs::create_symlink(pointsTo, folder.path() / link);
    }
    if (c.targetExists) folder.write(c.target, "old");

    replaceWith(folder.file("settings"), std::string("new ") + c.name);

    EXPECT_EQ(contentsOf(folder.file(c.target)), std::string("new ") + c.name);
    for (const auto& [link, pointsTo] : c.links) {
      ASSERT_TRUE(fs::is_symlink(folder.path() / link)) << link;
      EXPECT_EQ(fs::read_symlink(folder.path() / link), pointsTo);
    }
    EXPECT_FALSE(fs::exists(folder.file(c.target) + ".tmp"));
  }
}

TEST_F(DurableWrite, ALinkLoopFailsAndCreatesNothing) {
  fs::create_symlink("settings", folder.path() / "settings");
  EXPECT_THROW(replaceWith(folder.file("settings"), "new"), boost::archive::archive_exception);
  EXPECT_EQ(entriesOf(folder.path()), std::set<std::string>{"settings"});
}

// A save killed part-way leaves the old file whole; the temporary it leaves is taken over by the
// next save, which leaves nothing but the new file.
TEST_F(DurableWrite, AKilledSaveLeavesTheOldFileAndTheNextSaveNoTemporary) {
  replaceWith(path, "old settings");
  const int status = waitFor(startChild([&] {
    replaceFileDurably(path, [](std::ostream& out) {
      out << std::string(100000, 'x');
      out.flush();
      std::raise(SIGKILL);
    });
  }));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(contentsOf(path), "old settings");

  replaceWith(path, "new settings");
  EXPECT_EQ(contentsOf(path), "new settings");
  EXPECT_EQ(entriesOf(folder.path()), std::set<std::string>{"qnmr_settings.nmrset"});
}

// Whatever a killed save or someone else left at the temporary name is replaced, never written
// through.
TEST_F(DurableWrite, ALeftoverTemporaryIsReplaced) {
  const std::string temporary = path + ".tmp";
  const std::string other = folder.write("other", "someone else's file");
  struct Case {
    const char* name;
    void (*make)(const std::string& temporary, const std::string& other);
  };
  const std::vector<Case> cases = {
      {"partial", [](const std::string& t, const std::string&) { std::ofstream(t) << std::string(5000, 'y'); }},
      {"read-only",
       [](const std::string& t, const std::string&) {
         std::ofstream(t) << "z";
         ::chmod(t.c_str(), 0444);
       }},
      {"link", [](const std::string& t, const std::string& o) { fs::create_symlink(o, t); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(temporary, other);
    replaceWith(path, c.name);
    EXPECT_EQ(contentsOf(path), c.name);
    EXPECT_EQ(contentsOf(other), "someone else's file");
    EXPECT_EQ(entriesOf(folder.path()), (std::set<std::string>{"other", "qnmr_settings.nmrset"}));
  }
}

TEST_F(DurableWrite, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  replaceWith(path, "old");
  EXPECT_THROW(replaceFileDurably(path,
                                  [](std::ostream& out) {
                                    out << "half";
                                    throw std::runtime_error("the writer gave up");
                                  }),
               std::runtime_error);
  EXPECT_THROW(replaceFileDurably(path, [](std::ostream& out) { out.setstate(std::ios::badbit); }),
               boost::archive::archive_exception);
  EXPECT_EQ(contentsOf(path), "old");
  EXPECT_EQ(entriesOf(folder.path()), std::set<std::string>{"qnmr_settings.nmrset"});
}

// The rename is made durable too: the folder that holds the replaced file is synced once the new
// file has taken the old one's name, so that a power cut cannot bring the old file back.
TEST_F(DurableWrite, SyncsTheReplacedFilesFolderAfterTheRename) {
  fs::create_directory(folder.path() / "real");
  fs::create_symlink("real/linked.nmrset", folder.path() / "link");
  const std::vector<std::pair<std::string, std::string>> saves = {{path, path},
                                                                  {folder.file("link"), folder.file("real/linked.nmrset")}};
  for (const auto& [saved, replaced] : saves) {
    SCOPED_TRACE(saved);
    folder.write(fs::relative(replaced, folder.path()).string(), "old");
    struct stat replacedFolder {};
    ASSERT_EQ(::stat(fs::path(replaced).parent_path().c_str(), &replacedFolder), 0);
    int folderSyncs = 0;
    std::string seenAtTheSync;
    {
      const FolderSyncs syncs([&](int fd) {
        struct stat synced {};
        if (::fstat(fd, &synced) == 0 && synced.st_ino == replacedFolder.st_ino) ++folderSyncs;
        seenAtTheSync = contentsOf(replaced);
        return systemFsync(fd);
      });
      replaceWith(saved, "new");
    }
    EXPECT_EQ(folderSyncs, 1);
    EXPECT_EQ(seenAtTheSync, "new") << "the folder is synced after the rename";
  }
}

// A folder that cannot be synced fails the save, naming the file and the reason; a file system
// that cannot sync folders at all (EINVAL) does not.
TEST_F(DurableWrite, AFolderSyncThatFailsFailsTheSave) {
  const std::vector<std::pair<int, std::string>> cases = {{EIO, "Input/output error"}, {EINVAL, ""}};
  for (const auto& [error, reason] : cases) {
    SCOPED_TRACE(reason);
    replaceWith(path, "old");
    std::string failure;
    try {
      const FolderSyncs syncs([error = error](int) {
        errno = error;
        return -1;
      });
      replaceWith(path, "new");
    } catch (const boost::archive::archive_exception& e) {
      EXPECT_EQ(e.code, boost::archive::archive_exception::output_stream_error);
      failure = e.what();
    }
    EXPECT_EQ(failure, reason.empty() ? "" : path + ": " + reason);
    EXPECT_EQ(contentsOf(path), "new") << "the file was replaced before its folder was synced";
    EXPECT_EQ(entriesOf(folder.path()), std::set<std::string>{"qnmr_settings.nmrset"});
  }
}

TEST_F(DurableWrite, AMissingFolderFailsNamingTheFile) {
  const std::string missing = folder.file("missing/qnmr_settings.nmrset");
  try {
    replaceWith(missing, "new");
    ADD_FAILURE() << "saved";
  } catch (const boost::archive::archive_exception& e) {
    EXPECT_EQ(e.code, boost::archive::archive_exception::output_stream_error);
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// Two processes saving one file at the same time: whenever the file is read, it holds one whole
// version.
TEST_F(DurableWrite, TwoProcessesSavingOneFileNeverTearIt) {
  constexpr int kSaves = 40;
  const std::vector<std::string> versions = {std::string(200000, 'a'), std::string(300000, 'b')};
  replaceWith(path, versions[0]);
  std::vector<pid_t> writers;
  for (const std::string& bytes : versions) {
    writers.push_back(startChild([&] {
      for (int i = 0; i < kSaves; ++i) {
        replaceFileDurably(path, [&](std::ostream& out) {
          // Written in pieces, so that the two saves overlap.
          for (std::size_t at = 0; at < bytes.size(); at += 4096) out << bytes.substr(at, 4096) << std::flush;
        });
      }
    }));
  }
  int torn = 0;
  for (int running = 2; running > 0;) {
    const std::string seen = contentsOf(path);
    if (seen != versions[0] && seen != versions[1]) ++torn;
    for (pid_t& writer : writers) {
      int status = 0;
      if (writer == 0 || waitpid(writer, &status, WNOHANG) == 0) continue;
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      writer = 0;
      --running;
    }
  }
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(entriesOf(folder.path()), std::set<std::string>{"qnmr_settings.nmrset"});
}

namespace {

constexpr uid_t kOrdinaryUser = 65534;  // "nobody"

// What an entry was, to tell that a failed save left it as it was.
struct EntryState {
  ino_t inode;
  mode_t mode;
  dev_t device;
  off_t size;
  timespec modified;
  bool operator==(const EntryState& o) const {
    return inode == o.inode && mode == o.mode && device == o.device && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

EntryState stateOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return {info.st_ino, info.st_mode, info.st_rdev, info.st_size, info.st_mtim};
}

// What a save's path can lead to. `make` builds it in `folder` and returns the entry that a
// refused save must leave as it was.
struct SaveTarget {
  const char* name;
  std::string (*make)(const TestSupport::ScratchFolder& folder, const std::string& path);
  bool needsRoot;        // makes a device node
  bool ordinaryUser;     // the save runs as a user that is not root, who owns the folder
  bool fileSizeLimit;    // the save runs with a file size limit, as on a full disk
  const char* reason;    // what the error says after "<path>: "; empty when the save replaces the file
};

std::string linkTo(const std::string& entry, const std::string& path) {
  fs::create_symlink(entry, path);
  return entry;
}

const std::vector<SaveTarget> kSaveTargets = {
    {"link to a regular file",
     [](const TestSupport::ScratchFolder& f, const std::string& p) { return linkTo(f.write("real", "old"), p); },
     false, false, false, ""},
    {"link to a device node",
     [](const TestSupport::ScratchFolder& f, const std::string& p) {
       EXPECT_EQ(::mknod(f.file("scratch").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
       return linkTo(f.file("scratch"), p);
     },
     true, false, false, "not a regular file, so it is left as it is"},
    {"device node",
     [](const TestSupport::ScratchFolder&, const std::string& p) {
       EXPECT_EQ(::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
       return p;
     },
     true, false, false, "not a regular file, so it is left as it is"},
    {"link to a FIFO",
     [](const TestSupport::ScratchFolder& f, const std::string& p) {
       EXPECT_EQ(::mkfifo(f.file("fifo").c_str(), 0600), 0);
       return linkTo(f.file("fifo"), p);
     },
     false, false, false, "not a regular file, so it is left as it is"},
    {"link to a folder",
     [](const TestSupport::ScratchFolder& f, const std::string& p) {
       fs::create_directory(f.file("folder"));
       return linkTo(f.file("folder"), p);
     },
     false, false, false, "not a regular file, so it is left as it is"},
    {"loop of links",
     [](const TestSupport::ScratchFolder& f, const std::string& p) {
       linkTo(p, f.file("loop"));
       return linkTo(f.file("loop"), p);
     },
     false, false, false, "Too many levels of symbolic links"},
    {"file its owner cannot read",
     [](const TestSupport::ScratchFolder& f, const std::string& p) {
       f.write(fs::path(p).filename().string(), "old");
       EXPECT_EQ(::chmod(p.c_str(), 0), 0);
       if (geteuid() == 0) {
         EXPECT_EQ(::chown(p.c_str(), kOrdinaryUser, kOrdinaryUser), 0);
       }
       return p;
     },
     false, true, false, "it cannot be read (Permission denied), so it is left as it is"},
    {"read-only folder",
     [](const TestSupport::ScratchFolder& f, const std::string& p) {
       f.write(fs::path(p).filename().string(), "old");
       EXPECT_EQ(::chmod(f.path().c_str(), 0555), 0);
       return p;
     },
     false, true, false, "Permission denied"},
    {"full disk",
     [](const TestSupport::ScratchFolder& f, const std::string& p) {
       return f.write(fs::path(p).filename().string(), "old");
     },
     false, false, true, "File too large"},
};

// Saves 1000 bytes to `path` in a child process, as `target` says; the child exits with 0 when the
// save did what `target` expects, else it says what happened and exits with 1.
int saveInChild(const SaveTarget& target, const std::string& path) {
  return waitFor(startChild([&] {
    if (target.ordinaryUser && geteuid() == 0 && (setgid(kOrdinaryUser) != 0 || setuid(kOrdinaryUser) != 0)) _exit(3);
    if (target.fileSizeLimit) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit small{16, 16};
      if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(4);
    }
    std::string outcome;
    try {
      replaceWith(path, std::string(1000, 'n'));
    } catch (const boost::archive::archive_exception& e) {
      outcome = e.what();
      if (e.code != boost::archive::archive_exception::output_stream_error) outcome += " (another code)";
    }
    const std::string expected = *target.reason == '\0' ? "" : path + ": " + target.reason;
    if (outcome != expected) {
      std::cerr << "expected \"" << expected << "\", got \"" << outcome << "\"\n";
      _exit(1);
    }
  }));
}

}  // namespace

// A save replaces a regular file, also behind a link; whatever else its path leads to, and a file
// it cannot read, it leaves as it was, writes nothing, and names the file and the reason.
TEST(DurableWriteTarget, ReplacesOnlyARegularFileItCanReadAndNamesTheFileOtherwise) {
  for (const SaveTarget& target : kSaveTargets) {
    SCOPED_TRACE(target.name);
    if (target.needsRoot && geteuid() != 0) continue;  // only root makes device nodes
    TestSupport::ScratchFolder folder;
    if (target.ordinaryUser && geteuid() == 0) {
      ASSERT_EQ(::chown(folder.path().c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    }
    const std::string path = folder.file("qnmr_settings.nmrset");
    const std::string kept = target.make(folder, path);
    const EntryState before = stateOf(kept);
    const std::set<std::string> entries = entriesOf(folder.path());

    const int status = saveInChild(target, path);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    ::chmod(folder.path().c_str(), 0700);
    EXPECT_EQ(entriesOf(folder.path()), entries) << "no temporary is left";
    if (*target.reason == '\0') {
      EXPECT_EQ(contentsOf(kept), std::string(1000, 'n'));
      EXPECT_TRUE(fs::is_symlink(path));
    } else {
      EXPECT_TRUE(stateOf(kept) == before) << "the entry is untouched";
    }
  }
}
