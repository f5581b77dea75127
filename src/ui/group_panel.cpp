#include "ui/group_panel.h"

#include <algorithm>
#include <cfloat>

namespace UI {

ImVector<ImRect> s_GroupPanelLabelStack;

namespace {

// Moves the right edges of the current window's content rectangles by `dx` and changes its width
// by twice that, so the content of a panel stays inside its frame.
void shiftWindowRight(float dx) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->WorkRect.Max.x += dx;
  window->ContentRegionRect.Max.x += dx;
  window->InnerRect.Max.x += dx;
  window->Size.x += 2.0f * dx;
}

}  // namespace

void BeginGroupPanel(const char* name, const ImVec2& size) {
  ImGui::BeginGroup();

  const ImVec2 itemSpacing = ImGui::GetStyle().ItemSpacing;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  const float frameHeight = ImGui::GetFrameHeight();

  ImGui::BeginGroup();
  const float width = size.x < 0.0f ? ImGui::GetContentRegionAvail().x : size.x;
  ImGui::Dummy(ImVec2(width, 0.0f));

  ImGui::Dummy(ImVec2(frameHeight * 0.5f, 0.0f));
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(frameHeight * 0.5f, 0.0f));
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::TextUnformatted(name);
  const ImRect labelRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::Dummy(ImVec2(0.0f, frameHeight + itemSpacing.y));
  ImGui::BeginGroup();
  ImGui::PopStyleVar(2);

  shiftWindowRight(-frameHeight * 0.5f);
  ImGui::PushItemWidth(std::max(0.0f, ImGui::CalcItemWidth() - frameHeight));

  s_GroupPanelLabelStack.push_back(labelRect);
}

void EndGroupPanel() {
  ImGui::PopItemWidth();

  const ImVec2 itemSpacing = ImGui::GetStyle().ItemSpacing;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  const float frameHeight = ImGui::GetFrameHeight();

  ImGui::EndGroup();  // content
  ImGui::EndGroup();  // title and content
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::Dummy(ImVec2(frameHeight * 0.5f, 0.0f));
  ImGui::Dummy(ImVec2(0.0f, frameHeight - frameHeight * 0.5f - itemSpacing.y));
  ImGui::EndGroup();  // the panel's width

  const ImVec2 itemMin = ImGui::GetItemRectMin();
  const ImVec2 itemMax = ImGui::GetItemRectMax();

  ImRect labelRect = s_GroupPanelLabelStack.back();
  s_GroupPanelLabelStack.pop_back();
  labelRect.Min.x -= itemSpacing.x;
  labelRect.Max.x += itemSpacing.x;

  const ImVec2 halfFrame(frameHeight * 0.25f * 0.5f, frameHeight * 0.5f);
  const ImRect frameRect(ImVec2(itemMin.x + halfFrame.x, itemMin.y + halfFrame.y),
                         ImVec2(itemMax.x - halfFrame.x, itemMax.y));
  const ImU32 borderColor = ImGui::GetColorU32(ImGuiCol_Border);
  ImDrawList* drawList = ImGui::GetWindowDrawList();
  // The frame is drawn four times, each clipped to one side of the title, so it stays open there.
  const ImRect clips[4] = {
      ImRect(-FLT_MAX, -FLT_MAX, labelRect.Min.x, FLT_MAX),                  // left of the title
      ImRect(labelRect.Max.x, -FLT_MAX, FLT_MAX, FLT_MAX),                   // right of the title
      ImRect(labelRect.Min.x, -FLT_MAX, labelRect.Max.x, labelRect.Min.y),   // above the title
      ImRect(labelRect.Min.x, labelRect.Max.y, labelRect.Max.x, FLT_MAX),    // below the title
  };
  for (const ImRect& clip : clips) {
    ImGui::PushClipRect(clip.Min, clip.Max, true);
    drawList->AddRect(frameRect.Min, frameRect.Max, borderColor, halfFrame.x, ImDrawFlags_RoundCornersAll, 1.0f);
    ImGui::PopClipRect();
  }

  ImGui::PopStyleVar(2);
  shiftWindowRight(frameHeight * 0.5f);
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
  ImGui::EndGroup();
}

}  // namespace UI
