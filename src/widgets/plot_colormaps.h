#pragma once

#include <imgui.h>

#include <string>
#include <vector>

namespace Plot {

// A named list of colours; plot lines take their colours from the current colormap in order.
struct Colormap {
    std::string name;
    std::vector<ImVec4> colors;
};

// The built-in colormaps, in index order: "Default", "Deep", "Dark", "Pastel", "Paired",
// "Viridis", "Plasma", "Hot", "Cool", "Pink", "Jet".
std::vector<Colormap> BuiltinColormaps();

// `samples` colours spread evenly over the colormap, interpolated linearly between its entries.
std::vector<ImVec4> ResampleColormap(const std::vector<ImVec4>& colors, int samples);

}  // namespace Plot
