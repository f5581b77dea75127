/*
 * Starts and ends the interface's libraries and holds its colour themes. Init stores the resource
 * directory first, because the font paths are built from it through m_GetResourcesPath. It then
 * creates the Dear ImGui and plot contexts, loads the fonts, picks the theme and plot colours, and
 * sets up the node editor last; Shutdown tears these down in the opposite order.
 * SetDarkThemeColors, StyleColorsLightGreen and SetupStyleFromHue only write into the current Dear
 * ImGui style: they overwrite the slots they name and leave every other slot as it was, so the
 * resulting theme depends on what ran before.
 */
#include "ui/ui_init.h"

#include <array>

#include <imgui.h>
#include <spdlog/spdlog.h>

#include "ui/nodes.h"
#include "widgets/node_editor.h"
#include "widgets/plot.h"

namespace UI {

// Empty until Init runs, so a path built before that starts at the root:
// m_GetResourcesPath("assets") gives "/assets".
std::string m_ResourcePath;

namespace {

// The interface always runs with the dark theme; false selects the light one.
const bool darkMode = true;

// The plot library's built-in colormap "Dark", used by the light theme.
constexpr int kLightColormap = 2;

// The plot colours of the dark theme, in the order successive plot lines take them.
const std::array<ImVec4, 9> kPlotlyDark{{
    {0.39f, 0.43f, 0.98f, 1.0f},       // #636EFA
    {0.937f, 0.3333f, 0.2313f, 1.0f},  // #EF553B
    {0.0f, 0.8f, 0.5882f, 1.0f},       // #00CC96
    {0.6705f, 0.3882f, 0.9803f, 1.0f}, // #AB63FA
    {1.0f, 0.6313f, 0.3529f, 1.0f},    // #FFA15A
    {0.098f, 0.8274f, 0.9529f, 1.0f},  // #19D3F3
    {1.0f, 0.4f, 0.5725f, 1.0f},       // #FF6692
    {0.7137f, 0.9098f, 0.5019f, 1.0f}, // #B6E880
    {0.996f, 0.796f, 0.3215f, 1.0f},   // #FECB52
}};

}  // namespace

// Exactly one slash is added: resource path "res" and name "assets/fonts/a.ttf" give
// "res/assets/fonts/a.ttf", while a resource path that already ends in a slash gets a second one.
std::string m_GetResourcesPath(const std::string& name) { return m_ResourcePath + "/" + name; }

void Init(std::string resourcePath) {
  // Must be set before the fonts below are loaded, since their paths are built from it.
  m_ResourcePath = std::move(resourcePath);
  spdlog::info("Resource path: {}", m_ResourcePath);
  // Compares the Dear ImGui headers with the compiled library before any context exists.
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // The plot context is created after the Dear ImGui context and destroyed before it in Shutdown.
  Plot::CreateContext();
  // The first plot drawn fits its axes once.
  Plot::FitNextPlotAxes(true, true);

  ImGuiIO& io = ImGui::GetIO();
  // Because it is added first, the bold font is the atlas's first font; the default is then set
  // explicitly to the regular one, so widgets draw at 16 px unless they push the bold font.
  io.Fonts->AddFontFromFileTTF(m_GetResourcesPath("assets/fonts/OpenSans-Bold.ttf").c_str(), 18.0f);
  io.FontDefault =
      io.Fonts->AddFontFromFileTTF(m_GetResourcesPath("assets/fonts/OpenSans-Regular.ttf").c_str(), 16.0f);

  if (darkMode) {
    ImGui::StyleColorsDark();
  } else {
    ImGui::StyleColorsLight();
  }
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0.0f;
  // Only the alpha is forced to opaque here; in the dark theme SetDarkThemeColors then replaces
  // the whole colour.
  style.Colors[ImGuiCol_WindowBg].w = 1.0f;
  if (darkMode) SetDarkThemeColors();

  // The custom colormap is registered in either theme, and its index is known only from this
  // call's return value, which is why it is kept for SetColormap.
  const int plotlyDark = Plot::AddColormap("Plotly dark", kPlotlyDark.data(), static_cast<int>(kPlotlyDark.size()));
  Plot::SetColormap(darkMode ? plotlyDark : kLightColormap, 1);

  Plot::PlotStyle& plotStyle = Plot::GetStyle();
  plotStyle.LineWeight = 1.5f;
  plotStyle.AntiAliasedLines = true;

  // The node editor comes last, once the Dear ImGui context it draws with exists.
  NodeEditor::Initialize();
  NodeEditor::StyleColorsDark();
  Nodes::Init();
}

// Runs in the opposite order to Init: first the node editor, then the plot context, then the Dear
// ImGui context that both were built on.
void Shutdown() {
  NodeEditor::Shutdown();
  Plot::DestroyContext();
  ImGui::DestroyContext();
}

}  // namespace UI

// Three greys stand for the resting, hovered and pressed states of frames, buttons and headers,
// and a red-brown accent marks check marks and a dragged slider grab. Only the slots named here
// change; all others keep their earlier values.
void SetDarkThemeColors() {
  auto& colors = ImGui::GetStyle().Colors;
  const ImVec4 frame{0.2f, 0.205f, 0.21f, 1.0f};
  const ImVec4 hovered{0.3f, 0.305f, 0.31f, 1.0f};
  const ImVec4 active{0.15f, 0.1505f, 0.151f, 1.0f};
  const ImVec4 accent{0.67f, 0.28f, 0.21f, 1.0f};
  colors[ImGuiCol_WindowBg] = ImVec4{0.1f, 0.105f, 0.11f, 1.0f};
  for (ImGuiCol c : {ImGuiCol_FrameBg, ImGuiCol_Button, ImGuiCol_Header}) colors[c] = frame;
  for (ImGuiCol c : {ImGuiCol_FrameBgHovered, ImGuiCol_ButtonHovered, ImGuiCol_HeaderHovered}) colors[c] = hovered;
  for (ImGuiCol c : {ImGuiCol_FrameBgActive, ImGuiCol_ButtonActive, ImGuiCol_HeaderActive}) colors[c] = active;
  // Title bars take the pressed grey in every state, so focused and unfocused windows look alike.
  for (ImGuiCol c : {ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed}) colors[c] = active;
  colors[ImGuiCol_Tab] = active;
  colors[ImGuiCol_TabUnfocused] = active;
  // A hovered tab is lighter than the selected tab, and the selected tab is lighter than the plain
  // ones.
  colors[ImGuiCol_TabHovered] = ImVec4{0.38f, 0.3805f, 0.381f, 1.0f};
  colors[ImGuiCol_TabActive] = ImVec4{0.28f, 0.2805f, 0.281f, 1.0f};
  colors[ImGuiCol_TabUnfocusedActive] = frame;
  colors[ImGuiCol_CheckMark] = accent;
  colors[ImGuiCol_SliderGrabActive] = accent;
  colors[ImGuiCol_SliderGrab] = ImVec4{1.0f, 1.0f, 1.0f, 0.3f};
  // Fully transparent, so the resize grip is not visible.
  colors[ImGuiCol_ResizeGrip] = ImVec4{0.0f, 0.0f, 0.0f, 0.0f};
  // The border width belongs to this theme, so window borders vanish whenever the theme is
  // applied.
  ImGui::GetStyle().WindowBorderSize = 0.0f;
}

// Sets spacing, rounding and anti-aliasing as well as colours, so it also replaces the style's
// metrics; slots it does not name, such as the tabs, keep their earlier colours.
void StyleColorsLightGreen() {
  ImGuiStyle& style = ImGui::GetStyle();
  style.Alpha = 1.0f;
  style.WindowRounding = 2.0f;
  style.ChildRounding = 2.0f;
  style.FramePadding = ImVec2(6.0f, 4.0f);
  style.FrameRounding = 3.0f;
  style.ItemSpacing = ImVec2(10.0f, 4.0f);
  style.IndentSpacing = 22.0f;
  style.ScrollbarSize = 16.0f;
  style.ScrollbarRounding = 3.0f;
  style.GrabRounding = 2.0f;
  style.AntiAliasedLines = true;
  style.AntiAliasedFill = true;

  // Light grey windows with black text; headers use one pale green at rising opacity for rest,
  // hover and press.
  ImVec4* colors = style.Colors;
  colors[ImGuiCol_Text] = ImVec4(0.0f, 0.0f, 0.0f, 1.0f);
  colors[ImGuiCol_TextDisabled] = ImVec4(0.6f, 0.6f, 0.6f, 1.0f);
  colors[ImGuiCol_WindowBg] = ImVec4(0.86f, 0.86f, 0.86f, 1.0f);
  colors[ImGuiCol_ChildBg] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
  colors[ImGuiCol_PopupBg] = ImVec4(0.93f, 0.93f, 0.93f, 0.98f);
  colors[ImGuiCol_Border] = ImVec4(0.71f, 0.71f, 0.71f, 0.08f);
  colors[ImGuiCol_BorderShadow] = ImVec4(0.0f, 0.0f, 0.0f, 0.04f);
  colors[ImGuiCol_FrameBg] = ImVec4(0.71f, 0.71f, 0.71f, 0.55f);
  colors[ImGuiCol_FrameBgHovered] = ImVec4(0.94f, 0.94f, 0.94f, 0.55f);
  colors[ImGuiCol_FrameBgActive] = ImVec4(0.71f, 0.78f, 0.69f, 0.98f);
  colors[ImGuiCol_TitleBg] = ImVec4(0.85f, 0.85f, 0.85f, 1.0f);
  colors[ImGuiCol_TitleBgActive] = ImVec4(0.78f, 0.78f, 0.78f, 1.0f);
  colors[ImGuiCol_TitleBgCollapsed] = ImVec4(0.82f, 0.78f, 0.78f, 0.51f);
  colors[ImGuiCol_MenuBarBg] = ImVec4(0.86f, 0.86f, 0.86f, 1.0f);
  colors[ImGuiCol_ScrollbarBg] = ImVec4(0.2f, 0.25f, 0.3f, 0.61f);
  colors[ImGuiCol_ScrollbarGrab] = ImVec4(0.9f, 0.9f, 0.9f, 0.3f);
  colors[ImGuiCol_ScrollbarGrabHovered] = ImVec4(0.92f, 0.92f, 0.92f, 0.78f);
  colors[ImGuiCol_ScrollbarGrabActive] = ImVec4(1.0f, 1.0f, 1.0f, 1.0f);
  colors[ImGuiCol_CheckMark] = ImVec4(0.184f, 0.407f, 0.193f, 1.0f);
  colors[ImGuiCol_SliderGrab] = ImVec4(0.26f, 0.59f, 0.98f, 0.78f);
  colors[ImGuiCol_SliderGrabActive] = ImVec4(0.26f, 0.59f, 0.98f, 1.0f);
  colors[ImGuiCol_Button] = ImVec4(0.71f, 0.78f, 0.69f, 0.4f);
  colors[ImGuiCol_ButtonHovered] = ImVec4(0.725f, 0.805f, 0.702f, 1.0f);
  colors[ImGuiCol_ButtonActive] = ImVec4(0.793f, 0.9f, 0.836f, 1.0f);
  colors[ImGuiCol_Header] = ImVec4(0.71f, 0.78f, 0.69f, 0.31f);
  colors[ImGuiCol_HeaderHovered] = ImVec4(0.71f, 0.78f, 0.69f, 0.8f);
  colors[ImGuiCol_HeaderActive] = ImVec4(0.71f, 0.78f, 0.69f, 1.0f);
  colors[ImGuiCol_Separator] = ImVec4(0.39f, 0.39f, 0.39f, 1.0f);
  colors[ImGuiCol_SeparatorHovered] = ImVec4(0.14f, 0.44f, 0.8f, 0.78f);
  colors[ImGuiCol_SeparatorActive] = ImVec4(0.14f, 0.44f, 0.8f, 1.0f);
  colors[ImGuiCol_ResizeGrip] = ImVec4(1.0f, 1.0f, 1.0f, 0.0f);
  colors[ImGuiCol_ResizeGripHovered] = ImVec4(0.26f, 0.59f, 0.98f, 0.45f);
  colors[ImGuiCol_ResizeGripActive] = ImVec4(0.26f, 0.59f, 0.98f, 0.78f);
  colors[ImGuiCol_PlotLines] = ImVec4(0.39f, 0.39f, 0.39f, 1.0f);
  colors[ImGuiCol_PlotLinesHovered] = ImVec4(1.0f, 0.43f, 0.35f, 1.0f);
  colors[ImGuiCol_PlotHistogram] = ImVec4(0.9f, 0.7f, 0.0f, 1.0f);
  colors[ImGuiCol_PlotHistogramHovered] = ImVec4(1.0f, 0.6f, 0.0f, 1.0f);
  colors[ImGuiCol_TextSelectedBg] = ImVec4(0.26f, 0.59f, 0.98f, 0.35f);
  colors[ImGuiCol_DragDropTarget] = ImVec4(0.26f, 0.59f, 0.98f, 0.95f);
  // Copies the header hover colour, so this line must stay after the line that sets that slot.
  colors[ImGuiCol_NavHighlight] = colors[ImGuiCol_HeaderHovered];
  colors[ImGuiCol_NavWindowingHighlight] = ImVec4(0.7f, 0.7f, 0.7f, 0.7f);
  colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0.2f, 0.2f, 0.2f, 0.35f);
}

// The dark theme goes down first, so slots not listed below, such as the tabs, keep its values.
// The hue is mapped from 0..255 onto Dear ImGui's 0..1 range: hue 85 gives h ≈ 0.333.
void SetupStyleFromHue(int hue) {
  SetDarkThemeColors();
  const float h = static_cast<float>(hue) / 255.0f;
  const auto fromHsv = [h](float s, float v) {
    ImVec4 rgb(0.0f, 0.0f, 0.0f, 1.0f);
    ImGui::ColorConvertHSVtoRGB(h, s, v, rgb.x, rgb.y, rgb.z);
    return rgb;
  };
  // The four tones of one hue differ only in saturation and value: text s ≈ 0.08, v ≈ 0.92 (nearly
  // white); main s ≈ 0.71, v ≈ 0.63; area s ≈ 0.49, v ≈ 0.39; back s ≈ 0.23, v ≈ 0.16 (nearly
  // black).
  const ImVec4 text = fromHsv(20.0f / 255.0f, 235.0f / 255.0f);
  const ImVec4 main = fromHsv(180.0f / 255.0f, 161.0f / 255.0f);
  const ImVec4 area = fromHsv(124.0f / 255.0f, 100.0f / 255.0f);
  const ImVec4 back = fromHsv(59.0f / 255.0f, 40.0f / 255.0f);
  // Each slot takes one tone with its own opacity; for example, buttons use main at 0.44, then
  // 0.86 when hovered and 1.0 when pressed.
  const auto withAlpha = [](const ImVec4& c, float alpha) { return ImVec4(c.x, c.y, c.z, alpha); };

  ImVec4* colors = ImGui::GetStyle().Colors;
  colors[ImGuiCol_Text] = withAlpha(text, 1.0f);
  colors[ImGuiCol_TextDisabled] = withAlpha(text, 0.58f);
  colors[ImGuiCol_WindowBg] = withAlpha(back, 1.0f);
  colors[ImGuiCol_Border] = withAlpha(text, 0.3f);
  colors[ImGuiCol_BorderShadow] = ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
  colors[ImGuiCol_FrameBg] = withAlpha(area, 1.0f);
  colors[ImGuiCol_FrameBgHovered] = withAlpha(main, 0.68f);
  colors[ImGuiCol_FrameBgActive] = withAlpha(main, 1.0f);
  colors[ImGuiCol_TitleBg] = withAlpha(main, 0.45f);
  colors[ImGuiCol_TitleBgActive] = withAlpha(main, 0.78f);
  colors[ImGuiCol_TitleBgCollapsed] = withAlpha(main, 0.35f);
  colors[ImGuiCol_MenuBarBg] = withAlpha(area, 0.57f);
  colors[ImGuiCol_ScrollbarBg] = withAlpha(area, 1.0f);
  colors[ImGuiCol_ScrollbarGrab] = withAlpha(main, 0.31f);
  colors[ImGuiCol_ScrollbarGrabHovered] = withAlpha(main, 0.78f);
  colors[ImGuiCol_ScrollbarGrabActive] = withAlpha(main, 1.0f);
  colors[ImGuiCol_CheckMark] = withAlpha(main, 0.8f);
  colors[ImGuiCol_SliderGrab] = withAlpha(main, 0.24f);
  colors[ImGuiCol_SliderGrabActive] = withAlpha(main, 1.0f);
  colors[ImGuiCol_Button] = withAlpha(main, 0.44f);
  colors[ImGuiCol_ButtonHovered] = withAlpha(main, 0.86f);
  colors[ImGuiCol_ButtonActive] = withAlpha(main, 1.0f);
  colors[ImGuiCol_Header] = withAlpha(main, 0.76f);
  colors[ImGuiCol_HeaderHovered] = withAlpha(main, 0.86f);
  colors[ImGuiCol_HeaderActive] = withAlpha(main, 1.0f);
  colors[ImGuiCol_ResizeGrip] = withAlpha(main, 0.2f);
  colors[ImGuiCol_ResizeGripHovered] = withAlpha(main, 0.78f);
  colors[ImGuiCol_ResizeGripActive] = withAlpha(main, 1.0f);
  colors[ImGuiCol_PlotLines] = withAlpha(text, 0.63f);
  colors[ImGuiCol_PlotLinesHovered] = withAlpha(main, 1.0f);
  colors[ImGuiCol_PlotHistogram] = withAlpha(text, 0.63f);
  colors[ImGuiCol_PlotHistogramHovered] = withAlpha(main, 1.0f);
  colors[ImGuiCol_TextSelectedBg] = withAlpha(main, 0.43f);
  // A fixed grey that is the same for every hue.
  colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0.2f, 0.2f, 0.2f, 0.35f);
}
