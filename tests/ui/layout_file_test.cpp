// The window layout file: read at start-up, written like the program's other files, and never
// replaced when it was not read.
#include "ui/layout_file.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <string>

#include "support/log_capture.h"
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

TEST(LayoutFile, EntriesOutOfRangeAreLeftOutAndTheRestIsUsed) {
  TestSupport::ScratchFolder folder;
  const std::string path = folder.write("imgui.ini",
                                        "[Table][0x12345678,-5]\n"
                                        "Column 0  Width=40\n"
                                        "[Window][probe]\n"
                                        "Pos=123,45\n"
                                        "Size=300,200\n"
                                        "[Table][0x87654321,100000000]\n"
                                        "[Window][lost]\n"
                                        "Pos=nan,inf\n"
                                        "Size=1e40,70000\n"
                                        "[Table][0x0000BEEF,3]\n"
                                        "RefScale=16\n"
                                        "Column 1  Weight=nan\n"
                                        "Column 2  Width=80\n");
  TestSupport::LogCapture log("%l %v");
  ImGuiHarness harness;
  UI::loadLayoutFile(path);
  drawProbe(harness, nullptr);

  EXPECT_EQ(probePosition().x, 123);
  EXPECT_EQ(probePosition().y, 45);
  ImGuiTableSettings* table = ImGui::TableSettingsFindByID(0xBEEF);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->ColumnsCount, 3);
  EXPECT_EQ(table->GetColumnSettings()[2].WidthOrWeight, 80.0f);
  EXPECT_EQ(table->GetColumnSettings()[1].WidthOrWeight, 0.0f);  // the line with a weight not a number is left out
  EXPECT_EQ(ImGui::TableSettingsFindByID(0x87654321), nullptr);
  // Only the good table's settings were made: no room for a hundred million columns.
  EXPECT_LT(GImGui->SettingsTables.Buf.Size, 4096);
  EXPECT_NE(log.text().find("warning The window layout " + path + " holds 5 entries or lines out of range"),
            std::string::npos)
      << log.text();
}

}  // namespace
