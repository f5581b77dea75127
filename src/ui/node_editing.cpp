/*
 * Edits the node graph and the UiNode records kept beside it. createNode adds an operation with
 * its input pins, with edges running from the operation to each pin. linkCreated adds an edge from
 * a pin to the node that feeds it. deleteSelected removes links, then nodes together with their
 * pins and records. Evaluation can thus walk from the result node down to the producers, and the
 * cycle check in linkCreated keeps that walk finite.
 */
#include "ui/nodes.h"

#include <algorithm>
#include <unordered_set>

namespace Nodes {

namespace {

int insertGraphNode(NodeType kind, bool expandable = false) {
  return graph_.insert_node(Node{static_cast<int>(kind), Spectrum(), expandable});
}

// A pin of an operation node: a `value` node with an edge from the operation to it.
int insertPin(int operation, bool expandable = false) {
  const int pin = insertGraphNode(NodeType::value, expandable);
  graph_.insert_edge(operation, pin);
  return pin;
}

bool isPin(int id) { return graph_.node(id).type == static_cast<int>(NodeType::value); }

// Whether `target` can be reached from `start` along the edges.
bool reaches(int start, int target) {
  // Depth-first search; the seen set keeps a node that is reachable along several paths from being
  // pushed twice.
  std::vector<int> work{start};
  std::unordered_set<int> seen{start};
  while (!work.empty()) {
    const int id = work.back();
    work.pop_back();
    if (id == target) return true;
    for (const int next : graph_.neighbors(id)) {
      if (seen.insert(next).second) work.push_back(next);
    }
  }
  return false;
}

std::vector<UiNode>::iterator findRecord(int id) {
  return std::find_if(nodes_.begin(), nodes_.end(), [id](const UiNode& node) { return node.id == id; });
}

}  // namespace

int createNode(NodeType kind) {
  // Each operation stores its pin ids in its own fields so that deleteSelected can erase them
  // along with it.
  UiNode record{};
  record.type = static_cast<int>(kind);
  // Pins are created before their operation node, so they take the lower ids.
  switch (kind) {
    case NodeType::real_part:
    case NodeType::imag_part:
    case NodeType::phase: {
      const int pin = insertGraphNode(NodeType::value);
      record.id = insertGraphNode(kind);
      graph_.insert_edge(record.id, pin);
      (kind == NodeType::real_part ? record.realInput
       : kind == NodeType::imag_part ? record.imagInput
                                     : record.phaseInput) = pin;
      break;
    }
    case NodeType::sum:
      record.sumLhs = insertGraphNode(NodeType::value);
      record.sumRhs = insertGraphNode(NodeType::value);
      record.id = insertGraphNode(kind);
      graph_.insert_edge(record.id, record.sumLhs);
      graph_.insert_edge(record.id, record.sumRhs);
      break;
    case NodeType::input_spectrum:
    case NodeType::phased_spectrum:
      record.id = insertGraphNode(kind);
      break;
    case NodeType::result: {
      // Only one result node may exist; a second request returns -1 and adds nothing.
      if (root_node_id_ != -1) return -1;
      const int pin = insertGraphNode(NodeType::value, true);
      record.id = insertGraphNode(kind, true);
      graph_.insert_edge(record.id, pin);
      record.resultInputs = {pin};
      root_node_id_ = record.id;
      break;
    }
    case NodeType::value:
      // Pins are made only together with their operation, so a value request returns -1 and adds
      // no record.
      return -1;
  }
  nodes_.push_back(record);
  return record.id;
}

void linkCreated(int start_attribute, int end_attribute) {
  // Linking two attributes of the same node type, such as two pins, is ignored.
  if (graph_.node(start_attribute).type == graph_.node(end_attribute).type) return;
  const int pin = isPin(start_attribute) ? start_attribute : end_attribute;
  const int producer = pin == start_attribute ? end_attribute : start_attribute;
  // The producer's inputs must not depend on this pin: such a link would close a cycle, on
  // which evaluation could not end.
  if (reaches(producer, pin)) return;
  // The edge runs from the pin to its producer, continuing the operation-to-pin direction that
  // evaluation follows.
  graph_.insert_edge(pin, producer);

  // Linking an expandable pin gives the result node one more input pin, created through insertPin
  // and recorded in resultInputs so that it is deleted with the result.
  if (!graph_.node(pin).expandable) return;
  const auto root = findRecord(root_node_id_);
  if (root == nodes_.end()) return;
  root->resultInputs.push_back(insertPin(root->id));
}

void deleteSelected(const std::vector<int>& link_ids, const std::vector<int>& node_ids) {
  for (const int link : link_ids) {
    // A link is erased only if it is still in the graph, so an id given twice or already removed
    // is skipped.
    if (graph_.edges().contains(link)) graph_.erase_edge(link);
  }
  for (const int id : node_ids) {
    const auto record = findRecord(id);
    if (record == nodes_.end()) continue;
    graph_.erase_node(id);
    switch (static_cast<NodeType>(record->type)) {
      case NodeType::phase:
        graph_.erase_node(record->phaseInput);
        break;
      case NodeType::real_part:
        graph_.erase_node(record->realInput);
        break;
      case NodeType::imag_part:
        graph_.erase_node(record->imagInput);
        break;
      case NodeType::sum:
        graph_.erase_node(record->sumLhs);
        graph_.erase_node(record->sumRhs);
        break;
      case NodeType::result:
        for (const int pin : record->resultInputs) graph_.erase_node(pin);
        // Clearing the root id lets createNode make a result node again.
        root_node_id_ = -1;
        break;
      case NodeType::input_spectrum:
      case NodeType::phased_spectrum:
      case NodeType::value:
        break;
    }
    nodes_.erase(record);
  }
}

}  // namespace Nodes
