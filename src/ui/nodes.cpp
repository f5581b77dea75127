/*
 * Draws the "Nodes" tab each frame and turns the editor's input into graph edits. Draw first
 * handles the Y key, the "Add node" menu and canvas panning, then draws every node record in
 * creation order and the user links. EndNodeEditor reads back the links created or destroyed this
 * frame and, on Delete, the selection. State shared across frames lives in namespace globals: the
 * graph, the node records, the last evaluation's spectra, the pan-drag state and the plot size.
 */
#include "ui/nodes.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "ui/key_presses.h"
#include "ui/spectrum_plots.h"
#include "widgets/node_editor.h"
#include "widgets/plot.h"

#include <imgui_internal.h>

namespace Nodes {

GraphAlgo::Graph<Node> graph_;
std::vector<UiNode> nodes_;
int root_node_id_ = -1;
PipelineData* pipeline = nullptr;
// Spectra of the last evaluation that succeeded; only the result node plots them.
std::stack<Spectrum> lastEvalResult;
// Set by BeginNodeEditor each frame, before any node plot uses it.
ImVec2 plot_size(0.0f, 0.0f);

}  // namespace Nodes

namespace {

// The window system's key codes (GLFW_KEY_Y, GLFW_KEY_DELETE).
constexpr int kKeyEvaluate = 89;
constexpr int kKeyDelete = 261;

float wheelSpeed = 10.0f;  // pan distance per wheel step, pixels
// Carried across frames, so a pan measures its offset from where the drag began.
bool draggingWasStarted = false;
ImVec2 posWhenStartedDragging(0.0f, 0.0f);

// Receive the selected ids when Delete is pressed; their storage is kept between frames.
std::vector<int> selectedLinks;
std::vector<int> selectedNodes;

bool editorFocused() { return ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows); }

// Whether a widget inside the canvas (a tree node, a plot) has the mouse. The canvas is itself an
// item of the editor's window ("##canvas"), hovered wherever no widget is; it does not count.
// Called inside the editor's window, before any id is pushed.
bool widgetHovered() {
  const ImGuiID hovered = ImGui::GetHoveredID();
  return hovered != 0 && hovered != ImGui::GetCurrentWindow()->GetID("##canvas");
}

// Each case but result and value leaves the editor node open so the shared EndNode after the
// switch closes it.
void drawNode(Nodes::UiNode& node) {
  using Nodes::NodeType;
  switch (static_cast<NodeType>(node.type)) {
    case NodeType::phase:
      DrawBaseNode(node, "Phase", {"spectrum"}, {node.phaseInput}, {"phase"});
      break;
    case NodeType::real_part:
      DrawBaseNode(node, "Real part", {"spectrum"}, {node.realInput}, {"real"});
      break;
    case NodeType::imag_part:
      DrawBaseNode(node, "Imag part", {"spectrum"}, {node.imagInput}, {"imag"});
      break;
    case NodeType::sum:
      DrawBaseNode(node, "Spectrum sum", {"", ""}, {node.sumLhs, node.sumRhs}, {"sum"});
      break;
    case NodeType::result:
      NodeEditor::PushColorStyle(NodeEditor::ColorStyle_TitleBar, IM_COL32(11, 109, 191, 255));
      NodeEditor::PushColorStyle(NodeEditor::ColorStyle_TitleBarHovered, IM_COL32(45, 126, 194, 255));
      NodeEditor::PushColorStyle(NodeEditor::ColorStyle_TitleBarSelected, IM_COL32(81, 148, 204, 255));
      // One empty label per result pin, so every pin is drawn with no text and the labels and ids
      // stay equal in count.
      DrawBaseNode(node, "Result Node", std::vector<std::string>(node.resultInputs.size()), node.resultInputs, {});
      Nodes::DrawNodePlot(node, Nodes::bottomToTop(Nodes::lastEvalResult));
      // This case returns early, so it ends its own node; the shared EndNode below would close it
      // twice.
      NodeEditor::EndNode();
      // The three pops match the three pushes above, so nodes drawn later get the colours set by
      // Init again.
      NodeEditor::PopColorStyle();
      NodeEditor::PopColorStyle();
      NodeEditor::PopColorStyle();
      return;
    case NodeType::input_spectrum:
      DrawBaseNode(node, "Input spectrum", {}, {}, {"spectrum"});
      Nodes::DrawNodePlot(node, {Nodes::recordingSpectrum(&PipelineData::originalSpectrum)});
      break;
    case NodeType::phased_spectrum:
      DrawBaseNode(node, "Phased spectrum", {}, {}, {"spectrum"});
      Nodes::DrawNodePlot(node, {Nodes::recordingSpectrum(&PipelineData::phasedSpectrum)});
      break;
    case NodeType::value:
      return;
  }
  NodeEditor::EndNode();
}

// The Y key: a new result replaces the shown one and every node plot fits again. The editor shows
// no messages: an evaluation that fails is logged and leaves the graph and the shown result as
// they were.
void evaluateIntoResult() {
  try {
    // If evaluate throws, the assignment never happens and the old stack stays as it was.
    Nodes::lastEvalResult = Nodes::evaluate();
  } catch (const std::exception& e) {
    spdlog::error("Node evaluation failed: {}", e.what());
    return;
  }
  // The next DrawNodePlot of each node sees false and fits its axes once to the new data.
  for (Nodes::UiNode& node : Nodes::nodes_) node.plotFitted = false;
}

void placeNew(Nodes::NodeType kind, ImVec2 screenPos) {
  const int id = Nodes::createNode(kind);
  // Only a node that was created gets a position; a second result node yields -1 and is not
  // placed.
  if (id != -1) NodeEditor::SetNodeScreenSpacePos(id, screenPos);
}

void eraseLinkIfPresent(int link) {
  // A reported id that is not in the graph is ignored rather than passed to erase_edge.
  if (Nodes::graph_.edges().contains(link)) Nodes::graph_.erase_edge(link);
}

}  // namespace

namespace Nodes {

void Init() {
  // The colours are written into the style table by index; the result node overrides its title bar
  // colours per frame by pushing colours.
  unsigned int* c = NodeEditor::GetStyle().colors;
  c[NodeEditor::ColorStyle_NodeBackground] = IM_COL32(50, 50, 50, 255);
  c[NodeEditor::ColorStyle_NodeBackgroundHovered] = IM_COL32(60, 60, 60, 255);
  c[NodeEditor::ColorStyle_NodeBackgroundSelected] = IM_COL32(60, 60, 60, 255);
  c[NodeEditor::ColorStyle_TitleBar] = IM_COL32(232, 27, 86, 255);
  c[NodeEditor::ColorStyle_TitleBarHovered] = IM_COL32(241, 108, 146, 255);
  c[NodeEditor::ColorStyle_TitleBarSelected] = IM_COL32(241, 108, 146, 255);
  c[NodeEditor::ColorStyle_Link] = IM_COL32(231, 201, 68, 255);
  c[NodeEditor::ColorStyle_LinkHovered] = IM_COL32(234, 209, 97, 255);
  c[NodeEditor::ColorStyle_LinkSelected] = IM_COL32(234, 209, 97, 255);
  c[NodeEditor::ColorStyle_Pin] = IM_COL32(231, 201, 68, 255);
  c[NodeEditor::ColorStyle_PinHovered] = IM_COL32(231, 201, 68, 255);
  c[NodeEditor::ColorStyle_GridBackground] = IM_COL32(30, 30, 30, 255);
  c[NodeEditor::ColorStyle_GridLine] = IM_COL32(60, 60, 60, 180);
}

void setPipeline(PipelineData& data) { pipeline = &data; }

void BeginNodeEditor() {
  NodeEditor::BeginNodeEditor();
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // A display of 1400 x 840 gives plots of 400 x 240, so plots scale with the window.
  plot_size = ImVec2(display.x / 3.5f, display.y / 3.5f);
}

void Draw() {
  if (editorFocused() && UI::keyPressedThisFrame(kKeyEvaluate)) evaluateIntoResult();
  handle_new();
  handleDragging();
  for (UiNode& node : nodes_) drawNode(node);
  for (const auto& edge : graph_.edges()) {
    // Only user links start at an input pin (a `value` node), so this skips each operation's edges
    // to its own pins; the link ends on the operation id, which is also its output pin id.
    if (graph_.node(edge.from).type == static_cast<int>(NodeType::value)) {
      NodeEditor::Link(edge.id, edge.from, edge.to);
    }
  }
}

void EndNodeEditor() {
  NodeEditor::EndNodeEditor();

  int start = 0, end = 0;
  // These queries run after the editor has ended and report this frame's interactions.
  if (NodeEditor::IsLinkCreated(&start, &end)) linkCreated(start, end);
  int destroyed = 0;
  if (NodeEditor::IsLinkDestroyed(&destroyed)) eraseLinkIfPresent(destroyed);

  if (!UI::keyPressedThisFrame(kKeyDelete)) return;
  // Each vector is resized to the selection count before the editor writes that many ids into it;
  // with nothing selected, both are empty and deleteSelected does nothing.
  selectedLinks.resize(NodeEditor::NumSelectedLinks());
  NodeEditor::GetSelectedLinks(selectedLinks.data());
  selectedNodes.resize(NodeEditor::NumSelectedNodes());
  NodeEditor::GetSelectedNodes(selectedNodes.data());
  deleteSelected(selectedLinks, selectedNodes);
}

void handle_new() {
  // A right click on the canvas: the button is released without having started a pan.
  const bool open = editorFocused() && NodeEditor::IsEditorHovered() &&
                    ImGui::IsMouseReleased(ImGuiMouseButton_Right) && !draggingWasStarted;
  // Pushed before the popup begins so its window takes the padding; popped whether or not the
  // popup is open.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
  if (open && !widgetHovered()) ImGui::OpenPopup("Add node");
  if (ImGui::BeginPopup("Add node")) {
    // The position of the right click that opened the menu, so the new node lands where the user
    // clicked, not where the menu item is.
    const ImVec2 at = ImGui::GetMousePosOnOpeningCurrentPopup();
    if (ImGui::BeginMenu("Complex")) {
      if (ImGui::MenuItem("Real part")) placeNew(NodeType::real_part, at);
      if (ImGui::MenuItem("Imag part")) placeNew(NodeType::imag_part, at);
      ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Get Phase")) placeNew(NodeType::phase, at);
    if (ImGui::BeginMenu("Math")) {
      if (ImGui::MenuItem("Sum")) placeNew(NodeType::sum, at);
      ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Source")) {
      if (ImGui::MenuItem("Input spectrum")) placeNew(NodeType::input_spectrum, at);
      if (ImGui::MenuItem("Phased spectrum")) placeNew(NodeType::phased_spectrum, at);
      ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Result")) placeNew(NodeType::result, at);
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar();
}

// Takes the stack by value and empties that copy. Pushes A, B, C pop as C, B, A and are reversed
// to A, B, C.
std::vector<Spectrum> bottomToTop(std::stack<Spectrum> stack) {
  std::vector<Spectrum> spectra;
  while (!stack.empty()) {
    spectra.push_back(std::move(stack.top()));
    stack.pop();
  }
  std::reverse(spectra.begin(), spectra.end());
  return spectra;
}

void DrawNodePlot(UiNode& node, std::vector<Spectrum> spectra) {
  // Transparent header colours keep the "Plot" tree node from highlighting when hovered or
  // clicked.
  ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
  ImGui::PushStyleColor(ImGuiCol_HeaderActive, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
  // Forced every frame from the stored flag, and the flag is updated from the result, so each node
  // keeps its own open state.
  ImGui::SetNextItemOpen(!node.plotCollapsed);
  if (ImGui::TreeNode("Plot")) {
    node.plotCollapsed = false;
    if (!node.plotFitted) {
      Plot::FitNextPlotAxes(true, true);
      node.plotFitted = true;
    }
    if (Plot::BeginPlot("", nullptr, nullptr, plot_size)) {
      int drawn = 0;
      for (Spectrum& spectrum : spectra) {
        // Empty spectra are skipped and numbering counts only drawn ones: [A, empty, C] is
        // labelled "1" and "2".
        if (spectrum.freqs.empty()) continue;
        UI::plotSpectrum(std::move(spectrum), std::to_string(++drawn), false, false);
      }
      Plot::EndPlot();
    }
    ImGui::TreePop();
  } else {
    node.plotCollapsed = true;
  }
  ImGui::PopStyleColor(2);
}

}  // namespace Nodes

void DrawBaseNode(Nodes::UiNode node, std::string title, std::vector<std::string> inputLabels,
                  std::vector<int> inputIds, std::vector<std::string> outputLabels) {
  NodeEditor::BeginNode(node.id);
  NodeEditor::BeginNodeTitleBar();
  ImGui::TextUnformatted(title.c_str());
  NodeEditor::EndNodeTitleBar();
  for (std::size_t i = 0; i < inputLabels.size(); ++i) {
    // at() throws if fewer ids than labels are given.
    NodeEditor::BeginInputAttribute(inputIds.at(i), NodeEditor::PinShape_CircleFilled);
    ImGui::TextUnformatted(inputLabels[i].c_str());
    NodeEditor::EndInputAttribute();
  }
  for (const std::string& label : outputLabels) {
    // The output pin's id is the node id itself, matching the link ends drawn by Draw.
    NodeEditor::BeginOutputAttribute(node.id, NodeEditor::PinShape_CircleFilled);
    // With the plot open, a label is indented by 100 minus its width so its right edge sits at 100
    // px: a 30 px label gets 70.
    const float indent = node.plotCollapsed ? 40.0f : 100.0f - ImGui::CalcTextSize(label.c_str()).x;
    ImGui::Indent(indent);
    ImGui::TextUnformatted(label.c_str());
    ImGui::Unindent(indent);
    NodeEditor::EndOutputAttribute();
  }
}

void handleDragging() {
  if (!NodeEditor::IsEditorHovered()) return;
  // A drag counts only after the mouse moves 2 px, so a plain right click stays a click for the
  // menu.
  const bool dragging = ImGui::IsMouseDragging(ImGuiMouseButton_Right, 2.0f);
  if (dragging && !draggingWasStarted) {
    draggingWasStarted = true;
    // The panning at the start is kept; each later frame sets panning to it plus the total drag
    // delta, not an increment.
    posWhenStartedDragging = NodeEditor::EditorContextGetPanning();
  } else if (!dragging && draggingWasStarted) {
    draggingWasStarted = false;
  } else if (dragging && draggingWasStarted) {
    const ImVec2 delta = ImGui::GetMouseDragDelta(ImGuiMouseButton_Right);
    NodeEditor::EditorContextResetPanning(
        ImVec2(posWhenStartedDragging.x + delta.x, posWhenStartedDragging.y + delta.y));
  }
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 panning = NodeEditor::EditorContextGetPanning();
  // Applied on every hovered frame, also during a drag: each vertical wheel step moves the canvas
  // 10 px and each horizontal step moves it 10 px the other way.
  NodeEditor::EditorContextResetPanning(
      ImVec2(panning.x - io.MouseWheelH * wheelSpeed, panning.y + io.MouseWheel * wheelSpeed));
}
