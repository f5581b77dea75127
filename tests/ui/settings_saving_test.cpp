#include "ui/settings_saving.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/settings_file.h"
#include "platform/job_queues.h"
#include "support/log_capture.h"
#include "support/scratch_folder.h"
#include "ui/frame_notice.h"
#include "ui/stub_dialogs.h"

namespace {

std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The start-up load of the settings file, up to the alert of the first frame.
class SettingsStartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    previousPath_ = Saver::Settings::m_savePath;
    ProcessingSettings = Settings{};
    CondSettings = ConditionsSettings{};
  }
  void TearDown() override {
    firstFrameAlerts();  // nothing is left for a later test's frame
    Saver::Settings::setPath(previousPath_);
    ProcessingSettings = Settings{};
    CondSettings = ConditionsSettings{};
  }

  // The texts of the alerts that the first frame's notice check shows; none shows twice.
  std::vector<std::string> firstFrameAlerts() {
    UI::showWaitingNotice();
    Jobs::mainQueue().drain();
    return dialogs_.takeAlertTexts();
  }

  StubDialogs dialogs_;
  TestSupport::ScratchFolder folder_;
  TestSupport::LogCapture log_;
  std::string path_ = folder_.file("qnmr_settings.nmrset");
  std::string previousPath_;
};

}  // namespace

TEST_F(SettingsStartUp, AnUnreadableFileIsKeptReplacedAndNamedToTheUserAtTheFirstFrame) {
  folder_.write("qnmr_settings.nmrset", "damaged");
  UI::loadSettingsFile(path_);

  EXPECT_EQ(contentsOf(path_ + ".bak"), "damaged");
  Settings reread;
  ConditionsSettings rereadConditions;
  EXPECT_TRUE(Saver::Settings::try_load(reread, rereadConditions)) << "the file is complete again";
  EXPECT_EQ(firstFrameAlerts(), std::vector<std::string>{"The settings file " + path_ +
                                                          " cannot be read: it is kept as " + path_ +
                                                          ".bak and replaced"});
}

TEST_F(SettingsStartUp, TheNoticeFollowsAMessageThatWaitsAlready) {
  UI::noticeAtNextFrame("Cannot open the molecule database");
  folder_.write("qnmr_settings.nmrset", "damaged");
  UI::loadSettingsFile(path_);
  EXPECT_EQ(firstFrameAlerts(), std::vector<std::string>{"Cannot open the molecule database\n"
                                                          "The settings file " + path_ +
                                                          " cannot be read: it is kept as " + path_ +
                                                          ".bak and replaced"});
}

TEST_F(SettingsStartUp, AFirstStartOrAReadableFileTellsNothing) {
  UI::loadSettingsFile(path_);
  EXPECT_TRUE(std::filesystem::exists(path_));
  ProcessingSettings.knnK = 5;
  UI::saveSettings();
  ProcessingSettings = Settings{};
  UI::loadSettingsFile(path_);
  EXPECT_EQ(ProcessingSettings.knnK, 5);
  EXPECT_EQ(firstFrameAlerts(), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(path_ + ".bak"));
}

namespace {

constexpr uid_t kOrdinaryUser = 65534;  // "nobody"

const std::string kNotSavedInThisRun =
    " Changes to the settings are not saved in this run: to have them saved, make the file readable and its folder "
    "writable, or move the file away, then restart.";

// What the entry at `path` is (type, inode, device, size, time of change), to tell that it was left
// as it was.
std::string entryOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "missing";
  return std::to_string(info.st_mode) + " " + std::to_string(info.st_ino) + " " + std::to_string(info.st_rdev) + " " +
         std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

}  // namespace

// A settings file that leads to a device or a FIFO is neither read nor replaced: the defaults are
// used, the notice says that changes are not saved, and no later change writes or tells anything.
TEST_F(SettingsStartUp, AFileThatIsNotRegularIsUsedWithTheDefaultsAndNeverReplaced) {
  struct Case {
    const char* name;
    bool needsRoot;
    int (*make)(const std::string& entry);
  };
  const Case cases[] = {
      {"link to a device node", true, [](const std::string& e) { return ::mknod(e.c_str(), S_IFCHR | 0666, makedev(1, 3)); }},
      {"link to a FIFO", false, [](const std::string& e) { return ::mkfifo(e.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) continue;  // only root makes device nodes
    TestSupport::ScratchFolder folder;
    const std::string scratch = folder.file("scratch");
    ASSERT_EQ(c.make(scratch), 0);
    const std::string path = folder.file("qnmr_settings.nmrset");
    std::filesystem::create_symlink(scratch, path);
    const std::string before = entryOf(scratch);
    ProcessingSettings.knnK = 5;

    UI::loadSettingsFile(path);
    EXPECT_EQ(ProcessingSettings.knnK, 5) << "nothing was read";
    ProcessingSettings.knnK = 3;
    UI::saveSettings();  // a change in the settings tab

    EXPECT_EQ(entryOf(scratch), before);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
    EXPECT_EQ(firstFrameAlerts(), std::vector<std::string>{"The settings file " + path +
                                                            " is not a regular file: the default settings are used. "
                                                            "Changes to the settings are not saved in this run: to "
                                                            "have them saved, move it away, then restart."});
  }
}

// A file its owner cannot read cannot be copied either: it is never replaced in that run, and it
// keeps its mode, so nothing is lost that the user could still recover.
TEST_F(SettingsStartUp, AFileThatCannotBeReadIsNeverReplaced) {
  folder_.write("qnmr_settings.nmrset", "the user's settings");
  ASSERT_EQ(::chmod(path_.c_str(), 0), 0);
  if (geteuid() == 0) {
    // Root reads any file: the start-up runs in a child that gives root up, in a folder it owns.
    ASSERT_EQ(::chown(folder_.path().c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    ASSERT_EQ(::chown(path_.c_str(), kOrdinaryUser, kOrdinaryUser), 0);
  }
  const std::string before = entryOf(path_);
  const std::string expected = "The settings file " + path_ + " cannot be read nor kept as " + path_ +
                               ".bak (Permission denied): it is left as it is." + kNotSavedInThisRun;
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(kOrdinaryUser) != 0 || setuid(kOrdinaryUser) != 0)) _exit(3);
        UI::loadSettingsFile(path_);
        ProcessingSettings.knnK = 5;
        UI::saveSettings();  // a change in the settings tab
        const std::vector<std::string> alerts = firstFrameAlerts();
        if (alerts != std::vector<std::string>{expected}) {
          for (const std::string& alert : alerts) std::fprintf(stderr, "alert: %s\n", alert.c_str());
          _exit(1);
        }
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(entryOf(path_), before);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".bak"));
}

// Values that no setting takes are named with what they became; the other values are kept, and so
// is the file as it was, beside the one rewritten with the values in use.
TEST_F(SettingsStartUp, ValuesNoSettingTakesAreNamedWithWhatTheyBecame) {
  Settings stored;
  stored.knnK = 5;
  stored.maxPeakDiff = 27.0f;
  stored.timeUnits = "ts";
  Saver::Settings::setPath(path_);
  Saver::Settings::save(stored, ConditionsSettings{});
  const std::string original = contentsOf(path_);

  UI::loadSettingsFile(path_);

  Settings inUse = stored;
  inUse.maxPeakDiff = 10.0f;
  inUse.timeUnits = "s";
  EXPECT_EQ(ProcessingSettings, inUse);
  EXPECT_EQ(firstFrameAlerts(),
            std::vector<std::string>{"The settings file " + path_ +
                                     " holds values that no setting takes: Peak max abs diff 27 became 10 (it takes "
                                     "0.01 to 10); Time units \"ts\" became \"s\" (it takes \"s\" or \"us\"). The "
                                     "file as it was is kept as " + path_ + ".bak."});
  EXPECT_EQ(contentsOf(path_ + ".bak"), original);
  Settings reread;
  ConditionsSettings rereadConditions;
  EXPECT_TRUE(Saver::Settings::try_load(reread, rereadConditions));
  EXPECT_EQ(reread, inUse);
}

// A failed save is told once for a run of failures (a slider dragged over many frames), and again
// when a save fails after one succeeded; each time naming the file and the reason.
TEST_F(SettingsStartUp, AFailedSaveIsToldOnceUntilASaveSucceeds) {
  const std::string path = folder_.file("gone/qnmr_settings.nmrset");
  const std::string told = "Changes to the settings are not saved: " + path +
                           ": No such file or directory. They stay in use until the application closes; once the "
                           "file can be written again, the next change saves them all.";
  UI::loadSettingsFile(path);  // the first start's save fails
  UI::saveSettings();
  UI::saveSettings();
  EXPECT_EQ(firstFrameAlerts(), std::vector<std::string>{told});

  std::filesystem::create_directory(folder_.file("gone"));
  UI::saveSettings();
  EXPECT_TRUE(std::filesystem::exists(path));
  std::filesystem::remove_all(folder_.file("gone"));
  UI::saveSettings();
  UI::saveSettings();
  EXPECT_EQ(firstFrameAlerts(), std::vector<std::string>{told});
}

// The settings file is small enough to stay in the stream's buffer: a full disk shows only when the
// file is flushed at the end, and the window still names the file and the reason.
TEST_F(SettingsStartUp, ASaveThatFailsOnlyWhenFlushedNamesTheFileAndTheReason) {
  UI::loadSettingsFile(path_);
  const std::string saved = contentsOf(path_);
  const std::string expected = "Changes to the settings are not saved: " + path_ +
                               ": File too large. They stay in use until the application closes; once the file can "
                               "be written again, the next change saves them all.";
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small {};
        small.rlim_cur = small.rlim_max = 16;
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
        ProcessingSettings.knnK = 5;
        UI::saveSettings();
        _exit(firstFrameAlerts() == std::vector<std::string>{expected} ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(contentsOf(path_), saved);
}
