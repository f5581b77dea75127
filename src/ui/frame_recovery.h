#pragma once

#include <functional>

namespace UI {

// Runs `draw`, the drawing of one frame between ImGui::NewFrame and ImGui::Render. An exception
// that it lets out is logged, and everything it left begun (a plot, the node editor, Dear ImGui's
// windows, tables, tab bars, groups, fonts and style stacks) is ended, so the frame can be rendered
// and the next one drawn as usual: nothing the user does in a frame ends the application.
void drawFrameSafely(const std::function<void()>& draw);

}  // namespace UI
