#pragma once

// Builds one complete frame of the interface, from ImGui::NewFrame to ImGui::Render: one window
// without title bar that fills the display, holding the tab bar of the application.
void RenderFrame();
