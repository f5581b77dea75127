#include "ui/settings_saving.h"

#include <gtest/gtest.h>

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
    std::vector<std::string> texts;
    for (const StubDialogs::Alert& alert : dialogs_.alerts) texts.push_back(alert.text);
    dialogs_.alerts.clear();
    return texts;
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
