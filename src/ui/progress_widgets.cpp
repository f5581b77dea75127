/*
 * Draws animated progress indicators with Dear ImGui's draw list: two kinds of bar, a spinner and
 * a ring of dots, plus a window that centres a bar and its text over the display. Each widget
 * reserves its rectangle through addItem and draws nothing when the window skips or clips it.
 * Animation comes only from ImGui::GetTime, so nothing is stored between frames. DrawLoadingWindow
 * picks the sweeping bar for indeterminate work and otherwise the bar filled from the snapshot's
 * current and total.
 */
#include "ui/progress_widgets.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui_internal.h>

namespace UI {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kBarWidth = 400.0f;
constexpr float kBarHeight = 6.0f;
// The sweeping fill: its share of the bar and the seconds it takes to cross it.
constexpr float kSweepShare = 0.25f;
constexpr float kSweepSeconds = 1.5f;

// Reserves an item of `size` at the cursor; false when the window skips it or it is clipped.
bool addItem(const char* label, const ImVec2& size, ImRect& bb) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiID id = window->GetID(label);
  const ImVec2 pos = window->DC.CursorPos;
  bb = ImRect(pos, ImVec2(pos.x + size.x, pos.y + size.y));
  // ItemSize moves the cursor past the item even when ItemAdd then reports it clipped, so layout
  // stays the same.
  ImGui::ItemSize(bb, style.FramePadding.y);
  return ImGui::ItemAdd(bb, id);
}

// The fill fraction of a job's progress; nothing is filled before the job has set its total.
float fillFraction(const ProgressSnapshot& progress) {
  if (progress.total <= 0) return 0.0f;
  // For example, 3 of 12 steps gives 0.25.
  return static_cast<float>(progress.current) / static_cast<float>(progress.total);
}

// A bar whose part left of the dots is filled from `from` to `to` (fractions of it), with three
// dots moving right to left beside it. Returns the width of the bar part, or -1 when nothing was
// drawn.
float drawBar(const char* label, float from, float to, const ImVec2& size, ImU32 backgroundColor, ImU32 fillColor) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // The reserved width leaves out the frame padding on both sides.
  const float width = size.x - 2.0f * style.FramePadding.x;
  ImRect bb;
  if (!addItem(label, ImVec2(width, size.y), bb)) return -1.0f;

  const ImVec2 pos = bb.Min;
  // The left 70 % is the bar; the remaining 30 % is the track of the dots.
  const float barWidth = width * 0.7f;
  ImDrawList* drawList = ImGui::GetWindowDrawList();
  drawList->AddRectFilled(bb.Min, ImVec2(pos.x + barWidth, bb.Max.y), backgroundColor);
  drawList->AddRectFilled(ImVec2(pos.x + barWidth * from, bb.Min.y), ImVec2(pos.x + barWidth * to, bb.Max.y),
                          fillColor);

  const float t = static_cast<float>(ImGui::GetTime());
  const float radius = size.y / 2.0f;
  const float speed = 1.5f;
  for (float offset : {0.0f, speed * 0.333f, speed * 0.666f}) {
    const float phase = t + offset;
    // The phase wraps every 1.5 s, and o runs from 0 to the track width plus a radius, so each dot
    // crosses from the right edge leftwards and then starts again. The three offsets are a third
    // of a period apart, so the dots stay evenly spaced.
    const float o = (width * 0.3f + radius) * (phase - speed * std::trunc(phase / speed)) / speed;
    // Dots use the background colour, so they read as the unfilled part of the bar.
    drawList->AddCircleFilled(ImVec2(pos.x + width - o, pos.y + radius), radius, backgroundColor);
  }
  return barWidth;
}

}  // namespace

void DrawLoadingWindow(std::string title, ProgressSnapshot progress, float top) {
  // Placed over the display below `top`, so it covers the interface while the job runs.
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0.0f, top));
  // Clamped so a `top` below the display's bottom gives a zero height, not a negative one.
  ImGui::SetNextWindowSize(ImVec2(display.x, std::max(0.0f, display.y - top)));
  ImGui::Begin(title.c_str(), nullptr, ImGuiWindowFlags_NoTitleBar);

  const ImU32 background = ImGui::GetColorU32(ImGuiCol_Button);
  const ImU32 fill = ImGui::GetColorU32(ImGuiCol_ButtonHovered);
  const ImVec2 windowSize = ImGui::GetWindowSize();
  // The bar is centred across the window; the text below it is placed 35 px lower.
  ImGui::SetCursorPos(ImVec2((windowSize.x - kBarWidth) * 0.5f, (windowSize.y - 20.0f) * 0.5f));
  if (progress.indeterminate) {
    SweepingBar("##buffer_bar", ImVec2(kBarWidth, kBarHeight), background, fill);
  } else {
    BufferingBar("##buffer_bar", fillFraction(progress), ImVec2(kBarWidth, kBarHeight), background, fill);
  }

  ImGui::SetCursorPos(ImVec2((windowSize.x - kBarWidth) * 0.5f, (windowSize.y + 50.0f) * 0.5f));
  const std::string text = progress.indeterminate
                               ? progress.stage
                               : fmt::format("{}: {}/{}", progress.stage, progress.current, progress.total);
  ImGui::TextUnformatted(text.c_str());

  ImGui::End();
}

float BufferingBar(const char* label, float value, const ImVec2& size, ImU32 backgroundColor, ImU32 fillColor) {
  return drawBar(label, 0.0f, value, size, backgroundColor, fillColor);
}

float SweepingBar(const char* label, const ImVec2& size, ImU32 backgroundColor, ImU32 fillColor) {
  const float t = static_cast<float>(ImGui::GetTime()) / kSweepSeconds;
  // t cycles every 1.5 s, so head runs from 0 to 1.25. The fill spans head minus a quarter to
  // head, clamped to the bar: head 0.1 gives 0 to 0.1 as it enters, head 1.2 gives 0.95 to 1 as it
  // leaves.
  const float head = (t - std::floor(t)) * (1.0f + kSweepShare);
  return drawBar(label, std::max(0.0f, head - kSweepShare), std::min(1.0f, head), size, backgroundColor, fillColor);
}

bool Spinner(const char* label, float radius, int thickness, ImU32 color) {
  const ImGuiStyle& style = ImGui::GetStyle();
  ImRect bb;
  // The item is one radius wide on each side and has frame padding above and below the circle.
  if (!addItem(label, ImVec2(radius * 2.0f, (radius + style.FramePadding.y) * 2.0f), bb)) return false;

  ImDrawList* drawList = ImGui::GetWindowDrawList();
  drawList->PathClear();
  constexpr int kSegments = 30;
  const float t = static_cast<float>(ImGui::GetTime());
  // The arc's start segment swings between 0 and 25 with |sin|, so the arc grows and shrinks.
  const int start = static_cast<int>(std::abs(std::sin(t * 1.8f) * (kSegments - 5)));
  const float aMin = kPi * 2.0f * static_cast<float>(start) / static_cast<float>(kSegments);
  // The arc always ends 3 segments before a full turn; the whole arc rotates at 8 rad/s.
  const float aMax = kPi * 2.0f * static_cast<float>(kSegments - 3) / static_cast<float>(kSegments);
  const ImVec2 centre(bb.Min.x + radius, bb.Min.y + radius + style.FramePadding.y);
  for (int i = 0; i < kSegments; ++i) {
    const float a = aMin + (static_cast<float>(i) / static_cast<float>(kSegments)) * (aMax - aMin);
    drawList->PathLineTo(ImVec2(centre.x + std::cos(a + t * 8.0f) * radius, centre.y + std::sin(a + t * 8.0f) * radius));
  }
  drawList->PathStroke(color, ImDrawFlags_None, static_cast<float>(thickness));
  return true;
}

void LoadingIndicatorCircle(const char* label, float indicatorRadius, const ImVec4& mainColor,
                            const ImVec4& backdropColor, int circleCount, float speed) {
  ImRect bb;
  if (!addItem(label, ImVec2(indicatorRadius * 2.0f, indicatorRadius * 2.0f), bb)) return;
  // The space is reserved before this check, so a count of zero or less still takes its place in
  // the layout, and no division by zero occurs below.
  if (circleCount <= 0) return;

  ImDrawList* drawList = ImGui::GetWindowDrawList();
  const ImVec2 pos = bb.Min;
  const float circleRadius = indicatorRadius / 10.0f;
  const float step = 2.0f * kPi / static_cast<float>(circleCount);
  const float t = static_cast<float>(ImGui::GetTime());
  for (int i = 0; i < circleCount; ++i) {
    // Each dot lags the one before by one step of phase, so they light in turn; negative sine is
    // clamped, so a dot rests at the backdrop colour for half of each cycle.
    const float growth = std::max(0.0f, std::sin(t * speed - static_cast<float>(i) * step));
    const ImVec4 color(mainColor.x * growth + backdropColor.x * (1.0f - growth),
                       mainColor.y * growth + backdropColor.y * (1.0f - growth),
                       mainColor.z * growth + backdropColor.z * (1.0f - growth), 1.0f);
    // The first dot sits at the top and the others go clockwise on screen. A lit dot's radius
    // grows up to twice its resting size, and its alpha is always 1.
    drawList->AddCircleFilled(ImVec2(pos.x + indicatorRadius + indicatorRadius * std::sin(static_cast<float>(i) * step),
                                     pos.y + indicatorRadius - indicatorRadius * std::cos(static_cast<float>(i) * step)),
                              circleRadius + growth * circleRadius, ImGui::ColorConvertFloat4ToU32(color));
  }
}

}  // namespace UI
