#include "ui/nodes.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <stack>
#include <stdexcept>
#include <utility>
#include <vector>

#include "draw_inspection.h"
#include "processing/processor.h"
#include "support/log_capture.h"
#include "ui/key_presses.h"
#include "widgets/imgui_harness.h"
#include "widgets/node_editor.h"
#include "widgets/plot.h"

#include <imgui_internal.h>

namespace {

using Nodes::bottomToTop;
using Nodes::NodeType;

// n points from f0 in steps of 1 Hz with a slowly turning complex value.
Spectrum makeSpectrum(std::size_t n, float f0, float turn) {
  std::vector<float> freqs;
  std::vector<std::complex<float>> values;
  for (std::size_t i = 0; i < n; ++i) {
    freqs.push_back(f0 + static_cast<float>(i));
    values.push_back(std::polar(1.0f + 0.01f * static_cast<float>(i), turn * static_cast<float>(i)));
  }
  return Spectrum(freqs, values);
}

void expectSameSpectrum(const Spectrum& actual, const Spectrum& expected) {
  EXPECT_EQ(actual.freqs, expected.freqs);
  EXPECT_EQ(actual.values, expected.values);
}

// A fresh editor state over a recording whose two spectra differ in length and frequency grid.
class NodesTest : public ::testing::Test {
 protected:
  NodesTest() {
    Nodes::graph_ = {};
    Nodes::nodes_.clear();
    Nodes::root_node_id_ = -1;
    Nodes::lastEvalResult = {};
    recording.originalSpectrum = makeSpectrum(120, -60.0f, 0.05f);
    recording.phasedSpectrum = makeSpectrum(100, -50.5f, -0.03f);
    Nodes::setPipeline(recording);
  }
  ~NodesTest() override { Nodes::pipeline = nullptr; }

  static const Nodes::UiNode& record(int id) {
    for (const Nodes::UiNode& node : Nodes::nodes_) {
      if (node.id == id) return node;
    }
    throw std::logic_error("no such node");
  }
  static int firstResultPin() { return record(Nodes::root_node_id_).resultInputs.front(); }
  // The editor reports a drag from an output to an input as (output, input).
  static void link(int producer, int pin) { Nodes::linkCreated(producer, pin); }
  static int numEdges() {
    int n = 0;
    for ([[maybe_unused]] const auto& edge : Nodes::graph_.edges()) ++n;
    return n;
  }

  PipelineData recording;
};

TEST_F(NodesTest, NodesTakeTheirIdsPinsFirst) {
  EXPECT_EQ(Nodes::createNode(NodeType::real_part), 1);  // pin 0, operation 1, edge 2
  const int sum = Nodes::createNode(NodeType::sum);      // pins 3 and 4, operation 5, edges 6, 7
  EXPECT_EQ(sum, 5);
  EXPECT_EQ(record(sum).sumLhs, 3);
  EXPECT_EQ(record(sum).sumRhs, 4);
  EXPECT_EQ(Nodes::graph_.neighbors(sum), (std::vector<int>{3, 4}));
  EXPECT_EQ(Nodes::createNode(NodeType::input_spectrum), 8);
  EXPECT_EQ(Nodes::createNode(NodeType::result), 10);
  EXPECT_EQ(Nodes::root_node_id_, 10);
  EXPECT_TRUE(Nodes::graph_.node(9).expandable);
  EXPECT_EQ(Nodes::createNode(NodeType::result), -1);  // one result node at a time
  EXPECT_EQ(Nodes::nodes_.size(), 4u);
  EXPECT_EQ(Nodes::root_node_id_, 10);
}

TEST_F(NodesTest, WithoutResultNodeTheResultIsEmpty) {
  Nodes::createNode(NodeType::input_spectrum);
  EXPECT_TRUE(Nodes::evaluate().empty());
}

TEST_F(NodesTest, UnlinkedResultPinGivesOneEmptySpectrum) {
  Nodes::createNode(NodeType::result);
  const std::vector<Spectrum> result = bottomToTop(Nodes::evaluate());
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0].size(), 0u);
}

TEST_F(NodesTest, LinkToTheFirstResultPinAddsAnUnlinkedPin) {
  Nodes::createNode(NodeType::result);
  const int source = Nodes::createNode(NodeType::input_spectrum);
  link(source, firstResultPin());
  ASSERT_EQ(record(Nodes::root_node_id_).resultInputs.size(), 2u);
  const std::vector<Spectrum> result = bottomToTop(Nodes::evaluate());
  ASSERT_EQ(result.size(), 2u);
  expectSameSpectrum(result[0], recording.originalSpectrum);
  EXPECT_EQ(result[1].size(), 0u);
}

TEST_F(NodesTest, SingleInputOperationsMatchTheDirectComputation) {
  struct Case {
    NodeType operation;
    NodeType source;
    std::function<Spectrum(const PipelineData&)> direct;
  };
  const std::vector<Case> cases = {
      {NodeType::real_part, NodeType::input_spectrum,
       [](const PipelineData& d) { return Spectrum(d.originalSpectrum.freqs, reals(d.originalSpectrum.values)); }},
      {NodeType::imag_part, NodeType::phased_spectrum,
       [](const PipelineData& d) { return Spectrum(d.phasedSpectrum.freqs, imags(d.phasedSpectrum.values)); }},
      {NodeType::phase, NodeType::input_spectrum,
       [](const PipelineData& d) { return Processor::getPhase(d.originalSpectrum); }},
      {NodeType::phase, NodeType::phased_spectrum,
       [](const PipelineData& d) { return Processor::getPhase(d.phasedSpectrum); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.operation));
    Nodes::graph_ = {};
    Nodes::nodes_.clear();
    Nodes::root_node_id_ = -1;
    Nodes::createNode(NodeType::result);
    const int source = Nodes::createNode(c.source);
    const int operation = Nodes::createNode(c.operation);
    const Nodes::UiNode& op = record(operation);
    link(source, op.realInput != -1 ? op.realInput : op.imagInput != -1 ? op.imagInput : op.phaseInput);
    link(operation, firstResultPin());
    const std::vector<Spectrum> result = bottomToTop(Nodes::evaluate());
    ASSERT_EQ(result.size(), 2u);
    expectSameSpectrum(result[0], c.direct(recording));
  }
}

TEST_F(NodesTest, SumTakesTheShorterLengthAndTheSecondInputsFrequencies) {
  const Spectrum& longer = recording.originalSpectrum;  // 120 points
  const Spectrum& shorter = recording.phasedSpectrum;   // 100 points
  auto sumOf = [&](NodeType first, NodeType second) {
    Nodes::graph_ = {};
    Nodes::nodes_.clear();
    Nodes::root_node_id_ = -1;
    Nodes::createNode(NodeType::result);
    const int sum = Nodes::createNode(NodeType::sum);
    link(Nodes::createNode(first), record(sum).sumLhs);
    link(Nodes::createNode(second), record(sum).sumRhs);
    link(sum, firstResultPin());
    return bottomToTop(Nodes::evaluate()).at(0);
  };
  std::vector<std::complex<float>> expected(100);
  for (std::size_t i = 0; i < 100; ++i) expected[i] = longer.values[i] + shorter.values[i];

  // Longer first, shorter second: the second's frequencies.
  Spectrum result = sumOf(NodeType::input_spectrum, NodeType::phased_spectrum);
  EXPECT_EQ(result.freqs, shorter.freqs);
  EXPECT_EQ(result.values, expected);
  // Shorter first, longer second: the first's frequencies, since the second is longer.
  result = sumOf(NodeType::phased_spectrum, NodeType::input_spectrum);
  EXPECT_EQ(result.freqs, shorter.freqs);
  EXPECT_EQ(result.values, expected);

  // Equal lengths: the second's frequencies.
  recording.phasedSpectrum = makeSpectrum(120, 10.0f, 0.2f);
  result = sumOf(NodeType::input_spectrum, NodeType::phased_spectrum);
  EXPECT_EQ(result.freqs, recording.phasedSpectrum.freqs);
  ASSERT_EQ(result.values.size(), 120u);
  EXPECT_EQ(result.values[7], recording.originalSpectrum.values[7] + recording.phasedSpectrum.values[7]);
}

// A recording spectrum with fewer values than frequencies: the operations use the whole points
// and never read past either list.
TEST_F(NodesTest, OperationsOverUnequalListsUseTheWholePoints) {
  recording.originalSpectrum.values.resize(30);  // 120 frequencies
  Nodes::createNode(NodeType::result);
  const int sum = Nodes::createNode(NodeType::sum);
  const int phase = Nodes::createNode(NodeType::phase);
  link(Nodes::createNode(NodeType::input_spectrum), record(phase).phaseInput);
  link(phase, record(sum).sumLhs);
  link(Nodes::createNode(NodeType::phased_spectrum), record(sum).sumRhs);
  link(sum, firstResultPin());
  std::vector<Spectrum> result;
  ASSERT_NO_THROW(result = bottomToTop(Nodes::evaluate()));
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0].values.size(), 30u);
  EXPECT_EQ(result[0].freqs.size(), 30u);
  const Spectrum phases = Processor::getPhase(recording.originalSpectrum);
  EXPECT_EQ(result[0].values[29], phases.values[29] + recording.phasedSpectrum.values[29]);
}

TEST_F(NodesTest, OneSourceOnBothSumPinsIsDoubled) {
  Nodes::createNode(NodeType::result);
  const int sum = Nodes::createNode(NodeType::sum);
  const int source = Nodes::createNode(NodeType::input_spectrum);
  link(source, record(sum).sumLhs);
  link(source, record(sum).sumRhs);
  link(sum, firstResultPin());
  const Spectrum result = bottomToTop(Nodes::evaluate()).at(0);
  ASSERT_EQ(result.size(), recording.originalSpectrum.size());
  for (std::size_t i = 0; i < result.size(); ++i) {
    EXPECT_EQ(result.values[i], 2.0f * recording.originalSpectrum.values[i]);
  }
}

TEST_F(NodesTest, TwoLinksIntoOnePinLeaveTheEarlierValueBelow) {
  Nodes::createNode(NodeType::result);
  const int real = Nodes::createNode(NodeType::real_part);
  link(Nodes::createNode(NodeType::input_spectrum), record(real).realInput);
  link(Nodes::createNode(NodeType::phased_spectrum), record(real).realInput);
  link(real, firstResultPin());
  const std::vector<Spectrum> result = bottomToTop(Nodes::evaluate());
  ASSERT_EQ(result.size(), 3u);
  expectSameSpectrum(result[0], recording.originalSpectrum);
  expectSameSpectrum(result[1], recording.phasedSpectrum.asReal());
  EXPECT_EQ(result[2].size(), 0u);  // the result's second, unlinked pin
}

TEST_F(NodesTest, SourcesWithoutRecordingAreEmpty) {
  Nodes::pipeline = nullptr;
  Nodes::createNode(NodeType::result);
  link(Nodes::createNode(NodeType::phased_spectrum), firstResultPin());
  const std::vector<Spectrum> result = bottomToTop(Nodes::evaluate());
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0].size(), 0u);
}

TEST_F(NodesTest, LinksAreRecordedFromThePinWhicheverEndTheyStartAt) {
  const int source = Nodes::createNode(NodeType::input_spectrum);
  const int real = Nodes::createNode(NodeType::real_part);
  const int pin = record(real).realInput;
  Nodes::linkCreated(pin, source);
  Nodes::linkCreated(source, pin);
  std::vector<std::pair<int, int>> links;
  for (const auto& edge : Nodes::graph_.edges()) {
    if (edge.from == pin) links.emplace_back(edge.from, edge.to);
  }
  EXPECT_EQ(links, (std::vector<std::pair<int, int>>{{pin, source}, {pin, source}}));
}

TEST_F(NodesTest, RefusedLinks) {
  const int real = Nodes::createNode(NodeType::real_part);
  const int phase = Nodes::createNode(NodeType::phase);
  const int before = numEdges();
  Nodes::linkCreated(record(real).realInput, record(phase).phaseInput);  // two pins
  Nodes::linkCreated(real, record(real).realInput);                      // its own input
  EXPECT_EQ(numEdges(), before);
  link(real, record(phase).phaseInput);
  link(phase, record(real).realInput);  // would close real -> phase -> real
  EXPECT_EQ(numEdges(), before + 1);
}

TEST_F(NodesTest, DeletingTheResultNodeRemovesItsPinsAndLinks) {
  const int result = Nodes::createNode(NodeType::result);
  const int source = Nodes::createNode(NodeType::input_spectrum);
  const int firstPin = firstResultPin();
  link(source, firstPin);
  const int secondPin = record(result).resultInputs.at(1);
  Nodes::deleteSelected({}, {result});
  EXPECT_EQ(Nodes::root_node_id_, -1);
  EXPECT_EQ(numEdges(), 0);
  EXPECT_THROW(Nodes::graph_.node(firstPin), std::logic_error);
  EXPECT_THROW(Nodes::graph_.node(secondPin), std::logic_error);
  EXPECT_EQ(Nodes::nodes_.size(), 1u);
  EXPECT_EQ(Nodes::graph_.num_edges_from_node(source), 0);
  EXPECT_NE(Nodes::createNode(NodeType::result), -1);
}

TEST_F(NodesTest, DeletionSkipsIdsThatNoLongerExist) {
  const int sum = Nodes::createNode(NodeType::sum);
  const int source = Nodes::createNode(NodeType::input_spectrum);
  link(source, record(sum).sumLhs);
  int linkId = -1;
  for (const auto& edge : Nodes::graph_.edges()) {
    if (edge.to == source) linkId = edge.id;
  }
  // The link and the node twice over, plus ids never handed out and a pin id.
  Nodes::deleteSelected({linkId, linkId, 999}, {source, source, 999, record(sum).sumRhs});
  ASSERT_EQ(Nodes::nodes_.size(), 1u);
  EXPECT_EQ(Nodes::nodes_[0].id, sum);
  EXPECT_EQ(Nodes::graph_.num_edges_from_node(record(sum).sumLhs), 0);
  EXPECT_EQ(Nodes::graph_.neighbors(sum).size(), 2u);
}

}  // namespace

namespace {

// The "Nodes" tab driven frame by frame with synthetic mouse and key input, no window.
class NodesFrameTest : public NodesTest {
 protected:
  NodesFrameTest() {
    plotContext = Plot::CreateContext();
    NodeEditor::Initialize();
    NodeEditor::StyleColorsDark();
    Nodes::Init();
    frame();
  }
  ~NodesFrameTest() override {
    NodeEditor::Shutdown();
    Plot::DestroyContext(plotContext);
  }

  void frame() {
    harness.frame([] {
      Nodes::BeginNodeEditor();
      Nodes::Draw();
      Nodes::EndNodeEditor();
    });
  }
  void button(int index, bool down) {
    ImGui::GetIO().MouseDown[index] = down;
    frame();
  }
  void click(ImVec2 at, int index = 0) {
    harness.mouseAt(at);
    frame();
    button(index, true);
    button(index, false);
    frame();
  }
  void drag(ImVec2 from, ImVec2 to) {
    harness.mouseAt(from);
    frame();
    button(0, true);
    harness.mouseAt(ImVec2((from.x + to.x) / 2, (from.y + to.y) / 2));
    frame();
    harness.mouseAt(to);
    frame();
    button(0, false);
    frame();
  }
  // A tap of `key` as the window delivers it: pressed and released between two frames, so Dear
  // ImGui's key state never shows it down.
  void tap(int key) {
    ImGui::GetIO().KeysDown[key] = true;
    UI::queueKeyPress({.key = key});
    ImGui::GetIO().KeysDown[key] = false;
    frame();
  }

  // Centre of menu row `row` (0 = first) of the innermost open popup.
  static ImVec2 menuRow(int row, int rows) {
    const ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
    const float padding = ImGui::GetStyle().WindowPadding.y;
    const float step = (popup->Size.y - 2 * padding + ImGui::GetStyle().ItemSpacing.y) / rows;
    return ImVec2(popup->Pos.x + 30, popup->Pos.y + padding + step * (row + 0.4f));
  }
  // Right click at `at`, then the menu rows in order (a submenu opens on hover).
  void addNode(ImVec2 at, std::vector<int> rows) {
    click(at, 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ImVec2 row = menuRow(rows[i], i == 0 ? 5 : (rows[0] == 0 || rows[0] == 3) ? 2 : 1);
      if (i + 1 < rows.size()) {
        harness.mouseAt(row);
        frame();
        frame();
      } else {
        click(row);
      }
    }
  }
  // Pins sit at the middle of the first attribute row below the title bar.
  static float firstAttributeY(int node) {
    const NodeEditor::Style& s = NodeEditor::GetStyle();
    const float line = ImGui::GetFontSize(), spacing = ImGui::GetStyle().ItemSpacing.y;
    return NodeEditor::GetNodeScreenSpacePos(node).y + s.NodePaddingVertical + line + spacing +
           s.NodePaddingVertical + spacing + line / 2;
  }
  static ImVec2 outputPin(int node) {
    return ImVec2(NodeEditor::GetNodeScreenSpacePos(node).x + NodeEditor::GetNodeDimensions(node).x,
                  firstAttributeY(node));
  }
  static ImVec2 inputPin(int node) {
    return ImVec2(NodeEditor::GetNodeScreenSpacePos(node).x, firstAttributeY(node));
  }

  ImGuiHarness harness;
  Plot::PlotContext* plotContext = nullptr;
};

TEST_F(NodesFrameTest, BuildEvaluateAndDeleteByInput) {
  // "Result", then "Source" > "Input spectrum", each placed where the menu was opened.
  addNode(ImVec2(900, 150), {4});
  ASSERT_EQ(Nodes::nodes_.size(), 1u);
  const int result = Nodes::root_node_id_;
  EXPECT_EQ(Nodes::nodes_[0].type, static_cast<int>(NodeType::result));
  EXPECT_FLOAT_EQ(NodeEditor::GetNodeScreenSpacePos(result).x, 900);
  addNode(ImVec2(100, 150), {3, 0});
  ASSERT_EQ(Nodes::nodes_.size(), 2u);
  const int source = Nodes::nodes_[1].id;
  EXPECT_EQ(Nodes::nodes_[1].type, static_cast<int>(NodeType::input_spectrum));
  frame();

  // Y before any link: the result node's one unlinked pin.
  tap(89);
  EXPECT_EQ(Nodes::lastEvalResult.size(), 1u);

  drag(outputPin(source), inputPin(result));
  ASSERT_EQ(record(result).resultInputs.size(), 2u);
  tap(89);
  const std::vector<Spectrum> evaluated = bottomToTop(Nodes::lastEvalResult);
  ASSERT_EQ(evaluated.size(), 2u);
  expectSameSpectrum(evaluated[0], recording.originalSpectrum);
  frame();

  // Select the source by clicking its title bar, then Delete.
  click(ImVec2(NodeEditor::GetNodeScreenSpacePos(source).x + 20, NodeEditor::GetNodeScreenSpacePos(source).y + 8));
  tap(261);
  ASSERT_EQ(Nodes::nodes_.size(), 1u);
  EXPECT_EQ(Nodes::nodes_[0].id, result);
  EXPECT_EQ(Nodes::graph_.num_edges_from_node(firstResultPin()), 0);
  // The displayed result stays until the next evaluation.
  EXPECT_EQ(Nodes::lastEvalResult.size(), 2u);
  tap(89);
  ASSERT_EQ(Nodes::lastEvalResult.size(), 2u);
  EXPECT_EQ(bottomToTop(Nodes::lastEvalResult)[0].size(), 0u);
}

// A press of Y evaluates once, in the frame after it, and only while the editor has the focus; a
// press the editor did not take is not kept for a later frame.
TEST_F(NodesFrameTest, YEvaluatesOnceInTheFrameAfterItsPress) {
  Nodes::createNode(NodeType::result);
  frame();
  tap(89);
  ASSERT_EQ(Nodes::lastEvalResult.size(), 1u);
  Nodes::lastEvalResult = {};
  frame();
  EXPECT_TRUE(Nodes::lastEvalResult.empty()) << "a second evaluation without a second press";

  ImGui::FocusWindow(nullptr);
  tap(89);
  EXPECT_TRUE(Nodes::lastEvalResult.empty()) << "evaluated without the focus";
  ImGui::FocusWindow(ImGui::FindWindowByName("host"));
  frame();
  frame();
  EXPECT_TRUE(Nodes::lastEvalResult.empty()) << "a press kept for a later frame";
  tap(89);
  EXPECT_EQ(Nodes::lastEvalResult.size(), 1u);
}

TEST_F(NodesFrameTest, ResultPlotDrawsBottomToTopPastAnEmptySpectrum) {
  Nodes::createNode(NodeType::result);
  // From the bottom: an unlinked pin's empty spectrum, a line at 0 ... 10 Hz, one at 100 ... 110 Hz.
  Nodes::lastEvalResult.push(Spectrum());
  Nodes::lastEvalResult.push(makeSpectrum(11, 0.0f, 0.0f));
  Nodes::lastEvalResult.push(makeSpectrum(11, 100.0f, 0.0f));
  frame();  // fits the plot to the spectra
  frame();

  // The spectra drawn take the colormap's colours in order; both legend squares sit at the left.
  const ImVec4* colours = Plot::GetColormap(0);
  const auto drawnIn = [](const ImVec4& colour) {
    return DrawInspection::verticesOfColor(ImGui::ColorConvertFloat4ToU32(colour));
  };
  const DrawInspection::ColorBounds first = drawnIn(colours[0]);
  const DrawInspection::ColorBounds second = drawnIn(colours[1]);
  ASSERT_GT(first.count, 0) << "nothing drawn after the empty spectrum";
  ASSERT_GT(second.count, 0);
  EXPECT_LT(first.box.Max.x, second.box.GetCenter().x) << "the lower spectrum of the stack is drawn first";
}

// Each source node plots its spectrum of the recording, before any evaluation.
TEST_F(NodesFrameTest, SourceNodesPlotTheirSpectrum) {
  const ImU32 firstLine = ImGui::ColorConvertFloat4ToU32(Plot::GetColormap(0)[0]);
  for (const NodeType source : {NodeType::input_spectrum, NodeType::phased_spectrum}) {
    SCOPED_TRACE(static_cast<int>(source));
    Nodes::graph_ = {};
    Nodes::nodes_.clear();
    Nodes::createNode(source);
    frame();  // fits the plot to the spectrum
    frame();
    EXPECT_GT(DrawInspection::verticesOfColor(firstLine).count, 0);
  }
}

TEST_F(NodesFrameTest, RightDragPansAndWheelScrolls) {
  const ImVec2 start = NodeEditor::EditorContextGetPanning();
  harness.mouseAt(ImVec2(400, 400));
  frame();
  button(1, true);
  harness.mouseAt(ImVec2(401, 400));  // below the pan threshold
  frame();
  EXPECT_FLOAT_EQ(NodeEditor::EditorContextGetPanning().x, start.x);
  harness.mouseAt(ImVec2(420, 430));
  frame();
  frame();
  EXPECT_FLOAT_EQ(NodeEditor::EditorContextGetPanning().x, start.x + 20);
  EXPECT_FLOAT_EQ(NodeEditor::EditorContextGetPanning().y, start.y + 30);
  button(1, false);
  frame();
  EXPECT_TRUE(GImGui->OpenPopupStack.empty());  // a pan is not a right click

  harness.wheel(-1.0f);
  ImGui::GetIO().MouseWheelH = 1.0f;
  frame();
  ImGui::GetIO().MouseWheelH = 0.0f;
  EXPECT_FLOAT_EQ(NodeEditor::EditorContextGetPanning().x, start.x + 10);
  EXPECT_FLOAT_EQ(NodeEditor::EditorContextGetPanning().y, start.y + 20);
}

// A failing evaluation (here an operation whose pin was erased around the editor, so it finds no
// operand) is logged; the frame goes on, and the graph and the shown result stay as they were.
TEST_F(NodesFrameTest, FailedEvaluationIsLoggedAndChangesNothing) {
  Nodes::createNode(NodeType::result);
  const int phase = Nodes::createNode(NodeType::phase);
  link(Nodes::createNode(NodeType::input_spectrum), record(phase).phaseInput);
  link(phase, firstResultPin());
  frame();
  tap(89);
  const std::vector<Spectrum> shown = bottomToTop(Nodes::lastEvalResult);
  ASSERT_EQ(shown.size(), 2u);

  Nodes::graph_.erase_node(record(phase).phaseInput);
  const int edges = numEdges();
  TestSupport::LogCapture log;
  tap(89);
  EXPECT_EQ(log.count("Node evaluation failed"), 1) << log.text();
  EXPECT_EQ(numEdges(), edges);
  EXPECT_EQ(Nodes::nodes_.size(), 3u);
  const std::vector<Spectrum> after = bottomToTop(Nodes::lastEvalResult);
  ASSERT_EQ(after.size(), shown.size());
  for (std::size_t i = 0; i < after.size(); ++i) expectSameSpectrum(after[i], shown[i]);
}

TEST_F(NodesFrameTest, NodePlotsAreAFractionOfTheDisplay) {
  EXPECT_FLOAT_EQ(Nodes::plot_size.x, 1600 / 3.5f);
  EXPECT_FLOAT_EQ(Nodes::plot_size.y, 1000 / 3.5f);
}

}  // namespace
