#include "ui/render_frame.h"

#include <initializer_list>

#include <imgui.h>

void RenderFrame() {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always, ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin("___", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
  if (ImGui::BeginTabBar("Tabs")) {
    for (const char* tab : {"Main", "Conditions", "Nodes", "Tools", "Settings"}) {
      if (ImGui::BeginTabItem(tab)) ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  ImGui::End();
  ImGui::Render();
}
