/*
 * Draws three application frames headless at the given size using the application's own UI set-up,
 * then reads each tab's rectangle from Dear ImGui's internal tab bar state and shuts the UI down
 * again.
 */
#include "app/tab_layout.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/render_frame.h"
#include "ui/ui_init.h"

namespace TabLayout {

std::vector<Tab> tabs(const std::string& resourcePath, float width, float height) {
  UI::Init(resourcePath);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(width, height);
  io.DeltaTime = 1.0f / 60.0f;
  unsigned char* pixels = nullptr;
  int atlasWidth = 0, atlasHeight = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &atlasWidth, &atlasHeight);
  for (int frame = 0; frame < 3; ++frame) RenderFrame();

  std::vector<Tab> result;
  const ImGuiWindow* window = ImGui::FindWindowByName("___");
  const ImGuiTabBar* bar = GImGui->TabBars.GetByKey(ImHashStr("Tabs", 0, window->ID));
  for (const ImGuiTabItem& tab : bar->Tabs) {
    // Tab offsets are relative to the bar and move with its scrolling: a bar at x 8 with offset
    // 100 and no scroll puts the tab at 108.
    const float x = bar->BarRect.Min.x + tab.Offset - bar->ScrollingAnim;
    result.push_back({bar->GetTabName(&tab), x, bar->BarRect.Min.y, x + tab.Width, bar->BarRect.Max.y});
  }
  UI::Shutdown();
  return result;
}

}  // namespace TabLayout
