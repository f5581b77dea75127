#pragma once

#include <string>

namespace UI {

// Begins the full-window window `title`: no title bar, no resize, and, while the add-to-database
// window is up, no bring-to-front on focus. It carries the main menu bar.
void BeginMainWindow(std::string title);
// The main tab's three-column layout.
void StartMainWindow();
void EndMainWindow();
// "Path:" and the text field that edits `buffer` (capacity `size` bytes with terminator).
void DrawInputPath(char* buffer, int size);
// Begin and end a window `title` without title bar and resize, for an editor of its own.
void BeginEditorWindow(std::string title);
void EndEditorWindow();

}  // namespace UI

// Builds one complete frame of the interface, from ImGui::NewFrame to ImGui::Render: one window
// without title bar that fills the display, with the main menu and the tabs "Main", "Conditions",
// "Nodes", "Tools" and "Settings". An exception raised while drawing is logged and ends only the
// frame's drawing; the frame is still rendered. The menu commands of the frame run afterwards on
// the main queue. Notices (see noticeAtNextFrame) are shown from the second frame on, over the
// interface laid out.
void RenderFrame();
