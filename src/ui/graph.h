#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A small directed graph whose nodes and edges take their ids from one shared counter. Ids only
// grow and are never reused, so a node id never equals an edge id.
namespace GraphAlgo {

// A broken precondition is a programming error of the caller: it is reported as std::logic_error
// naming the condition, before anything is changed.
inline void require(bool condition, const char* text) {
  if (!condition) throw std::logic_error(std::string("GraphAlgo: precondition failed: ") + text);
}

// An ordered map from id to value kept as two vectors in step, ids strictly ascending.
// Iteration visits the values in ascending id order.
template <typename T>
class IdMap {
 public:
  using iterator = typename std::vector<T>::iterator;
  using const_iterator = typename std::vector<T>::const_iterator;

  iterator begin() { return values_.begin(); }
  iterator end() { return values_.end(); }
  const_iterator begin() const { return values_.begin(); }
  const_iterator end() const { return values_.end(); }
  std::size_t size() const { return ids_.size(); }
  bool empty() const { return ids_.empty(); }

  bool contains(int id) const {
    const auto pos = lowerBound(id);
    return pos != ids_.end() && *pos == id;
  }

  iterator find(int id) {
    const auto pos = lowerBound(id);
    if (pos == ids_.end() || *pos != id) return values_.end();
    return values_.begin() + (pos - ids_.begin());
  }
  const_iterator find(int id) const {
    const auto pos = lowerBound(id);
    if (pos == ids_.end() || *pos != id) return values_.end();
    return values_.begin() + (pos - ids_.begin());
  }

  // Inserts at the sorted position when the id is absent; an existing entry stays unchanged.
  void insert(int id, T value) {
    const auto pos = lowerBound(id);
    if (pos != ids_.end() && *pos == id) return;
    const auto offset = pos - ids_.begin();
    ids_.insert(pos, id);
    values_.insert(values_.begin() + offset, std::move(value));
  }

  // Returns 1 when an entry was removed, 0 when the id was absent.
  std::size_t erase(int id) {
    const auto pos = lowerBound(id);
    if (pos == ids_.end() || *pos != id) return 0;
    values_.erase(values_.begin() + (pos - ids_.begin()));
    ids_.erase(pos);
    return 1;
  }

 private:
  std::vector<int>::const_iterator lowerBound(int id) const {
    return std::lower_bound(ids_.begin(), ids_.end(), id);
  }

  std::vector<int> ids_;
  std::vector<T> values_;
};

// T is the payload of a node. Every node has an out-degree and a list of successors, one entry
// per outgoing edge in insertion order. Parallel edges, self-loops and cycles are accepted.
template <typename T>
class Graph {
 public:
  struct Edge {
    int id;
    int from;
    int to;
  };

  T& node(int node_id) {
    const auto iter = nodes_.find(node_id);
    require(iter != nodes_.end(), "iter != nodes_.end()");
    return *iter;
  }
  const T& node(int node_id) const {
    const auto iter = nodes_.find(node_id);
    require(iter != nodes_.end(), "iter != nodes_.end()");
    return *iter;
  }

  const std::vector<int>& neighbors(int node_id) const {
    const auto iter = node_neighbors_.find(node_id);
    require(iter != node_neighbors_.end(), "iter != node_neighbors_.end()");
    return *iter;
  }

  int num_edges_from_node(int node_id) const {
    const auto iter = edges_from_node_.find(node_id);
    require(iter != edges_from_node_.end(), "iter != edges_from_node_.end()");
    return *iter;
  }

  // All edges in ascending id order.
  const IdMap<Edge>& edges() const { return edges_; }

  int insert_node(const T& payload) {
    const int id = next_id_;
    require(!nodes_.contains(id), "!nodes_.contains(id)");
    next_id_ = id + 1;
    nodes_.insert(id, payload);
    edges_from_node_.insert(id, 0);
    node_neighbors_.insert(id, {});
    return id;
  }

  int insert_edge(int from, int to) {
    const int id = next_id_;
    require(nodes_.contains(from), "nodes_.contains(from)");
    require(nodes_.contains(to), "nodes_.contains(to)");
    require(!edges_.contains(id), "!edges_.contains(id)");
    require(edges_from_node_.contains(from), "edges_from_node_.contains(from)");
    require(node_neighbors_.contains(from), "node_neighbors_.contains(from)");
    next_id_ = id + 1;
    edges_.insert(id, Edge{id, from, to});
    *edges_from_node_.find(from) += 1;
    node_neighbors_.find(from)->push_back(to);
    return id;
  }

  void erase_edge(int edge_id) {
    const auto edge_iter = edges_.find(edge_id);
    require(edge_iter != edges_.end(), "edges_.contains(edge_id)");
    const Edge edge = *edge_iter;
    const auto edge_count = edges_from_node_.find(edge.from);
    require(edge_count != edges_from_node_.end(), "edges_from_node_.contains(edge.from)");
    require(*edge_count > 0, "edge_count > 0");
    const auto neighbors = node_neighbors_.find(edge.from);
    require(neighbors != node_neighbors_.end(), "node_neighbors_.contains(edge.from)");
    const auto iter = std::find(neighbors->begin(), neighbors->end(), edge.to);
    require(iter != neighbors->end(), "iter != neighbors->end()");
    *edge_count -= 1;
    neighbors->erase(iter);
    edges_.erase(edge_id);
  }

  // Removes every edge that touches the node, then the node; an unknown id changes nothing.
  void erase_node(int node_id) {
    for (const Edge& edge : edges_) {
      if (edge.from == node_id || edge.to == node_id) edges_to_erase_.push_back(edge.id);
    }
    for (const int edge_id : edges_to_erase_) erase_edge(edge_id);
    edges_to_erase_.clear();
    nodes_.erase(node_id);
    edges_from_node_.erase(node_id);
    node_neighbors_.erase(node_id);
  }

 private:
  int next_id_ = 0;
  IdMap<T> nodes_;
  IdMap<int> edges_from_node_;
  IdMap<std::vector<int>> node_neighbors_;
  IdMap<Edge> edges_;
  std::vector<int> edges_to_erase_;  // scratch list of erase_node, kept for its storage
};

}  // namespace GraphAlgo
