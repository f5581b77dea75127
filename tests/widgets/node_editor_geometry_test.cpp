/*
 * Checks NodeEditor::CurveOverlapsBox on a straight horizontal link whose points lie exactly on
 * one edge of each box, with the corners given in both orders. A box touching the link counts as
 * overlapping; one moved a single unit off the link does not.
 */
#include "widgets/node_editor_geometry.h"

#include <gtest/gtest.h>

namespace {

struct EdgeCase {
    const char* edge;
    ImVec2 cornerA, cornerB;
};

TEST(CurveOverlapsBoxTest, ALinkOnAnEdgeOfTheBoxIsInside) {
    // A straight link along y = 0 from x = 0 to x = 200: its points lie exactly on these edges.
    const auto curve = NodeEditor::LinkCurve(ImVec2(0, 0), ImVec2(200, 0));
    const EdgeCase cases[] = {
        {"top", ImVec2(50, 0), ImVec2(150, 40)},
        {"bottom", ImVec2(50, -40), ImVec2(150, 0)},
        {"left", ImVec2(200, -20), ImVec2(240, 20)},
        {"right", ImVec2(-40, -20), ImVec2(0, 20)},
    };
    for (const EdgeCase& c : cases) {
        EXPECT_TRUE(NodeEditor::CurveOverlapsBox(curve, c.cornerA, c.cornerB)) << c.edge << " edge";
        EXPECT_TRUE(NodeEditor::CurveOverlapsBox(curve, c.cornerB, c.cornerA)) << c.edge << " edge, corners swapped";
    }
    EXPECT_FALSE(NodeEditor::CurveOverlapsBox(curve, ImVec2(50, 1), ImVec2(150, 40))) << "a pixel below the link";
}

}  // namespace
