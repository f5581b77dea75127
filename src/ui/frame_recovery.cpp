#include "ui/frame_recovery.h"

#include <exception>

#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include "widgets/node_editor.h"
#include "widgets/plot.h"

namespace UI {
namespace {

// The tab bar was begun in `window`: beginning it pushed its identifier on the window's ID stack.
bool beganIn(const ImGuiTabBar& tabBar, const ImGuiWindow& window) {
  for (const ImGuiID id : window.IDStack) {
    if (id == tabBar.ID) return true;
  }
  return false;
}

// Ends the windows left open, innermost first, with what each left open inside it. Dear ImGui's
// own recovery of a window also ends a tab bar begun in an outer window (and fails on its ID
// stack), so such a tab bar is kept out of sight until its own window is reached.
void endOpenWindows() {
  ImGuiContext& g = *GImGui;
  while (g.CurrentWindowStack.Size > 1) {
    ImGuiWindow* window = g.CurrentWindow;
    ImGuiTabBar* const tabBar = g.CurrentTabBar;
    const bool outerTabBar = tabBar != nullptr && !beganIn(*tabBar, *window);
    if (outerTabBar) g.CurrentTabBar = nullptr;
    ImGui::ErrorCheckEndWindowRecover(nullptr);
    if (outerTabBar) g.CurrentTabBar = tabBar;
    if ((window->Flags & ImGuiWindowFlags_ChildWindow) != 0) {
      ImGui::EndChild();
    } else {
      ImGui::End();
    }
  }
}

void recoverFrame() {
  // The widgets first: they end their own draw-list state while their windows are still open.
  Plot::RecoverFromError();
  NodeEditor::RecoverFromError();
  // Pushed fonts are not part of Dear ImGui's recovery, and ending a window checks them.
  GImGui->FontStack.resize(0);
  ImGui::SetCurrentFont(ImGui::GetDefaultFont());
  endOpenWindows();
  ImGui::ErrorCheckEndFrameRecover(nullptr);
}

}  // namespace

void drawFrameSafely(const std::function<void()>& draw) {
  try {
    draw();
  } catch (const std::exception& error) {
    spdlog::error("An error stopped drawing this frame: {}", error.what());
    recoverFrame();
  } catch (...) {
    spdlog::error("An unknown error stopped drawing this frame");
    recoverFrame();
  }
}

}  // namespace UI
