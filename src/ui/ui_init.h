#pragma once

#include <string>

namespace UI {

extern std::string m_ResourcePath;

// Start-up of the interface, once, before the first frame: the Dear ImGui context, the fonts
// below the resource directory and the colour theme. The window backends are initialised by the
// platform window afterwards.
void Init(std::string resourcePath);

}  // namespace UI

// The system's own dark theme over Dear ImGui's dark style.
void SetDarkThemeColors();
