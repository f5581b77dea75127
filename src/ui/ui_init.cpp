#include "ui/ui_init.h"

#include <imgui.h>
#include <spdlog/spdlog.h>

namespace UI {

std::string m_ResourcePath;

namespace {
bool darkMode = true;
}

void Init(std::string resourcePath) {
  m_ResourcePath = std::move(resourcePath);
  spdlog::info("Resource path: {}", m_ResourcePath);
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();

  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->AddFontFromFileTTF((m_ResourcePath + "/assets/fonts/OpenSans-Bold.ttf").c_str(), 18.0f);
  io.FontDefault = io.Fonts->AddFontFromFileTTF((m_ResourcePath + "/assets/fonts/OpenSans-Regular.ttf").c_str(), 16.0f);

  if (darkMode) ImGui::StyleColorsDark();
  else ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0.0f;
  style.Colors[ImGuiCol_WindowBg].w = 1.0f;
  if (darkMode) SetDarkThemeColors();
}

}  // namespace UI

void SetDarkThemeColors() {
  auto& colors = ImGui::GetStyle().Colors;
  const ImVec4 frame{0.2f, 0.205f, 0.21f, 1.0f};
  const ImVec4 hovered{0.3f, 0.305f, 0.31f, 1.0f};
  const ImVec4 active{0.15f, 0.1505f, 0.151f, 1.0f};
  colors[ImGuiCol_WindowBg] = ImVec4{0.1f, 0.105f, 0.11f, 1.0f};
  for (ImGuiCol c : {ImGuiCol_FrameBg, ImGuiCol_Button, ImGuiCol_Header}) colors[c] = frame;
  for (ImGuiCol c : {ImGuiCol_FrameBgHovered, ImGuiCol_ButtonHovered, ImGuiCol_HeaderHovered}) colors[c] = hovered;
  for (ImGuiCol c : {ImGuiCol_FrameBgActive, ImGuiCol_ButtonActive, ImGuiCol_HeaderActive}) colors[c] = active;
  for (ImGuiCol c : {ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed}) colors[c] = active;
  colors[ImGuiCol_Tab] = active;
  colors[ImGuiCol_TabUnfocused] = active;
  colors[ImGuiCol_TabHovered] = ImVec4{0.38f, 0.3805f, 0.381f, 1.0f};
  colors[ImGuiCol_TabActive] = ImVec4{0.28f, 0.2805f, 0.281f, 1.0f};
  colors[ImGuiCol_TabUnfocusedActive] = frame;
  colors[ImGuiCol_CheckMark] = ImVec4{0.67f, 0.28f, 0.21f, 1.0f};
  colors[ImGuiCol_SliderGrabActive] = ImVec4{0.67f, 0.28f, 0.21f, 1.0f};
  colors[ImGuiCol_SliderGrab] = ImVec4{1.0f, 1.0f, 1.0f, 0.3f};
  colors[ImGuiCol_ResizeGrip] = ImVec4{0.0f, 0.0f, 0.0f, 0.0f};
  ImGui::GetStyle().WindowBorderSize = 0.0f;
}
