/*
 * Tests the NodeEditor widget by drawing a two-node graph in headless frames and driving the mouse
 * through ImGuiHarness. Each frame begins the editor, draws the nodes and links, ends it, and then
 * polls for created and destroyed links, so the flags hold only that frame's events. After each
 * frame, the pin positions are taken from the nodes' screen positions and sizes and the middles of
 * the attribute rows, and tests aim their clicks at these. The constructor places both nodes in
 * grid space and draws two frames so positions exist before any test reads them.
 */
#include "widgets/node_editor.h"

#include "imgui_harness.h"
#include "ui/draw_inspection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Two nodes: node 1 (output attribute 10) on the left, node 2 (input attributes 20 and 21) on
// the right, joined by the links in `links`. Each frame records the pins' screen positions.
class NodeEditorTest : public ::testing::Test {
protected:
    // A link ID with its start and end attribute IDs, passed unchanged to NodeEditor::Link every
    // frame.
    struct LinkSpec {
        int id, start, end;
    };

    NodeEditorTest() {
        NodeEditor::Initialize();
        NodeEditor::SetNodeGridSpacePos(1, ImVec2(50, 50));
        NodeEditor::SetNodeGridSpacePos(2, ImVec2(500, 300));
        // Two frames are drawn before any test so the recorded pin positions come from an editor
        // that has already been laid out.
        frame();
        frame();
    }
    ~NodeEditorTest() override { NodeEditor::Shutdown(); }

    void frame() {
        // The flags are cleared first so that a test reading them sees only this frame's events.
        created = false;
        destroyed = false;
        harness.frame([&] {
            NodeEditor::BeginNodeEditor();
            NodeEditor::BeginNode(1);
            NodeEditor::BeginNodeTitleBar();
            ImGui::TextUnformatted("Source");
            NodeEditor::EndNodeTitleBar();
            NodeEditor::BeginOutputAttribute(10);
            ImGui::TextUnformatted("out");
            NodeEditor::EndOutputAttribute();
            // The vertical middle of the attribute row just drawn, used as the pin's y.
            outY = (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2;
            NodeEditor::EndNode();
            if (drawSecond) {
                NodeEditor::BeginNode(2);
                NodeEditor::BeginNodeTitleBar();
                ImGui::TextUnformatted("Sink");
                NodeEditor::EndNodeTitleBar();
                for (int id : {20, 21}) {
                    NodeEditor::BeginInputAttribute(id);
                    ImGui::TextUnformatted("in");
                    NodeEditor::EndInputAttribute();
                    inY[id - 20] = (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2;
                }
                NodeEditor::EndNode();
            }
            for (const LinkSpec& link : links) NodeEditor::Link(link.id, link.start, link.end);
            NodeEditor::EndNodeEditor();
            // Events are polled after EndNodeEditor, within the same frame.
            created = NodeEditor::IsLinkCreated(&createdStart, &createdEnd);
            destroyed = NodeEditor::IsLinkDestroyed(&destroyedId);
        });
        // The output pin sits at node 1's right edge, and the first input pin at node 2's left
        // edge.
        outPin = ImVec2(NodeEditor::GetNodeScreenSpacePos(1).x + NodeEditor::GetNodeDimensions(1).x,
                        outY);
        inPin = ImVec2(NodeEditor::GetNodeScreenSpacePos(2).x, inY[0]);
    }

    // Presses at `from`, moves to `to` and releases there; returns how many frames reported a
    // created link.
    int drag(ImVec2 from, ImVec2 to) {
        // Created reports are counted from the mid-way frame on: mid-way, at the target, on
        // release and one frame later, so a link reported twice counts 2.
        int reports = 0;
        harness.mouseAt(from);
        frame();
        harness.mouseDown(true);
        frame();
        harness.mouseAt(ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2));
        frame();
        reports += created;
        harness.mouseAt(to);
        frame();
        reports += created;
        harness.mouseDown(false);
        frame();
        reports += created;
        frame();
        reports += created;
        return reports;
    }
    // A click is a drag of zero length, six frames in all.
    void click(ImVec2 at) { drag(at, at); }

    std::vector<int> selectedNodes() {
        // The vector is sized from the count first because GetSelectedNodes fills an array the
        // caller provides.
        std::vector<int> ids(NodeEditor::NumSelectedNodes());
        NodeEditor::GetSelectedNodes(ids.data());
        return ids;
    }
    std::vector<int> selectedLinks() {
        std::vector<int> ids(NodeEditor::NumSelectedLinks());
        NodeEditor::GetSelectedLinks(ids.data());
        return ids;
    }

    ImGuiHarness harness;
    std::vector<LinkSpec> links;
    // Clearing this drops node 2 and its inputs from later frames.
    bool drawSecond = true;
    float outY = 0, inY[2] = {0, 0};
    ImVec2 outPin, inPin;
    bool created = false, destroyed = false;
    int createdStart = -1, createdEnd = -1, destroyedId = -1;
};

// The drag is done step by step so the IDs can be kept from the release frame, and the frame after
// it must report nothing more.
TEST_F(NodeEditorTest, DraggingFromOutputToInputCreatesOneLink) {
    int lastStart = -1, lastEnd = -1;
    int reports = 0;
    harness.mouseAt(outPin);
    frame();
    harness.mouseDown(true);
    frame();
    harness.mouseAt(inPin);
    frame();
    harness.mouseDown(false);
    frame();
    if (created) {
        ++reports;
        lastStart = createdStart;
        lastEnd = createdEnd;
    }
    frame();
    reports += created;
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(lastStart, 10);
    EXPECT_EQ(lastEnd, 20);
}

// The pin pressed first is reported as the start, even when it is an input.
TEST_F(NodeEditorTest, DraggingFromInputReportsTheInputAsStart) {
    harness.mouseAt(inPin);
    frame();
    harness.mouseDown(true);
    frame();
    harness.mouseAt(outPin);
    frame();
    harness.mouseDown(false);
    frame();
    ASSERT_TRUE(created);
    EXPECT_EQ(createdStart, 20);
    EXPECT_EQ(createdEnd, 10);
}

TEST_F(NodeEditorTest, DropsThatMakeNoLink) {
    const ImVec2 secondIn(inPin.x, inY[1]);
    EXPECT_EQ(drag(outPin, ImVec2(outPin.x + 200, outPin.y + 300)), 0);  // empty canvas
    EXPECT_EQ(drag(inPin, secondIn), 0);                                  // input to input
    // Link 7 already joins 10 to 20, and the next frame draws it before the drags.
    links = {{7, 10, 20}};
    frame();
    EXPECT_EQ(drag(outPin, inPin), 0);    // the link exists already
    EXPECT_EQ(drag(outPin, secondIn), 1);  // a second input of the same output is fine
}

TEST_F(NodeEditorTest, ClickSelectsANodeAndEmptyCanvasClearsIt) {
    // A point just inside node 2's top-left corner.
    const ImVec2 onNode2(NodeEditor::GetNodeScreenSpacePos(2).x + 10,
                         NodeEditor::GetNodeScreenSpacePos(2).y + 5);
    click(onNode2);
    EXPECT_EQ(selectedNodes(), std::vector<int>{2});
    EXPECT_TRUE(selectedLinks().empty());
    // (20, 900) is on the canvas, well away from both nodes.
    click(ImVec2(20, 900));
    EXPECT_TRUE(selectedNodes().empty());
}

TEST_F(NodeEditorTest, DraggingANodeMovesIt) {
    const ImVec2 before = NodeEditor::GetNodeGridSpacePos(1);
    const ImVec2 onNode1(NodeEditor::GetNodeScreenSpacePos(1).x + 10,
                         NodeEditor::GetNodeScreenSpacePos(1).y + 5);
    // In grid space the node moves by the mouse's travel: 40 right and 30 down.
    drag(onNode1, ImVec2(onNode1.x + 40, onNode1.y + 30));
    EXPECT_FLOAT_EQ(NodeEditor::GetNodeGridSpacePos(1).x, before.x + 40);
    EXPECT_FLOAT_EQ(NodeEditor::GetNodeGridSpacePos(1).y, before.y + 30);
}

TEST_F(NodeEditorTest, BoxSelectsNodesAndLinks) {
    links = {{7, 10, 20}};
    frame();
    // A box from near the top-left to near the bottom-right covers both nodes and the link between
    // them.
    drag(ImVec2(20, 20), ImVec2(1500, 900));
    EXPECT_EQ(selectedNodes(), (std::vector<int>{1, 2}));
    EXPECT_EQ(selectedLinks(), std::vector<int>{7});

    // A box across the middle of the link only.
    const ImVec2 middle((outPin.x + inPin.x) / 2, (outPin.y + inPin.y) / 2);
    drag(ImVec2(middle.x - 20, middle.y - 40), ImVec2(middle.x + 20, middle.y + 40));
    EXPECT_TRUE(selectedNodes().empty());
    EXPECT_EQ(selectedLinks(), std::vector<int>{7});
}

TEST_F(NodeEditorTest, ClickOnALinkSelectsItAndCtrlClickDetachesIt) {
    links = {{7, 10, 20}};
    frame();
    const ImVec2 middle((outPin.x + inPin.x) / 2, (outPin.y + inPin.y) / 2);
    click(middle);
    EXPECT_EQ(selectedLinks(), std::vector<int>{7});
    EXPECT_TRUE(selectedNodes().empty());

    // Ctrl is held only for the press frame; the detach is reported on that frame and is gone
    // after the release.
    ImGui::GetIO().KeyCtrl = true;
    harness.mouseAt(middle);
    frame();
    harness.mouseDown(true);
    frame();
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(destroyedId, 7);
    harness.mouseDown(false);
    frame();
    EXPECT_FALSE(destroyed);
}

// A link is drawn in the selection colour while it is selected, in the hover colour while the mouse
// is over it, and in its own colour otherwise.
TEST_F(NodeEditorTest, ALinkIsDrawnInTheColourOfItsState) {
    // Each state gets a distinct colour so vertex colours tell which state drew the link.
    NodeEditor::Style& style = NodeEditor::GetStyle();
    const ImU32 plain = IM_COL32(200, 0, 1, 255);
    const ImU32 hovered = IM_COL32(0, 200, 1, 255);
    const ImU32 selected = IM_COL32(0, 1, 200, 255);
    style.colors[NodeEditor::ColorStyle_Link] = plain;
    style.colors[NodeEditor::ColorStyle_LinkHovered] = hovered;
    style.colors[NodeEditor::ColorStyle_LinkSelected] = selected;
    links = {{7, 10, 20}};
    frame();
    const ImVec2 middle((outPin.x + inPin.x) / 2, (outPin.y + inPin.y) / 2);
    // A point far from the link, so the hover colour does not apply.
    const ImVec2 away(1500, 30);
    const auto drawnIn = [] {
        std::vector<ImU32> colours;
        for (const ImU32 colour : {plain, hovered, selected}) {
            if (DrawInspection::verticesOfColor(colour).count > 0) colours.push_back(colour);
        }
        return colours;
    };
    EXPECT_EQ(drawnIn(), std::vector<ImU32>{plain});
    harness.mouseAt(middle);
    frame();
    EXPECT_EQ(drawnIn(), std::vector<ImU32>{hovered});
    // The click leaves the mouse on the link, so it moves away before the selected colour is
    // checked.
    click(middle);
    harness.mouseAt(away);
    frame();
    ASSERT_EQ(selectedLinks(), std::vector<int>{7});
    EXPECT_EQ(drawnIn(), std::vector<ImU32>{selected});
    // A click on empty canvas clears the selection.
    click(away);
    frame();
    EXPECT_TRUE(selectedLinks().empty());
    EXPECT_EQ(drawnIn(), std::vector<ImU32>{plain});
}

// The canvas is filled with the grid background and crossed by grid lines every GridSpacing
// pixels in both directions, from the panning on, each across the whole canvas.
TEST_F(NodeEditorTest, GridLinesCrossTheCanvasAtEverySpacing) {
    NodeEditor::Style& style = NodeEditor::GetStyle();
    const ImU32 background = IM_COL32(1, 2, 3, 255), line = IM_COL32(4, 5, 6, 255);
    style.colors[NodeEditor::ColorStyle_GridBackground] = background;
    style.colors[NodeEditor::ColorStyle_GridLine] = line;
    const ImVec2 panning(10, 70);
    NodeEditor::EditorContextResetPanning(panning);
    frame();

    // The canvas is the bounding box of every vertex in the background colour.
    const ImRect canvas = DrawInspection::verticesOfColor(background).box;
    ASSERT_GT(canvas.GetWidth(), 1000.0f);
    ASSERT_GT(canvas.GetHeight(), 600.0f);
    std::vector<ImVec2> points;
    for (int list = 0; list < ImGui::GetDrawData()->CmdListsCount; ++list) {
        for (const ImDrawVert& vertex : ImGui::GetDrawData()->CmdLists[list]->VtxBuffer) {
            if (vertex.col == line) points.push_back(vertex.pos);
        }
    }
    // The extent, along the other axis, of the line points within two pixels of `at` along `axis`
    // (an anti-aliased line of one pixel is drawn three pixels wide).
    const auto extentAt = [&](int axis, float at) {
        float low = FLT_MAX, high = -FLT_MAX;
        for (const ImVec2& p : points) {
            if (std::fabs((axis == 0 ? p.x : p.y) - at) > 2.0f) continue;
            low = std::min(low, axis == 0 ? p.y : p.x);
            high = std::max(high, axis == 0 ? p.y : p.x);
        }
        return std::pair{low, high};
    };
    const float spacing = style.GridSpacing;
    for (int axis : {0, 1}) {
        const float start = axis == 0 ? canvas.Min.x : canvas.Min.y;
        const float end = axis == 0 ? canvas.Max.x : canvas.Max.y;
        const float across = axis == 0 ? canvas.GetHeight() : canvas.GetWidth();
        int lines = 0;
        for (float at = start + std::fmod(axis == 0 ? panning.x : panning.y, spacing); at < end - 2.0f; at += spacing) {
            SCOPED_TRACE(testing::Message() << (axis == 0 ? "vertical line at x " : "horizontal line at y ") << at);
            const auto [low, high] = extentAt(axis, at);
            // Each line must span the canvas across to within 3 pixels, which allows for the
            // anti-aliased ends.
            EXPECT_LT(high - low, across + 3.0f);
            EXPECT_GT(high - low, across - 3.0f) << "across the canvas";
            ++lines;
        }
        // More than ten lines each way makes sure the loop did check lines.
        EXPECT_GT(lines, 10);
    }
}

TEST_F(NodeEditorTest, SelectionForgetsNodesAndLinksNoLongerDrawn) {
    links = {{7, 10, 20}};
    frame();
    drag(ImVec2(20, 20), ImVec2(1500, 900));
    // Both nodes and the link are selected before node 2 and the link stop being drawn.
    ASSERT_EQ(selectedNodes().size() + selectedLinks().size(), 3u);
    drawSecond = false;
    links.clear();
    frame();
    EXPECT_EQ(selectedNodes(), std::vector<int>{1});
    EXPECT_TRUE(selectedLinks().empty());
}

TEST_F(NodeEditorTest, PanningMovesNodesOnScreen) {
    const ImVec2 before = NodeEditor::GetNodeScreenSpacePos(1);
    // Screen positions shift by the panning while grid positions stay put, and setting a screen
    // position converts back through the same offset: 130 right of node 1's old screen x, with
    // panning 30, gives grid x 50 + 130 - 30 = 150.
    NodeEditor::EditorContextResetPanning(ImVec2(30, -10));
    frame();
    EXPECT_FLOAT_EQ(NodeEditor::EditorContextGetPanning().x, 30);
    EXPECT_FLOAT_EQ(NodeEditor::GetNodeScreenSpacePos(1).x, before.x + 30);
    EXPECT_FLOAT_EQ(NodeEditor::GetNodeScreenSpacePos(1).y, before.y - 10);
    EXPECT_FLOAT_EQ(NodeEditor::GetNodeGridSpacePos(1).x, 50);
    NodeEditor::SetNodeScreenSpacePos(2, ImVec2(before.x + 130, before.y));
    EXPECT_FLOAT_EQ(NodeEditor::GetNodeGridSpacePos(2).x, 150);
}

TEST_F(NodeEditorTest, ColourStyleStackRestores) {
    NodeEditor::Style& style = NodeEditor::GetStyle();
    // Popping restores the value saved by the matching push.
    const unsigned int dark = style.colors[NodeEditor::ColorStyle_TitleBar];
    NodeEditor::PushColorStyle(NodeEditor::ColorStyle_TitleBar, IM_COL32(11, 109, 191, 255));
    EXPECT_EQ(style.colors[NodeEditor::ColorStyle_TitleBar], IM_COL32(11, 109, 191, 255));
    NodeEditor::PopColorStyle();
    EXPECT_EQ(style.colors[NodeEditor::ColorStyle_TitleBar], dark);
}

}  // namespace
