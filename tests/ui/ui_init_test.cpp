/*
 * Tests UI::Init against a scratch resource directory: the fonts it loads from there, the resource
 * path it keeps, the dark ImGui theme, the plot style and the added colormap. SetUp links two
 * system fonts into assets/fonts before Init runs, then sets a display size and frame time and
 * builds the font atlas, so frames can start without a renderer. Each test draws through frame,
 * which wraps its body in a host window and renders it. TearDown calls UI::Shutdown to destroy the
 * contexts Init created.
 */
#include "ui/ui_init.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <filesystem>
#include <string>

#include "support/scratch_folder.h"
#include "widgets/plot.h"

namespace {

// The fonts are symlinked from this folder, so the files must exist there when Init loads them.
const std::filesystem::path kSystemFonts = "/usr/share/fonts/truetype/open-sans";

// UI::Init on a resource directory whose assets/fonts links to the system's Open Sans fonts; the
// contexts it creates are destroyed afterwards.
class UiInitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto fonts = resources.path() / "assets" / "fonts";
    std::filesystem::create_directories(fonts);
    for (const char* font : {"OpenSans-Bold.ttf", "OpenSans-Regular.ttf"}) {
      std::filesystem::create_symlink(kSystemFonts / font, fonts / font);
    }
    UI::Init(resources.path().string());
    ImGuiIO& io = ImGui::GetIO();
    // With no ini file, window state from earlier runs cannot leak into the tests.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1200, 800);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // The atlas must be built before NewFrame; its pixels and size are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }

  void TearDown() override { UI::Shutdown(); }

  template <typename Body>
  void frame(Body body) {
    ImGui::NewFrame();
    ImGui::Begin("host");
    body();
    ImGui::End();
    ImGui::Render();
  }

  TestSupport::ScratchFolder resources;
};

TEST_F(UiInitTest, KeepsTheResourceDirectory) {
  EXPECT_EQ(UI::m_ResourcePath, resources.path().string());
  // A resource path is the kept directory and the relative path joined by a slash.
  EXPECT_EQ(UI::m_GetResourcesPath("assets/fonts/x.ttf"), resources.path().string() + "/assets/fonts/x.ttf");
}

TEST_F(UiInitTest, BoldFontFirstAndRegularFontAsDefault) {
  const ImGuiIO& io = ImGui::GetIO();
  // Bold at 18 is added first and regular at 16 second; a frame's window font being the regular
  // one shows it was made the default.
  ASSERT_EQ(io.Fonts->Fonts.Size, 2);
  EXPECT_FLOAT_EQ(io.Fonts->Fonts[0]->FontSize, 18.0f);
  EXPECT_NE(std::string(io.Fonts->ConfigData[0].Name).find("OpenSans-Bold.ttf"), std::string::npos);
  EXPECT_FLOAT_EQ(io.Fonts->Fonts[1]->FontSize, 16.0f);
  EXPECT_NE(std::string(io.Fonts->ConfigData[1].Name).find("OpenSans-Regular.ttf"), std::string::npos);

  ImFont* windowFont = nullptr;
  frame([&] { windowFont = ImGui::GetFont(); });
  EXPECT_EQ(windowFont, io.Fonts->Fonts[1]);
}

TEST_F(UiInitTest, DarkThemeAndPlotStyle) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec4 windowBg = style.Colors[ImGuiCol_WindowBg];
  EXPECT_FLOAT_EQ(windowBg.x, 0.1f);
  EXPECT_FLOAT_EQ(windowBg.y, 0.105f);
  EXPECT_FLOAT_EQ(windowBg.w, 1.0f);
  EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_TabActive].x, 0.28f);
  EXPECT_FLOAT_EQ(style.WindowRounding, 0.0f);
  EXPECT_FLOAT_EQ(style.WindowBorderSize, 0.0f);
  EXPECT_FLOAT_EQ(Plot::GetStyle().LineWeight, 1.5f);
  EXPECT_TRUE(Plot::GetStyle().AntiAliasedLines);
}

TEST_F(UiInitTest, PlotlyDarkIsColormapEleven) {
  // Twelve colormaps with Plotly dark last at index 11, while the name at index 2 is kept.
  EXPECT_EQ(Plot::GetColormapCount(), 12);
  EXPECT_STREQ(Plot::GetColormapName(11), "Plotly dark");
  int size = 0;
  const ImVec4* colors = Plot::GetColormap(11, &size);
  ASSERT_NE(colors, nullptr);
  EXPECT_EQ(size, 9);
  EXPECT_STREQ(Plot::GetColormapName(2), "Dark");
}

// Ten lines over a nine-colour map: the tenth takes the first colour again, which shows the cycle
// wraps.
TEST_F(UiInitTest, PlotLinesTakeThePlotlyDarkColoursInOrderThenRepeat) {
  const std::array<ImU32, 10> expected{
      IM_COL32(0x63, 0x6E, 0xFA, 255), IM_COL32(0xEF, 0x55, 0x3B, 255), IM_COL32(0x00, 0xCC, 0x96, 255),
      IM_COL32(0xAB, 0x63, 0xFA, 255), IM_COL32(0xFF, 0xA1, 0x5A, 255), IM_COL32(0x19, 0xD3, 0xF3, 255),
      IM_COL32(0xFF, 0x66, 0x92, 255), IM_COL32(0xB6, 0xE8, 0x80, 255), IM_COL32(0xFE, 0xCB, 0x52, 255),
      IM_COL32(0x63, 0x6E, 0xFA, 255)};
  std::array<ImU32, 10> colors{};
  const float xs[] = {0.0f, 1.0f};
  const float ys[] = {0.0f, 1.0f};
  frame([&] {
    ASSERT_TRUE(Plot::BeginPlot("colours", nullptr, nullptr, ImVec2(400, 300)));
    for (std::size_t i = 0; i < colors.size(); ++i) {
      Plot::PlotLine(("line " + std::to_string(i)).c_str(), xs, ys, 2);
      colors[i] = ImGui::ColorConvertFloat4ToU32(Plot::GetLastItemColor());
    }
    Plot::EndPlot();
  });
  EXPECT_EQ(colors, expected);
}

// Each title is drawn once with data and read back in a second frame; only the first plot ends on
// the data's bounds, while the second keeps the default 0..1.
TEST_F(UiInitTest, FirstPlotDrawnFitsItsAxesOnce) {
  const float xs[] = {-40.0f, 60.0f};
  const float ys[] = {2.0f, 7.0f};
  Plot::PlotLimits first, second;
  const auto draw = [&](const char* title, Plot::PlotLimits& limits) {
    frame([&] {
      ASSERT_TRUE(Plot::BeginPlot(title, nullptr, nullptr, ImVec2(400, 300)));
      Plot::PlotLine("line", xs, ys, 2);
      Plot::EndPlot();
    });
    frame([&] {
      ASSERT_TRUE(Plot::BeginPlot(title, nullptr, nullptr, ImVec2(400, 300)));
      limits = Plot::GetPlotLimits();
      Plot::EndPlot();
    });
  };
  draw("first", first);
  draw("second", second);
  EXPECT_DOUBLE_EQ(first.X.Min, -40.0);
  EXPECT_DOUBLE_EQ(first.X.Max, 60.0);
  EXPECT_DOUBLE_EQ(first.Y.Min, 2.0);
  EXPECT_DOUBLE_EQ(first.Y.Max, 7.0);
  EXPECT_DOUBLE_EQ(second.X.Min, 0.0);  // later plots start from the default limits
  EXPECT_DOUBLE_EQ(second.X.Max, 1.0);
}

}  // namespace
