#pragma once

#include <string>

#include <imgui.h>

#include "analysis/progress_data.h"

namespace UI {

// A window over the display from `top` down (the whole display by default) with the progress bar
// of the running job and the text "<stage>: <current>/<total>". `progress` is a copy taken by the
// frame. While a stage's end cannot be foreseen, the bar sweeps and the text is the stage alone.
void DrawLoadingWindow(std::string title, ProgressSnapshot progress, float top = 0.0f);

// A bar filled to `value` (0..1) over its left 70 %, with three dots moving right to left beside
// it. `label` is only the widget's identity. Returns the width of the bar part, or -1 when nothing
// was drawn.
float BufferingBar(const char* label, float value, const ImVec2& size, ImU32 backgroundColor, ImU32 fillColor);

// The same bar for work whose end cannot be foreseen: a fill of a quarter of the bar part sweeps
// across it from left to right, again and again, so that it never reads as finished.
float SweepingBar(const char* label, const ImVec2& size, ImU32 backgroundColor, ImU32 fillColor);

// A rotating arc; returns true when drawn.
bool Spinner(const char* label, float radius, int thickness, ImU32 color);

// `circleCount` dots on a circle of radius `indicatorRadius` that light up one after another.
void LoadingIndicatorCircle(const char* label, float indicatorRadius, const ImVec4& mainColor,
                            const ImVec4& backdropColor, int circleCount, float speed);

}  // namespace UI
