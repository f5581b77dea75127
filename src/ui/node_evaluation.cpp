#include "ui/nodes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "processing/processor.h"

namespace Nodes {

namespace {

// Every input contributes at least one spectrum, so an operation always finds its operands; an
// empty stack here means the graph was changed around the editor.
Spectrum popOperand(std::stack<Spectrum>& stack) {
  if (stack.empty()) throw std::logic_error("Node evaluation: an operation has no operand");
  Spectrum top = std::move(stack.top());
  stack.pop();
  return top;
}

// Complex sum over the points both have; the frequencies of `a` unless `a` is the longer one.
Spectrum sumOf(const Spectrum& a, const Spectrum& b) {
  const std::size_t n = std::min(a.wholeSize(), b.wholeSize());
  const Spectrum& freqSource = a.size() > b.size() ? b : a;
  std::vector<float> freqs(freqSource.freqs.begin(), freqSource.freqs.begin() + n);
  std::vector<std::complex<float>> values(n);
  for (std::size_t i = 0; i < n; ++i) values[i] = a.values[i] + b.values[i];
  return Spectrum(std::move(freqs), std::move(values));
}

void execute(int id, std::stack<Spectrum>& stack) {
  const Node& node = graph_.node(id);
  switch (static_cast<NodeType>(node.type)) {
    case NodeType::phase:
      stack.push(Processor::getPhase(popOperand(stack)));
      break;
    case NodeType::real_part: {
      const Spectrum in = popOperand(stack);
      stack.push(Spectrum(in.freqs, reals(in.values)));
      break;
    }
    case NodeType::imag_part: {
      const Spectrum in = popOperand(stack);
      stack.push(Spectrum(in.freqs, imags(in.values)));
      break;
    }
    case NodeType::sum: {
      const Spectrum a = popOperand(stack);
      const Spectrum b = popOperand(stack);
      stack.push(sumOf(a, b));
      break;
    }
    case NodeType::result:
      break;
    case NodeType::input_spectrum:
      stack.push(recordingSpectrum(&PipelineData::originalSpectrum));
      break;
    case NodeType::phased_spectrum:
      stack.push(recordingSpectrum(&PipelineData::phasedSpectrum));
      break;
    case NodeType::value:
      if (graph_.num_edges_from_node(id) == 0) stack.push(node.value);
      break;
  }
}

}  // namespace

Spectrum recordingSpectrum(Spectrum PipelineData::*member) {
  return pipeline != nullptr ? pipeline->*member : Spectrum();
}

std::stack<Spectrum> evaluate() {
  std::stack<Spectrum> result;
  if (root_node_id_ == -1) return result;

  // Depth-first from the result node; a node reachable along several paths is visited once per
  // path. The graph holds no cycle (links that would close one are refused), so this ends.
  std::stack<int> work;
  std::stack<int> order;
  work.push(root_node_id_);
  while (!work.empty()) {
    const int id = work.top();
    work.pop();
    order.push(id);
    for (const int next : graph_.neighbors(id)) work.push(next);
  }

  // The last visited runs first, so producers run before their consumers.
  while (!order.empty()) {
    execute(order.top(), result);
    order.pop();
  }
  return result;
}

int getInputId(int id) { return id + 101; }

int getOutputId(int id) { return -101 - id; }

int getParentNodeId(int pin) { return static_cast<int>(std::abs(static_cast<double>(pin)) - 101.0); }

}  // namespace Nodes
