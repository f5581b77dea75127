/*
 * Holds the colormaps that give plot lines their colours. The context starts with the list from
 * BuiltinColormaps and AddColormap appends to it. SetColormap copies one entry, resampled or as
 * is, into the context's active colours, and each newly registered item takes its colour from
 * there in order. The query functions read the list by index and answer an unknown index with
 * nullptr (and, for GetColormap, a size of 0).
 */
#include "widgets/plot_colormaps.h"

#include "widgets/plot.h"
#include "widgets/plot_context.h"

#include <cmath>

namespace Plot {

namespace {

// Splits a 0xRRGGBB value into red, green and blue channels scaled from 0–255 to 0–1; bits above
// the low 24 are ignored and alpha is always opaque.
ImVec4 hex(unsigned rgb) {
    return ImVec4(((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f,
                  1.0f);
}

std::vector<ImVec4> hexList(std::initializer_list<unsigned> rgbs) {
    std::vector<ImVec4> colors;
    colors.reserve(rgbs.size());
    for (unsigned rgb : rgbs) colors.push_back(hex(rgb));
    return colors;
}

}  // namespace

std::vector<Colormap> BuiltinColormaps() {
    return {
        {"Default", hexList({0x00BFFF, 0xFF0000, 0x7FFF00, 0xFFFF00, 0x00FFFF, 0xFFA500, 0xFF00FF,
                             0x8A2BE2, 0x808080, 0xD2B48C})},
        {"Deep", hexList({0x4C72B0, 0xDD8452, 0x55A868, 0xC44E52, 0x8172B3, 0x937860, 0xDA8BC3,
                          0x8C8C8C, 0xCCB974, 0x64B5CD})},
        {"Dark", hexList({0xE41A1C, 0x377EB8, 0x4DAF4A, 0x984EA3, 0xFF7F00, 0xFFFF33, 0xA65628,
                          0xF781BF, 0x999999})},
        {"Pastel", hexList({0xFBB4AE, 0xB3CDE3, 0xCCEBC5, 0xDECBE4, 0xFED9A6, 0xFFFFCC, 0xE5D8BD,
                            0xFDDAEC, 0xF2F2F2})},
        {"Paired", hexList({0xA6CEE3, 0x1F78B4, 0xB2DF8A, 0x33A02C, 0xFB9A99, 0xE31A1C, 0xFDBF6F,
                            0xFF7F00, 0xCAB2D6, 0x6A3D9A, 0xFFFF99, 0xB15928})},
        {"Viridis", hexList({0x440154, 0x482475, 0x414487, 0x355F8D, 0x2A788E, 0x21918C, 0x22A884,
                             0x44BF70, 0x7AD151, 0xBDDF26, 0xFDE725})},
        {"Plasma", hexList({0x0D0887, 0x41049D, 0x6A00A8, 0x8F0DA4, 0xB12A90, 0xCC4778, 0xE16462,
                            0xF2844B, 0xFCA636, 0xFCCE25, 0xF0F921})},
        {"Hot", hexList({0x000000, 0x460000, 0x8C0000, 0xD20000, 0xFF1700, 0xFF5A00, 0xFF9D00,
                         0xFFE000, 0xFFFF36, 0xFFFF9B, 0xFFFFFF})},
        {"Cool", hexList({0x00FFFF, 0x1AE6FF, 0x33CCFF, 0x4DB3FF, 0x6699FF, 0x8080FF, 0x9966FF,
                          0xB34DFF, 0xCC33FF, 0xE61AFF, 0xFF00FF})},
        {"Pink", hexList({0x000000, 0x654242, 0x8F5D5D, 0xAF7272, 0xC58B84, 0xD0AB93, 0xDAC6A1,
                          0xE4DEAE, 0xEDEDC6, 0xF6F6E4, 0xFFFFFF})},
        {"Jet", hexList({0x000080, 0x0000E6, 0x004DFF, 0x00B3FF, 0x1AFFE6, 0x80FF80, 0xE6FF1A,
                         0xFFB300, 0xFF4D00, 0xE60000, 0x800000})},
    };
}

std::vector<ImVec4> ResampleColormap(const std::vector<ImVec4>& colors, int samples) {
    std::vector<ImVec4> out;
    if (colors.empty() || samples <= 0) return out;
    out.reserve(samples);
    const int last = static_cast<int>(colors.size()) - 1;
    for (int i = 0; i < samples; ++i) {
        // A single sample takes the first colour rather than dividing by zero. Otherwise sample i
        // maps to a fractional entry position: with 3 colours and 5 samples the positions are 0,
        // 0.5, 1, 1.5 and 2, so samples 1 and 3 are midway blends.
        const float t = samples == 1 ? 0.0f : static_cast<float>(i) / (samples - 1);
        const float position = t * last;
        const int lower = static_cast<int>(std::floor(position));
        // At the final position lower already equals last, so upper is clamped to it and f is 0
        // instead of reading past the end.
        const int upper = lower < last ? lower + 1 : last;
        const float f = position - lower;
        const ImVec4& a = colors[lower];
        const ImVec4& b = colors[upper];
        out.push_back(ImVec4(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f,
                             a.w + (b.w - a.w) * f));
    }
    return out;
}

int GetColormapCount() { return static_cast<int>(Context().colormaps.size()); }

int AddColormap(const char* name, const ImVec4* colors, int size) {
    IM_ASSERT(name != nullptr && colors != nullptr && size > 0);
    PlotContext& context = Context();
    context.colormaps.push_back({name, std::vector<ImVec4>(colors, colors + size)});
    // Indices are positions in the list, so the first map added to a fresh context gets index 11,
    // after the eleven built-ins.
    return static_cast<int>(context.colormaps.size()) - 1;
}

void SetColormap(int index, int samples) {
    PlotContext& context = Context();
    IM_ASSERT(index >= 0 && index < GetColormapCount() && "Unknown colormap");
    const std::vector<ImVec4>& colors = context.colormaps[index].colors;
    // Samples of 0 or 1 copy the colours unchanged. In either case activeColors holds its own
    // copy, so later changes to the colormap list do not alter it.
    context.activeColors = samples > 1 ? ResampleColormap(colors, samples) : colors;
}

const ImVec4* GetColormap(int index, int* size) {
    PlotContext& context = Context();
    if (index < 0 || index >= GetColormapCount()) {
        if (size) *size = 0;
        return nullptr;
    }
    const std::vector<ImVec4>& colors = context.colormaps[index].colors;
    if (size) *size = static_cast<int>(colors.size());
    return colors.data();
}

const char* GetColormapName(int index) {
    PlotContext& context = Context();
    if (index < 0 || index >= GetColormapCount()) return nullptr;
    return context.colormaps[index].name.c_str();
}

}  // namespace Plot
