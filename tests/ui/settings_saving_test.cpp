#include "ui/settings_saving.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/settings_file.h"
#include "platform/job_queues.h"
#include "support/log_capture.h"
#include "support/scratch_folder.h"
#include "ui/jobs.h"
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
    ProcessingExceptions.reset();
    ProcessingSettings = Settings{};
    CondSettings = ConditionsSettings{};
  }
  void TearDown() override {
    ProcessingExceptions.reset();
    ProcessingSettings = Settings{};
    CondSettings = ConditionsSettings{};
  }

  // The texts of the alerts that the first frame's error check shows.
  std::vector<std::string> firstFrameAlerts() {
    UI::handleProcessingEcxeption();
    Jobs::mainQueue().drain();
    std::vector<std::string> texts;
    for (const StubDialogs::Alert& alert : dialogs_.alerts) texts.push_back(alert.text);
    return texts;
  }

  StubDialogs dialogs_;
  TestSupport::ScratchFolder folder_;
  TestSupport::LogCapture log_;
  std::string path_ = folder_.file("qnmr_settings.nmrset");
};

}  // namespace

TEST_F(SettingsStartUp, AnUnreadableFileIsKeptReplacedAndNamedToTheUserAtTheFirstFrame) {
  folder_.write("qnmr_settings.nmrset", "damaged");
  UI::loadSettingsFile(path_);

  EXPECT_EQ(contentsOf(path_ + ".bak"), "damaged");
  Settings reread;
  ConditionsSettings rereadConditions;
  EXPECT_TRUE(Saver::Settings::try_load(reread, rereadConditions)) << "the file is complete again";
  EXPECT_EQ(firstFrameAlerts(), std::vector<std::string>{"An error occured while opening: The settings file " +
                                                          path_ + " cannot be read: it is kept as " + path_ +
                                                          ".bak and replaced"});
}

TEST_F(SettingsStartUp, TheNoticeFollowsAMessageThatWaitsAlready) {
  ProcessingExceptions.throwError(std::runtime_error("The molecule database cannot be opened"));
  folder_.write("qnmr_settings.nmrset", "damaged");
  UI::loadSettingsFile(path_);
  EXPECT_EQ(firstFrameAlerts(),
            std::vector<std::string>{"An error occured while opening: The molecule database cannot be opened\n"
                                     "The settings file " + path_ + " cannot be read: it is kept as " + path_ +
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
