#pragma once

#include <imgui.h>

#include <array>

// Geometry of the node editor's links: the curve between two pins and hit tests on it.
namespace NodeEditor {

constexpr int kLinkSegments = 24;

// Cubic curve leaving `output` to the right and entering `input` from the left, as points.
std::array<ImVec2, kLinkSegments + 1> LinkCurve(const ImVec2& output, const ImVec2& input);

// Distance from `point` to the polyline of a link curve.
float DistanceToCurve(const std::array<ImVec2, kLinkSegments + 1>& curve, const ImVec2& point);

// Whether any stretch of the curve passes through the rectangle spanned by two corners
// (given in any order).
bool CurveOverlapsBox(const std::array<ImVec2, kLinkSegments + 1>& curve, const ImVec2& cornerA,
                      const ImVec2& cornerB);

}  // namespace NodeEditor
