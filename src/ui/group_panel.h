#pragma once

#include <imgui.h>
#include <imgui_internal.h>

namespace UI {

// Screen rectangles of the titles of the open group panels, innermost last.
extern ImVector<ImRect> s_GroupPanelLabelStack;

// A titled frame around the widgets drawn between the two calls; the frame leaves a gap where the
// title is. size.x below 0 takes the available width. Every BeginGroupPanel must be closed by one
// EndGroupPanel in the same window and frame; panels nest.
void BeginGroupPanel(const char* name, const ImVec2& size = ImVec2(-1.0f, -1.0f));
void EndGroupPanel();

}  // namespace UI
