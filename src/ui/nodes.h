#pragma once

#include <stack>
#include <string>
#include <vector>

#include <imgui.h>

#include "core/pipeline_data.h"
#include "core/spectrum.h"
#include "ui/graph.h"

// The "Nodes" tab: a canvas on which the user places source, operation and result nodes, links
// them and evaluates the result node with the Y key. Every visible node owns one graph node (its
// operation, whose id is also its editor node id and its output pin id); every input pin is a
// graph node of kind `value`. An operation node has an edge to each of its pins, and every user
// link is an edge from an input pin to the operation that produces its value, so evaluation
// follows edges from consumer to producer. Everything runs on the main thread.
namespace Nodes {

enum class NodeType : int {
  phase = 0,
  real_part = 1,
  imag_part = 2,
  sum = 3,
  result = 4,
  input_spectrum = 5,
  phased_spectrum = 6,
  value = 7,  // an input pin
};

// The graph payload.
struct Node {
  int type;  // a NodeType
  // What an input pin contributes when nothing is linked to it (always empty).
  Spectrum value;
  // Set on the result node's first pin (and its operation node): linking to it adds a pin.
  bool expandable;
};

// One visible node. Pin fields of other kinds are not set and not used.
struct UiNode {
  int type;  // a NodeType
  int id;    // graph id of its operation node
  bool plotCollapsed = false;
  bool plotFitted = false;  // its plot has fitted its axes since the last evaluation
  int phaseInput = -1;
  int realInput = -1;
  int imagInput = -1;
  int sumLhs = -1;
  int sumRhs = -1;
  std::vector<int> resultInputs;
};

extern GraphAlgo::Graph<Node> graph_;
extern std::vector<UiNode> nodes_;  // creation order, also the drawing order
extern int root_node_id_;           // operation id of the result node, -1 when there is none
extern PipelineData* pipeline;      // the recording that the sources read
extern std::stack<Spectrum> lastEvalResult;
extern ImVec2 plot_size;

// The editor's colours; after NodeEditor::Initialize and NodeEditor::StyleColorsDark.
void Init();
void setPipeline(PipelineData& data);

// The "Nodes" tab calls these three in order every frame.
void BeginNodeEditor();
void Draw();
void EndNodeEditor();

// Walks the graph from the result node and leaves the spectra it computes, the first input's
// at the bottom. Empty without a result node.
std::stack<Spectrum> evaluate();
void handle_new();  // the "Add node" menu
// An evaluation's spectra from the bottom of the stack to the top, in the order the result node
// plots them.
std::vector<Spectrum> bottomToTop(std::stack<Spectrum> stack);
void DrawNodePlot(UiNode& node, std::vector<Spectrum> spectra);
// A copy of one spectrum of the recording, or an empty spectrum while no recording is set.
Spectrum recordingSpectrum(Spectrum PipelineData::*member);

// Editing steps of the frame.
// Creates the graph nodes and the record of a node of `kind` (not `value`); returns its
// operation id, or -1 when nothing was created (a second result node).
int createNode(NodeType kind);
// A link dropped between two attributes; refused between attributes of the same kind and when
// it would close a cycle.
void linkCreated(int start_attribute, int end_attribute);
// Erases the given links, then the given nodes with their pins and links. Ids that no longer
// exist are skipped.
void deleteSelected(const std::vector<int>& link_ids, const std::vector<int>& node_ids);

// Pin-id arithmetic of an older id scheme; nothing in the application calls these.
int getInputId(int id);
int getOutputId(int id);
int getParentNodeId(int pin);

}  // namespace Nodes

// Begins the editor node of `node` with a title bar, its input pins and its output pins; the
// caller draws the plot and ends the node.
void DrawBaseNode(Nodes::UiNode node, std::string title, std::vector<std::string> inputLabels,
                  std::vector<int> inputIds, std::vector<std::string> outputLabels);
// Pans the canvas with a right-button drag and with the mouse wheel.
void handleDragging();
