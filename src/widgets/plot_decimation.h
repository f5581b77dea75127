#pragma once

#include <imgui.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace Plot {

// Reduces a line to what can be seen at pixel resolution. Consecutive points that fall into the
// same column (`columnWidth` pixels wide, counted from `left`) are replaced by their highest and
// lowest point, in the order in which they occur, so a series of any length leaves at most two
// points per column. Points left of `left` keep only the last point before the area and points
// right of `right` only the first point after it, so the line still enters and leaves the area at
// the right place. Points with non-finite coordinates are left out. `getPixel(i)` returns point i
// in pixels; the result is appended to `out`.
template <typename PixelGetter>
void DecimateToColumns(int count, PixelGetter getPixel, float left, float right,
                       float columnWidth, std::vector<ImVec2>& out) {
    constexpr long kLeftOfArea = -1;
    constexpr long kRightOfArea = -2;
    const auto columnOf = [&](const ImVec2& p) -> long {
        if (p.x < left) return kLeftOfArea;
        if (p.x > right) return kRightOfArea;
        return static_cast<long>((p.x - left) / columnWidth);
    };

    bool open = false;
    long column = 0;
    ImVec2 first, last, low, high;
    int lowIndex = 0, highIndex = 0;
    const auto flush = [&]() {
        if (!open) return;
        if (column == kLeftOfArea) {
            out.push_back(last);
        } else if (column == kRightOfArea) {
            out.push_back(first);
        } else if (lowIndex == highIndex) {
            out.push_back(low);
        } else if (lowIndex < highIndex) {
            out.push_back(low);
            out.push_back(high);
        } else {
            out.push_back(high);
            out.push_back(low);
        }
    };

    for (int i = 0; i < count; ++i) {
        const ImVec2 p = getPixel(i);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        const long c = columnOf(p);
        if (!open || c != column) {
            flush();
            open = true;
            column = c;
            first = last = low = high = p;
            lowIndex = highIndex = i;
            continue;
        }
        last = p;
        // Pixel y grows downwards: the smallest y is the highest point.
        if (p.y < high.y) {
            high = p;
            highIndex = i;
        }
        if (p.y > low.y) {
            low = p;
            lowIndex = i;
        }
    }
    flush();
}

// Keeps at most `maxPoints` of `points` (evenly spaced, the first and last included). A last
// resort for lines that wander back and forth so much that column decimation cannot shrink them.
void ThinToBudget(std::vector<ImVec2>& points, std::size_t maxPoints);

}  // namespace Plot
