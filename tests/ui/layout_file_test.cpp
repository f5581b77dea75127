// The window layout file: read at start-up, written like the program's other files, and never
// replaced when it was not read.
#include "ui/layout_file.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <string>

#include "support/scratch_folder.h"
#include "widgets/imgui_harness.h"

namespace {

// One frame with a window "probe", placed at `pos` unless it is null.
void drawProbe(ImGuiHarness& harness, const ImVec2* pos) {
  harness.frame([] {});
  ImGui::NewFrame();
  if (pos != nullptr) ImGui::SetNextWindowPos(*pos);
  ImGui::Begin("probe");
  ImGui::End();
  ImGui::Render();
}

ImVec2 probePosition() { return ImGui::FindWindowByName("probe")->Pos; }

TEST(LayoutFile, ALayoutSavedIsTheLayoutOfTheNextRun) {
  TestSupport::ScratchFolder folder;
  const std::string path = folder.file("imgui.ini");
  const ImVec2 placed(123, 45);
  {
    ImGuiHarness harness;
    UI::loadLayoutFile(path);  // no file yet: the default layout, and the file may be made
    drawProbe(harness, &placed);
    UI::saveLayoutFile(true);
  }
  ImGuiHarness harness;
  UI::loadLayoutFile(path);
  drawProbe(harness, nullptr);
  EXPECT_EQ(probePosition().x, placed.x);
  EXPECT_EQ(probePosition().y, placed.y);
}

TEST(LayoutFile, AFileThatWasNotReadIsNeverReplaced) {
  TestSupport::ScratchFolder folder;
  struct Case {
    const char* what;
    std::string path;
  };
  const std::string fifo = folder.file("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Case cases[] = {
      {"a FIFO", fifo},
      {"a file larger than a layout can be", folder.write("large.ini", std::string(2 << 20, ';'))},
      {"a folder", folder.path().string()},
  };
  const ImVec2 placed(10, 20);
  for (const Case& c : cases) {
    struct stat before {};
    ASSERT_EQ(::stat(c.path.c_str(), &before), 0) << c.what;
    ImGuiHarness harness;
    UI::loadLayoutFile(c.path);
    drawProbe(harness, &placed);
    UI::saveLayoutFile(true);
    struct stat after {};
    ASSERT_EQ(::stat(c.path.c_str(), &after), 0) << c.what;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    EXPECT_EQ(after.st_size, before.st_size) << c.what;
    EXPECT_EQ(after.st_mtime, before.st_mtime) << c.what;
  }
}

}  // namespace
