/*
 * Implements an immediate-mode plot widget on Dear ImGui. BeginPlot opens a child window, lays the
 * plot area out inside the frame, applies pan, zoom and fit input, draws the frame, grid, ticks
 * and labels, and pushes a clip rectangle for the caller's items. EndPlot pops that clip, draws
 * the legend, fits the limits to the item extents if asked, writes the limits back to any linked
 * variables and ends the child. Limits persist across frames in per-id state in the context.
 * Per-frame data lives in context.current, which is valid only while inPlot is set. Settings from
 * FitNextPlotAxes and LinkNextPlotLimits are consumed by the very next BeginPlot.
 */
#include "widgets/plot.h"

#include "widgets/plot_context.h"

#include <algorithm>
#include <cstdio>

namespace Plot {

namespace {

// The single context pointer. GetCurrentContext and SetCurrentContext read and write it, and
// DestroyContext clears it when it destroys the context it points to.
PlotContext* gContext = nullptr;

constexpr float kPadding = 8.0f;
constexpr float kDefaultWidth = 400.0f;
constexpr float kDefaultHeight = 300.0f;
constexpr float kPixelsPerXTick = 100.0f;
constexpr float kPixelsPerYTick = 50.0f;

// Picks the tick count to aim for from the available pixels, never below 2. A 300 pixel wide area
// gives 3 x ticks, and a 150 pixel one gives 2 rather than 1.
int TickTarget(float pixels, float pixelsPerTick) {
    return std::max(2, static_cast<int>(pixels / pixelsPerTick));
}

void FormatTick(double value, char* buffer, size_t size) {
    // %g gives the short form, for example 0.5 as "0.5" and 1000000 as "1e+06".
    std::snprintf(buffer, size, "%g", value);
}

// Measures every y tick label as it will be drawn, so LayoutArea can reserve exactly that width
// left of the area.
float WidestTickLabel(const std::vector<double>& ticks) {
    float widest = 0.0f;
    char buffer[32];
    for (double tick : ticks) {
        FormatTick(tick, buffer, sizeof(buffer));
        widest = std::max(widest, ImGui::CalcTextSize(buffer).x);
    }
    return widest;
}

// Text turned a quarter turn anticlockwise, centred on `center`. Dear ImGui leaves out the glyphs
// outside the clip rectangle while it lays the text out, before the turn: the clip rectangle is
// widened to hold the unturned text, and still clips the turned text above and below as before.
void AddVerticalText(ImDrawList* drawList, const ImVec2& center, ImU32 color, const char* text) {
    const ImVec2 size = ImGui::CalcTextSize(text);
    const ImVec2 origin(center.x - size.x * 0.5f, center.y - size.y * 0.5f);
    ImRect clip(drawList->GetClipRectMin(), drawList->GetClipRectMax());
    clip.Add(ImRect(origin, ImVec2(origin.x + size.x, origin.y + size.y)));
    drawList->PushClipRect(clip.Min, clip.Max);
    // Remembers where this text's vertices start, so the loop below turns only them.
    const int first = drawList->VtxBuffer.Size;
    drawList->AddText(origin, color, text);
    drawList->PopClipRect();
    for (int i = first; i < drawList->VtxBuffer.Size; ++i) {
        ImVec2& pos = drawList->VtxBuffer[i].pos;
        const ImVec2 d(pos.x - center.x, pos.y - center.y);
        // Maps the offset (dx, dy) to (dy, -dx). A vertex 10 pixels right of the centre ends up 10
        // pixels above it, which is a quarter turn anticlockwise on a y-down screen.
        pos = ImVec2(center.x + d.y, center.y - d.x);
    }
}

// Places the plot area inside the frame, leaving room for title, labels and tick labels.
ImRect LayoutArea(const ImRect& frame, bool hasTitle, const char* xLabel, const char* yLabel,
                  const CurrentPlot& plot) {
    const float line = ImGui::GetTextLineHeight();
    // For example, a 300 pixel frame at y = 0 with a 13 pixel line and a title starts the area at
    // 8 + 13 + 8 = 29.
    const float top = frame.Min.y + kPadding + (hasTitle ? line + kPadding : 0.0f);
    float bottom = frame.Max.y - kPadding;
    // Both x tick labels and the x label take one line plus half a padding below the area. With
    // tick labels only, the example's bottom is 300 - 8 - 13 - 4 = 275.
    if (!(plot.xFlags & PlotAxisFlags_NoTickLabels)) bottom -= line + kPadding * 0.5f;
    if (xLabel && *xLabel) bottom -= line + kPadding * 0.5f;
    float left = frame.Min.x + kPadding;
    if (yLabel && *yLabel) left += line + kPadding * 0.5f;
    // The vertical extent is fixed before this point because the y tick count, and so the label
    // width, depends on the area's height.
    if (!(plot.yFlags & PlotAxisFlags_NoTickLabels)) {
        const auto ticks = ComputeTicks(plot.state->limits.Y,
                                        TickTarget(bottom - top, kPixelsPerYTick));
        left += WidestTickLabel(ticks) + kPadding * 0.5f;
    }
    const float right = frame.Max.x - kPadding;
    // Keeps the area at least one pixel wide and tall when the frame is too small. The divisions
    // by its width and height in HandleInput then have a non-zero divisor.
    return ImRect(left, top, std::max(right, left + 1.0f), std::max(bottom, top + 1.0f));
}

// Left-drag pans, the wheel zooms around the mouse, a double-click fits.
void HandleInput(CurrentPlot& plot, ImGuiWindow* window) {
    const ImGuiID areaId = window->GetID("##plot_area");
    // Reserves the whole frame in the layout, while only the inner area becomes the interactive
    // item. If ItemAdd rejects the area, for example when it is clipped away, no input is handled
    // this frame.
    ImGui::ItemSize(plot.frame);
    if (!ImGui::ItemAdd(plot.area, areaId)) return;
    bool held = false;
    ImGui::ButtonBehavior(plot.area, areaId, &plot.hovered, &held);
    // Claims the wheel for this item so zooming does not also scroll the parent window.
    if (plot.hovered || held) ImGui::SetItemUsingMouseWheel();

    const ImGuiIO& io = ImGui::GetIO();
    PlotLimits& limits = plot.state->limits;
    const bool xLocked = plot.xFlags & PlotAxisFlags_Lock;
    const bool yLocked = plot.yFlags & PlotAxisFlags_Lock;
    if (held && (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f)) {
        if (!xLocked) {
            limits.X = ConstrainRange(PanRange(limits.X, io.MouseDelta.x, plot.area.GetWidth()),
                                      limits.X);
        }
        if (!yLocked) {
            // Pixel y grows downwards, plot y upwards.
            limits.Y = ConstrainRange(PanRange(limits.Y, -io.MouseDelta.y, plot.area.GetHeight()),
                                      limits.Y);
        }
    }
    if (plot.hovered && io.MouseWheel != 0.0f) {
        // These are the mouse's fractions across the area, x from the left and y from the bottom,
        // used as the zoom anchor. A mouse at the centre gives 0.5 for both.
        const double tx = (io.MousePos.x - plot.area.Min.x) / plot.area.GetWidth();
        const double ty = (plot.area.Max.y - io.MousePos.y) / plot.area.GetHeight();
        if (!xLocked) limits.X = ConstrainRange(ZoomRange(limits.X, tx, io.MouseWheel), limits.X);
        if (!yLocked) limits.Y = ConstrainRange(ZoomRange(limits.Y, ty, io.MouseWheel), limits.Y);
    }
    if (plot.hovered && io.MouseDoubleClicked[ImGuiMouseButton_Left]) {
        // A double-click only requests a fit on unlocked axes, keeping any fit already requested
        // through FitNextPlotAxes. EndPlot applies it once the items' extents are known.
        plot.fitX = plot.fitX || !xLocked;
        plot.fitY = plot.fitY || !yLocked;
    }
}

void DrawFrameAndAxes(const CurrentPlot& plot, const char* title, const char* xLabel,
                      const char* yLabel) {
    ImDrawList* dl = plot.drawList;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImU32 textColor = ImGui::GetColorU32(ImGuiCol_Text);
    // The grid uses the text colour at 15% alpha.
    const ImU32 gridColor = ImGui::GetColorU32(ImGuiCol_Text, 0.15f);
    const float line = ImGui::GetTextLineHeight();
    dl->AddRectFilled(plot.frame.Min, plot.frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg),
                      style.FrameRounding);
    dl->AddRectFilled(plot.area.Min, plot.area.Max, ImGui::GetColorU32(ImGuiCol_WindowBg, 0.6f));

    const PlotTransform transform = plot.Transform();
    const PlotLimits& limits = plot.state->limits;
    char buffer[32];
    for (double tick : ComputeTicks(limits.X, TickTarget(plot.area.GetWidth(), kPixelsPerXTick))) {
        // Only the x coordinate is used, so any y value works here.
        const float x = transform.ToPixels(tick, limits.Y.Min).x;
        if (!(plot.xFlags & PlotAxisFlags_NoGridLines)) {
            dl->AddLine(ImVec2(x, plot.area.Min.y), ImVec2(x, plot.area.Max.y), gridColor);
        }
        if (!(plot.xFlags & PlotAxisFlags_NoTickLabels)) {
            FormatTick(tick, buffer, sizeof(buffer));
            const float width = ImGui::CalcTextSize(buffer).x;
            // Centres each x tick label under its tick, half a padding below the area, in the
            // strip LayoutArea reserved.
            dl->AddText(ImVec2(x - width * 0.5f, plot.area.Max.y + kPadding * 0.5f), textColor,
                        buffer);
        }
    }
    for (double tick : ComputeTicks(limits.Y, TickTarget(plot.area.GetHeight(), kPixelsPerYTick))) {
        const float y = transform.ToPixels(limits.X.Min, tick).y;
        if (!(plot.yFlags & PlotAxisFlags_NoGridLines)) {
            dl->AddLine(ImVec2(plot.area.Min.x, y), ImVec2(plot.area.Max.x, y), gridColor);
        }
        if (!(plot.yFlags & PlotAxisFlags_NoTickLabels)) {
            FormatTick(tick, buffer, sizeof(buffer));
            const float width = ImGui::CalcTextSize(buffer).x;
            // Right-aligns each y tick label half a padding left of the area and centres it
            // vertically on its tick.
            dl->AddText(ImVec2(plot.area.Min.x - kPadding * 0.5f - width, y - line * 0.5f),
                        textColor, buffer);
        }
    }
    dl->AddRect(plot.area.Min, plot.area.Max, ImGui::GetColorU32(ImGuiCol_Border));

    if (title) {
        // FindRenderedTextEnd stops at "##", so only the visible part of the title id is measured
        // and drawn.
        const float width = ImGui::CalcTextSize(title, ImGui::FindRenderedTextEnd(title)).x;
        dl->AddText(ImVec2(plot.frame.GetCenter().x - width * 0.5f, plot.frame.Min.y + kPadding),
                    textColor, title, ImGui::FindRenderedTextEnd(title));
    }
    if (xLabel && *xLabel) {
        const float width = ImGui::CalcTextSize(xLabel).x;
        dl->AddText(ImVec2(plot.area.GetCenter().x - width * 0.5f,
                           plot.frame.Max.y - kPadding - line),
                    textColor, xLabel);
    }
    if (yLabel && *yLabel) {
        // Centres the turned label in the strip of one line height that LayoutArea reserved left
        // of the tick labels.
        AddVerticalText(dl, ImVec2(plot.frame.Min.x + kPadding + line * 0.5f, plot.area.GetCenter().y),
                        textColor, yLabel);
    }
}

void DrawLegend(CurrentPlot& plot) {
    const float line = ImGui::GetTextLineHeight();
    float width = 0.0f;
    int entries = 0;
    int glyphs = 0;
    for (const PlotItem& item : plot.items) {
        if (item.legendLabel.empty()) continue;
        width = std::max(width, ImGui::CalcTextSize(item.legendLabel.c_str()).x);
        glyphs += static_cast<int>(item.legendLabel.size());
        ++entries;
    }
    // Estimates the vertices needed as four per character, eight per entry and eight for the box.
    // The legend is skipped when HasRoomFor says the draw list cannot take that many.
    if (entries == 0 || !HasRoomFor(plot, 4 * glyphs + 8 * entries + 8)) return;
    ImDrawList* dl = plot.drawList;
    const float gap = kPadding * 0.5f;
    const ImVec2 topLeft(plot.area.Min.x + kPadding, plot.area.Min.y + kPadding);
    // The box is one line-high swatch column plus three gaps plus the widest label across, and one
    // line plus a gap per entry plus a closing gap down.
    const ImVec2 bottomRight(topLeft.x + line + 3.0f * gap + width,
                             topLeft.y + entries * (line + gap) + gap);
    // Intersects with the current clip so the legend never spills outside the area.
    dl->PushClipRect(plot.area.Min, plot.area.Max, true);
    dl->AddRectFilled(topLeft, bottomRight, ImGui::GetColorU32(ImGuiCol_PopupBg, 0.8f));
    dl->AddRect(topLeft, bottomRight, ImGui::GetColorU32(ImGuiCol_Border));
    ImVec2 pos(topLeft.x + gap, topLeft.y + gap);
    for (const PlotItem& item : plot.items) {
        if (item.legendLabel.empty()) continue;
        dl->AddRectFilled(ImVec2(pos.x + 2.0f, pos.y + 2.0f),
                          ImVec2(pos.x + line - 2.0f, pos.y + line - 2.0f),
                          ImGui::ColorConvertFloat4ToU32(item.color));
        dl->AddText(ImVec2(pos.x + line + gap, pos.y), ImGui::GetColorU32(ImGuiCol_Text),
                    item.legendLabel.c_str());
        pos.y += line + gap;
    }
    dl->PopClipRect();
}

}  // namespace

PlotContext& Context() {
    // Every public call goes through here, so using the API before CreateContext trips this
    // assertion.
    IM_ASSERT(gContext != nullptr && "No current plot context: call Plot::CreateContext()");
    return *gContext;
}

CurrentPlot& Current() {
    PlotContext& context = Context();
    // Per-plot queries are valid only between BeginPlot and EndPlot, while inPlot is set.
    IM_ASSERT(context.inPlot && "Only valid between Plot::BeginPlot and Plot::EndPlot");
    return context.current;
}

bool HasRoomFor(const CurrentPlot& plot, int vertices) {
    // Compares the draw list's vertex count plus the request against kMaxDrawListVertices.
    return plot.drawList->VtxBuffer.Size + vertices <= kMaxDrawListVertices;
}

PlotContext* CreateContext() {
    auto* context = new PlotContext();
    if (gContext == nullptr) gContext = context;
    // The new context always becomes current, whether or not one existed.
    SetCurrentContext(context);
    return context;
}

void DestroyContext(PlotContext* context) {
    // Passing null destroys the current context. Destroying the current one also clears the
    // pointer so later calls assert instead of using freed memory.
    if (context == nullptr) context = gContext;
    if (gContext == context) gContext = nullptr;
    delete context;
}

PlotContext* GetCurrentContext() { return gContext; }

void SetCurrentContext(PlotContext* context) { gContext = context; }

PlotStyle& GetStyle() { return Context().style; }

void FitNextPlotAxes(bool x, bool y) {
    // Stored in `next` and applied only by the next BeginPlot, which then resets it.
    NextPlotData& next = Context().next;
    next.fitX = x;
    next.fitY = y;
}

// An axis is linked only when both its min and max pointers are non-null. BeginPlot reads them
// into the limits and EndPlot writes the final limits back, so plots sharing the same variables
// follow each other.
void LinkNextPlotLimits(double* xmin, double* xmax, double* ymin, double* ymax) {
    NextPlotData& next = Context().next;
    next.linkXMin = xmin;
    next.linkXMax = xmax;
    next.linkYMin = ymin;
    next.linkYMax = ymax;
}

bool BeginPlot(const char* title_id, const char* x_label, const char* y_label, const ImVec2& size,
               PlotFlags flags, PlotAxisFlags x_flags, PlotAxisFlags y_flags) {
    PlotContext& context = Context();
    IM_ASSERT(!context.inPlot && "Plot::BeginPlot called inside another plot");
    const NextPlotData next = context.next;
    // The settings are copied and reset before BeginChild, so they are consumed even when the plot
    // is not shown.
    context.next = NextPlotData();

    // A zero size component takes the default of 400 by 300 pixels.
    const ImVec2 frameSize = ImGui::CalcItemSize(size, kDefaultWidth, kDefaultHeight);
    const ImGuiID id = ImGui::GetID(title_id);
    const ImGuiWindowFlags childFlags = ImGuiWindowFlags_NoScrollbar |
                                        ImGuiWindowFlags_NoScrollWithMouse |
                                        ImGuiWindowFlags_NoMove;
    if (!ImGui::BeginChild(title_id, frameSize, false, childFlags)) {
        // Dear ImGui needs EndChild even when BeginChild returns false. The caller must not call
        // EndPlot then.
        ImGui::EndChild();
        return false;
    }
    ImGuiWindow* window = ImGui::GetCurrentWindow();

    CurrentPlot& plot = context.current;
    plot = CurrentPlot();
    plot.id = id;
    // Limits live in context.plots under the plot's id and persist across frames, while the rest
    // of CurrentPlot is rebuilt every frame.
    plot.state = &context.plots[id];
    plot.drawList = window->DrawList;
    plot.flags = flags;
    plot.xFlags = x_flags;
    plot.yFlags = y_flags;
    plot.fitX = next.fitX;
    plot.fitY = next.fitY;
    // Keeps the link pointers so EndPlot can write the final limits back.
    plot.links = next;
    context.inPlot = true;

    PlotLimits& limits = plot.state->limits;
    if (next.linkXMin && next.linkXMax) {
        limits.X = ConstrainRange({*next.linkXMin, *next.linkXMax}, limits.X);
    }
    if (next.linkYMin && next.linkYMax) {
        limits.Y = ConstrainRange({*next.linkYMin, *next.linkYMax}, limits.Y);
    }

    const char* titleEnd = ImGui::FindRenderedTextEnd(title_id);
    // A title is drawn only when there is visible text before any "##" and NoTitle is not set.
    const bool hasTitle = titleEnd != title_id && !(flags & PlotFlags_NoTitle);
    const ImVec2 origin = window->DC.CursorPos;
    plot.frame = ImRect(origin.x, origin.y, origin.x + frameSize.x, origin.y + frameSize.y);
    // The order matters. Linked limits are loaded before the layout measures y tick labels. Input
    // runs before drawing, so this frame's pan or zoom shows at once. The clip is pushed last, so
    // the caller's items are clipped to the area.
    plot.area = LayoutArea(plot.frame, hasTitle, x_label, y_label, plot);
    HandleInput(plot, window);
    DrawFrameAndAxes(plot, hasTitle ? title_id : nullptr, x_label, y_label);
    PushPlotClipRect();
    return true;
}

void EndPlot() {
    PlotContext& context = Context();
    CurrentPlot& plot = Current();
    // The items' clip is popped before the legend, which pushes its own clip rectangle.
    PopPlotClipRect();
    if (!(plot.flags & PlotFlags_NoLegend)) DrawLegend(plot);

    PlotLimits& limits = plot.state->limits;
    // Fitting applies only when the items recorded valid extents, so an empty plot keeps its
    // limits.
    if (plot.fitX && plot.extentsX.valid) limits.X = plot.extentsX.ToRange();
    if (plot.fitY && plot.extentsY.valid) limits.Y = plot.extentsY.ToRange();
    const NextPlotData& links = plot.links;
    if (links.linkXMin && links.linkXMax) {
        *links.linkXMin = limits.X.Min;
        *links.linkXMax = limits.X.Max;
    }
    if (links.linkYMin && links.linkYMax) {
        *links.linkYMin = limits.Y.Min;
        *links.linkYMax = limits.Y.Max;
    }
    // Cleared before EndChild, so a new BeginPlot is allowed right after.
    context.inPlot = false;
    ImGui::EndChild();
}

void RecoverFromError() {
    // Only clears the in-plot flag, so the next BeginPlot's assertion passes after an exception
    // left a plot begun.
    if (gContext != nullptr) gContext->inPlot = false;
}

ImVec2 GetPlotPos() { return Current().area.Min; }

ImVec2 GetPlotSize() { return Current().area.GetSize(); }

bool IsPlotHovered() { return Current().hovered; }

// Converts the current mouse position through this frame's plot transform.
PlotPoint GetPlotMousePos() { return PixelsToPlot(ImGui::GetIO().MousePos); }

PlotLimits GetPlotLimits() { return Current().state->limits; }

ImVec2 PlotToPixels(const PlotPoint& point) { return PlotToPixels(point.x, point.y); }

ImVec2 PlotToPixels(double x, double y) { return Current().Transform().ToPixels(x, y); }

PlotPoint PixelsToPlot(const ImVec2& pixels) { return PixelsToPlot(pixels.x, pixels.y); }

PlotPoint PixelsToPlot(float x, float y) { return Current().Transform().ToPlot(x, y); }

ImDrawList* GetPlotDrawList() { return Current().drawList; }

void PushPlotClipRect() {
    const CurrentPlot& plot = Current();
    plot.drawList->PushClipRect(plot.area.Min, plot.area.Max, true);
}

void PopPlotClipRect() { Current().drawList->PopClipRect(); }

}  // namespace Plot
