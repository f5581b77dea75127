/*
 * Adds line series and annotations to the plot that BeginPlot opened. Each PlotLine wraps its data
 * in a point getter and hands it to PlotLineEx. PlotLineEx registers the item for its legend and
 * colour and widens the fit extents. It then converts the points to clamped pixels, decimates them
 * to columns and a vertex budget, and draws one polyline into the plot's own draw list. Annotate
 * and every line check the room left in that list so that the 16-bit index limit is not crossed.
 */
#include "widgets/plot.h"

#include "widgets/plot_context.h"
#include "widgets/plot_decimation.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace Plot {

namespace {

// Registers the item in the current plot (once per label and frame) and makes its colour the
// last item colour: successive items take the colours of the current colormap in order.
const PlotItem& RegisterItem(PlotContext& context, CurrentPlot& plot, const char* label_id) {
    const ImGuiID id = ImGui::GetID(label_id);
    // try_emplace stores the index the item will get only when the id is new, so a label plotted
    // twice in one frame reuses its first item and colour.
    const auto [place, added] = plot.itemIndex.try_emplace(id, plot.items.size());
    if (added) {
        PlotItem item;
        item.id = id;
        const bool hidden = std::strncmp(label_id, "##", 2) == 0;
        if (!hidden) item.legendLabel.assign(label_id, ImGui::FindRenderedTextEnd(label_id));
        const auto& colors = context.activeColors;
        // Colours go by order of first registration and wrap around: with a 10-colour map the
        // eleventh item takes the first colour again. Labels without a legend entry still use up a
        // colour.
        item.color = colors[plot.items.size() % colors.size()];
        plot.items.push_back(item);
    }
    const PlotItem& item = plot.items[place->second];
    context.lastItemColor = item.color;
    return item;
}

// Pixel position of a point, kept in a range that single precision still represents exactly
// enough, so points far outside the area still lead the line towards it.
ImVec2 LinePixel(const PlotTransform& transform, const PlotPoint& point) {
    const double width = transform.pixelMax.x - transform.pixelMin.x;
    const double height = transform.pixelMax.y - transform.pixelMin.y;
    const double px = transform.pixelMin.x +
                      (point.x - transform.limits.X.Min) / transform.limits.X.Size() * width;
    const double py = transform.pixelMax.y -
                      (point.y - transform.limits.Y.Min) / transform.limits.Y.Size() * height;
    // Clamping to a million pixels beyond each edge keeps far-off points representable as float,
    // while the segment toward the area still points roughly the right way.
    constexpr double kFar = 1e6;
    return ImVec2(static_cast<float>(std::clamp(px, transform.pixelMin.x - kFar,
                                                transform.pixelMax.x + kFar)),
                  static_cast<float>(std::clamp(py, transform.pixelMin.y - kFar,
                                                transform.pixelMax.y + kFar)));
}

template <typename PointGetter>
void PlotLineEx(const char* label_id, int count, PointGetter getPoint) {
    PlotContext& context = Context();
    CurrentPlot& plot = Current();
    const PlotItem& item = RegisterItem(context, plot, label_id);
    if (count <= 0) return;

    // Extents are gathered from every point before the budget check, so a line that ends up not
    // drawn still counts when axes are fitted.
    if (plot.fitX || plot.fitY) {
        for (int i = 0; i < count; ++i) {
            const PlotPoint p = getPoint(i);
            if (plot.fitX) plot.extentsX.Add(p.x);
            if (plot.fitY) plot.extentsY.Add(p.y);
        }
    }

    // Example: with 1535 vertices already in the list, room is 58000 and maxPoints 14500. A
    // 400-pixel area then gets columnWidth max(1, 800/14500) = 1, so two points per column stay
    // well under the budget.
    const int room = kMaxDrawListVertices - kDecorationVertices - plot.drawList->VtxBuffer.Size;
    const int maxPoints = room / kVerticesPerLinePoint;
    if (maxPoints < 2) return;
    const PlotTransform transform = plot.Transform();
    const float width = plot.area.GetWidth();
    const float columnWidth = std::max(1.0f, 2.0f * width / static_cast<float>(maxPoints));
    std::vector<ImVec2>& points = context.lineBuffer;
    points.clear();
    DecimateToColumns(
        count, [&](int i) { return LinePixel(transform, getPoint(i)); }, plot.area.Min.x,
        plot.area.Max.x, columnWidth, points);
    // Column decimation can still exceed the budget when points often leave and re-enter the area,
    // so this caps the count anyway.
    ThinToBudget(points, static_cast<std::size_t>(maxPoints));
    if (points.size() < 2) return;

    ImDrawList* dl = plot.drawList;
    // The anti-aliasing flag is set just for this polyline and restored afterwards, so other
    // drawing in the same list keeps the list's own setting.
    const ImDrawListFlags savedFlags = dl->Flags;
    if (context.style.AntiAliasedLines) {
        dl->Flags |= ImDrawListFlags_AntiAliasedLines;
    } else {
        dl->Flags &= ~ImDrawListFlags_AntiAliasedLines;
    }
    dl->AddPolyline(points.data(), static_cast<int>(points.size()),
                    ImGui::ColorConvertFloat4ToU32(item.color), 0, context.style.LineWeight);
    dl->Flags = savedFlags;
}

// Element (offset + i) % count of data laid out `stride` bytes apart.
float StridedAt(const float* data, int i, int count, int offset, int stride) {
    // A zero offset indexes directly. Otherwise the double modulo also wraps negative offsets:
    // offset -1 with count 5 reads element 4 first.
    const int index = offset == 0 ? i : ((offset + i) % count + count) % count;
    return *reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(data) +
                                           static_cast<std::size_t>(index) * stride);
}

}  // namespace

void PlotLine(const char* label_id, const float* xs, const float* ys, int count, int offset,
              int stride) {
    PlotLineEx(label_id, count, [&](int i) {
        return PlotPoint{StridedAt(xs, i, count, offset, stride),
                         StridedAt(ys, i, count, offset, stride)};
    });
}

void PlotLine(const char* label_id, const float* values, int count, double xscale, double x0,
              int offset, int stride) {
    PlotLineEx(label_id, count, [&](int i) {
        return PlotPoint{x0 + xscale * i, StridedAt(values, i, count, offset, stride)};
    });
}

void Annotate(double x, double y, const ImVec2& pixel_offset, const ImVec4& color,
              const char* fmt, ...) {
    CurrentPlot& plot = Current();
    char text[512];
    va_list args;
    va_start(args, fmt);
    ImFormatStringV(text, sizeof(text), fmt, args);
    va_end(args);
    // Each character needs up to four vertices and the background rectangle four more; without
    // that room the label is skipped rather than overflowing the list.
    if (!HasRoomFor(plot, 4 * static_cast<int>(std::strlen(text)) + 4)) return;

    const ImVec2 padding(4.0f, 2.0f);
    const ImVec2 textSize = ImGui::CalcTextSize(text);
    const ImVec2 boxSize(textSize.x + 2.0f * padding.x, textSize.y + 2.0f * padding.y);
    ImVec2 pos = PlotToPixels(x, y);
    // A zero offset centres the label on the point; otherwise the label sits on that side.
    pos.x += pixel_offset.x == 0.0f ? -boxSize.x * 0.5f
             : pixel_offset.x > 0.0f ? pixel_offset.x
                                     : pixel_offset.x - boxSize.x;
    pos.y += pixel_offset.y == 0.0f ? -boxSize.y * 0.5f
             : pixel_offset.y > 0.0f ? pixel_offset.y
                                     : pixel_offset.y - boxSize.y;
    // Dark text on light backgrounds, light text on dark ones.
    const float luminance = 0.299f * color.x + 0.587f * color.y + 0.114f * color.z;
    // The weights follow the common luma formula: a colour of 0.6 on every channel gives 0.6 and
    // therefore black text.
    const ImU32 textColor = luminance > 0.5f ? IM_COL32_BLACK : IM_COL32_WHITE;
    ImDrawList* dl = plot.drawList;
    dl->AddRectFilled(pos, ImVec2(pos.x + boxSize.x, pos.y + boxSize.y),
                      ImGui::ColorConvertFloat4ToU32(color));
    dl->AddText(ImVec2(pos.x + padding.x, pos.y + padding.y), textColor, text);
}

ImVec4 GetLastItemColor() { return Context().lastItemColor; }

}  // namespace Plot
