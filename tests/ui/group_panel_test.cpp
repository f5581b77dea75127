/*
 * Tests UI::BeginGroupPanel and UI::EndGroupPanel in a headless frame. Begin pushes the title's
 * rectangle on s_GroupPanelLabelStack and End pops it, so tests read the label between the two
 * calls. After End, the last item rectangle is the whole panel. The tests also check that a width
 * of -1 fills the available width and that the frame is drawn around a gap at the title. Nested
 * panels must close in reverse order, each around its own content.
 */
#include "ui/group_panel.h"

#include <gtest/gtest.h>

#include <vector>

#include "widgets/imgui_harness.h"

namespace {

class GroupPanelTest : public ::testing::Test {
 protected:
  // Clip rectangles of the host window's draw commands in the last frame.
  std::vector<ImVec4> clipRects() const {
    std::vector<ImVec4> rects;
    for (const ImDrawCmd& cmd : drawList->CmdBuffer) {
      // Commands with no elements draw nothing, so their clip rectangles are skipped.
      if (cmd.ElemCount > 0) rects.push_back(cmd.ClipRect);
    }
    return rects;
  }
  // match is a plain function pointer, which the captureless lambdas below convert to.
  static bool hasClip(const std::vector<ImVec4>& rects, bool (*match)(const ImVec4&, const ImRect&), const ImRect& label) {
    for (const ImVec4& r : rects) {
      if (match(r, label)) return true;
    }
    return false;
  }

  ImGuiHarness harness;
  // Set inside the frame, so that clipRects can read the host window's draw list after the frame
  // has ended.
  ImDrawList* drawList = nullptr;
};

TEST_F(GroupPanelTest, SpansTheAvailableWidthAndLeavesAGapAtTheTitle) {
  float available = 0.0f;
  ImRect panel, label;
  harness.frame([&] {
    drawList = ImGui::GetWindowDrawList();
    available = ImGui::GetContentRegionAvail().x;
    UI::BeginGroupPanel("Title", ImVec2(-1.0f, -1.0f));
    // The label is readable only between Begin and End, while it is still on the stack.
    label = UI::s_GroupPanelLabelStack.back();
    ImGui::TextUnformatted("content");
    UI::EndGroupPanel();
    panel = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  });
  EXPECT_TRUE(UI::s_GroupPanelLabelStack.empty());
  EXPECT_FLOAT_EQ(panel.GetWidth(), available);
  EXPECT_GT(label.GetWidth(), 0.0f);

  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // The gap is the label rectangle widened by the horizontal item spacing on each side.
  const ImRect gap(label.Min.x - spacing, label.Min.y, label.Max.x + spacing, label.Max.y);
  const std::vector<ImVec4> rects = clipRects();
  // The frame is drawn in four pieces, each clipped to one side of the widened title rectangle.
  EXPECT_TRUE(hasClip(rects, [](const ImVec4& r, const ImRect& g) { return r.z == g.Min.x; }, gap));
  EXPECT_TRUE(hasClip(rects, [](const ImVec4& r, const ImRect& g) { return r.x == g.Max.x; }, gap));
  // ClipRect holds min x, min y, max x, max y as x, y, z, w. The top piece lies between the gap's
  // sides and ends at its top.
  EXPECT_TRUE(hasClip(rects, [](const ImVec4& r, const ImRect& g) {
    return r.x == g.Min.x && r.z == g.Max.x && r.w == g.Min.y; }, gap));
  // The bottom piece lies between the gap's sides and starts at its bottom.
  EXPECT_TRUE(hasClip(rects, [](const ImVec4& r, const ImRect& g) {
    return r.x == g.Min.x && r.z == g.Max.x && r.y == g.Max.y; }, gap));
}

TEST_F(GroupPanelTest, NestedPanelsCloseInReverseOrderAroundTheirOwnContent) {
  ImRect outer, inner, innerContent;
  std::vector<int> depths;
  harness.frame([&] {
    drawList = ImGui::GetWindowDrawList();
    UI::BeginGroupPanel("Outer", ImVec2(-1.0f, 0.0f));
    depths.push_back(UI::s_GroupPanelLabelStack.Size);
    UI::BeginGroupPanel("Inner", ImVec2(200.0f, 0.0f));
    depths.push_back(UI::s_GroupPanelLabelStack.Size);
    ImGui::TextUnformatted("inner content");
    innerContent = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    UI::EndGroupPanel();
    inner = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    depths.push_back(UI::s_GroupPanelLabelStack.Size);
    UI::EndGroupPanel();
    outer = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    depths.push_back(UI::s_GroupPanelLabelStack.Size);
  });
  // Each Begin pushes one label and each End pops one, giving depths 1, 2, 1 and 0.
  EXPECT_EQ(depths, (std::vector<int>{1, 2, 1, 0}));
  EXPECT_TRUE(inner.Contains(innerContent));
  EXPECT_TRUE(outer.Contains(inner));
  // An explicit width of 200 is kept exactly, not stretched to the available width.
  EXPECT_FLOAT_EQ(inner.GetWidth(), 200.0f);
  // The outer panel's bottom lies below the inner one's, so the outer panel closes around the
  // inner panel and not at its edge.
  EXPECT_GT(outer.Max.y, inner.Max.y);
}

}  // namespace
