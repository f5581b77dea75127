/*
 * Checks where Platform::ChooserFolder tells a file chooser to open. Until a usable path is
 * remembered, it opens in the working directory. After that, it opens in the folder that holds the
 * last remembered file or folder, and it falls back to the working directory once that folder no
 * longer exists.
 */
#include "platform/chooser_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(ChooserFolder, OpensInTheWorkingDirectoryUntilSomethingIsChosen) {
  Platform::ChooserFolder folder;
  EXPECT_EQ(folder.startFolder(), fs::current_path().string());
  // An empty path and a bare name with no parent folder are both ignored, so the start stays the
  // working directory.
  folder.remember("");
  folder.remember("relative-name-without-folder");
  EXPECT_EQ(folder.startFolder(), fs::current_path().string());
}

TEST(ChooserFolder, OpensWhereTheLastChosenFileOrFolderLies) {
  TestSupport::ScratchFolder scratch;
  const fs::path recordings = scratch.path() / "recordings";
  fs::create_directories(recordings / "doublet");
  Platform::ChooserFolder folder;

  // A chosen folder opens its parent, not itself: picking recordings/doublet starts the next
  // chooser in recordings.
  folder.remember((recordings / "doublet").string());  // a recording folder picked
  EXPECT_EQ(folder.startFolder(), recordings.string());
  folder.remember((scratch.path() / "saved.qnmr").string());  // a file saved or opened
  EXPECT_EQ(folder.startFolder(), scratch.path().string());
}

TEST(ChooserFolder, FallsBackToTheWorkingDirectoryWhenThatFolderIsGone) {
  Platform::ChooserFolder folder;
  {
    TestSupport::ScratchFolder scratch;
    folder.remember(scratch.file("signal.txt"));
    EXPECT_EQ(folder.startFolder(), scratch.path().string());
  }
  // Outside the block the scratch folder is gone, so the remembered location falls back.
  EXPECT_EQ(folder.startFolder(), fs::current_path().string());
}

}  // namespace
