#pragma once

#include <string>

namespace UI {

// The resource directory handed to Init; it holds the assets folder.
extern std::string m_ResourcePath;

// Start-up of the interface, once, before the first frame: the Dear ImGui and plot contexts, the
// fonts below the resource directory (the bold 18 px font first, the regular 16 px font as the
// default), the colour theme, the "Plotly dark" colormap, the plot style and the node editor. The
// window backends are initialised by the platform window afterwards.
void Init(std::string resourcePath);
// Ends what Init started, after the window backends have shut down.
void Shutdown();

// The resource directory, "/" and `name`.
std::string m_GetResourcesPath(const std::string& name);

}  // namespace UI

// The system's own dark theme over Dear ImGui's dark style.
void SetDarkThemeColors();
// Alternative themes on the current style: a light green one, and one derived from a hue (0..255)
// over the dark theme.
void StyleColorsLightGreen();
void SetupStyleFromHue(int hue);
