/*
 * Maps between plot and pixel coordinates and computes the range changes behind panning, zooming
 * and fitting, plus tick positions. Pixel y grows downwards, so both transforms measure y from
 * pixelMax.y. Pan and zoom return proposed ranges that ConstrainRange may reject in favour of the
 * current one.
 */
#include "widgets/plot_limits.h"

#include <cmath>

namespace Plot {

ImVec2 PlotTransform::ToPixels(double x, double y) const {
    const double width = pixelMax.x - pixelMin.x;
    const double height = pixelMax.y - pixelMin.y;
    const double px = pixelMin.x + (x - limits.X.Min) / limits.X.Size() * width;
    const double py = pixelMax.y - (y - limits.Y.Min) / limits.Y.Size() * height;
    return ImVec2(static_cast<float>(px), static_cast<float>(py));
}

PlotPoint PlotTransform::ToPlot(float px, float py) const {
    const double width = pixelMax.x - pixelMin.x;
    const double height = pixelMax.y - pixelMin.y;
    PlotPoint point;
    point.x = limits.X.Min + (px - pixelMin.x) / width * limits.X.Size();
    point.y = limits.Y.Min + (pixelMax.y - py) / height * limits.Y.Size();
    return point;
}

PlotRange PanRange(const PlotRange& range, float pixelDelta, float pixels) {
    if (pixels <= 0.0f) return range;
    // Dragging 100 pixels right across 400 pixels with [0,10] shifts the range by 2.5 to
    // [-2.5,7.5], so the data moves with the mouse.
    const double shift = static_cast<double>(pixelDelta) / pixels * range.Size();
    return {range.Min - shift, range.Max - shift};
}

PlotRange ZoomRange(const PlotRange& range, double anchor, float wheel, double stepFactor) {
    const double anchorValue = range.Min + anchor * range.Size();
    // The value at the anchor fraction stays in place: [0,10] with anchor 0.25, wheel 1 and factor
    // 2 gives size 5 around 2.5, i.e. [1.25,6.25].
    const double size = range.Size() * std::pow(stepFactor, -static_cast<double>(wheel));
    const double min = anchorValue - anchor * size;
    return {min, min + size};
}

PlotRange ConstrainRange(const PlotRange& proposed, const PlotRange& current) {
    const bool finite = std::isfinite(proposed.Min) && std::isfinite(proposed.Max) &&
                        std::isfinite(proposed.Size());
    // A range narrower than the resolution of its own values can no longer be shown.
    const double resolution = 1e-12 * std::fmax(std::fabs(proposed.Min), std::fabs(proposed.Max));
    // For example, [1e6, 1e6+1e-7] has resolution 1e-6 and is refused, so the current range is
    // kept.
    if (!finite || !(proposed.Size() > resolution) || proposed.Size() < 1e-300) return current;
    return proposed;
}

void Extents::Add(double value) {
    if (!std::isfinite(value)) return;
    if (!valid) {
        Min = Max = value;
        valid = true;
        return;
    }
    Min = std::fmin(Min, value);
    Max = std::fmax(Max, value);
}

PlotRange Extents::ToRange() const {
    if (Max > Min) return {Min, Max};
    // A single value such as 3 becomes [2.5,3.5], so the fitted axis still has a width.
    return {Min - 0.5, Max + 0.5};
}

std::vector<double> ComputeTicks(const PlotRange& range, int targetCount) {
    std::vector<double> ticks;
    const double size = range.Size();
    if (!(size > 0.0) || !std::isfinite(size) || targetCount < 1) return ticks;
    const double rough = size / targetCount;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / magnitude;
    // The step rounds to 1, 2 or 5 times a power of ten: [0,10] with 4 ticks gives rough 2.5, step
    // 2 and ticks 0, 2, …, 10.
    const double nice = fraction < 1.5 ? 1.0 : fraction < 3.5 ? 2.0 : fraction < 7.5 ? 5.0 : 10.0;
    const double step = nice * magnitude;
    const double first = std::ceil(range.Min / step);
    const double last = std::floor(range.Max / step);
    for (double k = first; k <= last; k += 1.0) {
        const double value = k * step;
        // Values within a billionth of a step of zero become exactly 0, so the label does not show
        // a rounding residue.
        ticks.push_back(std::fabs(value) < step * 1e-9 ? 0.0 : value);
    }
    return ticks;
}

}  // namespace Plot
