/*
 * Builds and hit-tests the curves drawn for node editor links. LinkCurve samples a cubic Bezier
 * between two pins into kLinkSegments + 1 points. DistanceToCurve and CurveOverlapsBox then treat
 * those points as a polyline, so hovering and box selection test the same shape that is drawn.
 */
#include "widgets/node_editor_geometry.h"

#include <algorithm>
#include <cmath>

namespace NodeEditor {

namespace {

// Projects p onto the line through a and b, clamps the parameter to [0, 1] so the nearest point
// stays on the segment, and measures to it. A zero-length segment uses t = 0, giving the distance
// to a.
float DistanceToSegment(const ImVec2& a, const ImVec2& b, const ImVec2& p) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float lengthSq = dx * dx + dy * dy;
    float t = lengthSq > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSq : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

}  // namespace

std::array<ImVec2, kLinkSegments + 1> LinkCurve(const ImVec2& output, const ImVec2& input) {
    // The control points sit a horizontal distance `bend` out from each pin, at least 25 pixels.
    // For output (0,0) and input (100,50), bend is 50, so c1 = (50,0) and c2 = (50,50).
    const float bend = std::max(std::fabs(input.x - output.x) * 0.5f, 25.0f);
    const ImVec2 c1(output.x + bend, output.y);
    const ImVec2 c2(input.x - bend, input.y);
    std::array<ImVec2, kLinkSegments + 1> curve;
    for (int i = 0; i <= kLinkSegments; ++i) {
        const float t = static_cast<float>(i) / kLinkSegments;
        const float u = 1.0f - t;
        // These are the Bernstein weights and they sum to 1. At i = 0 only w0 is non-zero, so the
        // first point is exactly `output`; at i = kLinkSegments only w3 is, so the last point is
        // `input`.
        const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        curve[i] = ImVec2(w0 * output.x + w1 * c1.x + w2 * c2.x + w3 * input.x,
                          w0 * output.y + w1 * c1.y + w2 * c2.y + w3 * input.y);
    }
    return curve;
}

float DistanceToCurve(const std::array<ImVec2, kLinkSegments + 1>& curve, const ImVec2& point) {
    // Starts from infinity so the first segment's distance always replaces it.
    float best = INFINITY;
    for (int i = 0; i < kLinkSegments; ++i) {
        best = std::min(best, DistanceToSegment(curve[i], curve[i + 1], point));
    }
    return best;
}

bool CurveOverlapsBox(const std::array<ImVec2, kLinkSegments + 1>& curve, const ImVec2& cornerA,
                      const ImVec2& cornerB) {
    const float minX = std::min(cornerA.x, cornerB.x), maxX = std::max(cornerA.x, cornerB.x);
    const float minY = std::min(cornerA.y, cornerB.y), maxY = std::max(cornerA.y, cornerB.y);
    // The points lie densely enough along the curve that a box of a few pixels catches one.
    for (int i = 0; i < kLinkSegments; ++i) {
        const ImVec2& a = curve[i];
        const ImVec2& b = curve[i + 1];
        // Five evenly spaced samples per segment, both ends included, so a shared point between
        // two segments is tested twice.
        for (int step = 0; step <= 4; ++step) {
            const float t = step / 4.0f;
            const float x = a.x + (b.x - a.x) * t;
            const float y = a.y + (b.y - a.y) * t;
            if (x >= minX && x <= maxX && y >= minY && y <= maxY) return true;
        }
    }
    return false;
}

}  // namespace NodeEditor
