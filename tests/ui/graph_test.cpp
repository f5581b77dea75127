/*
 * Tests GraphAlgo::IdMap and GraphAlgo::Graph over string nodes. IdMap keeps keys in order, keeps
 * the first value for a duplicate key and reports erase counts. In the graph, nodes and edges draw
 * IDs from one counter that never reuses them. Parallel edges and self-loops are checked, as are
 * successors kept in insertion order and edges removed with their node. Each broken precondition
 * must throw std::logic_error without changing the graph or taking an ID.
 */
#include "ui/graph.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Graph = GraphAlgo::Graph<std::string>;

std::vector<int> edgeIds(const Graph& graph) {
  std::vector<int> ids;
  // The IDs come in the order edges() yields them, so a comparison checks both which edges remain
  // and their order.
  for (const Graph::Edge& edge : graph.edges()) ids.push_back(edge.id);
  return ids;
}

TEST(IdMap, KeepsIdsSortedAndReportsErasure) {
  GraphAlgo::IdMap<char> map;
  map.insert(5, 'e');
  map.insert(1, 'a');
  map.insert(3, 'c');
  map.insert(3, 'x');  // an existing entry stays
  // Iteration yields values in key order: keys 5, 1 and 3 give "ace". The duplicate insert of key
  // 3 left 'c'.
  EXPECT_EQ(std::string(map.begin(), map.end()), "ace");
  EXPECT_TRUE(map.contains(3));
  EXPECT_FALSE(map.contains(2));
  EXPECT_EQ(map.find(2), map.end());
  EXPECT_EQ(*map.find(5), 'e');
  // erase returns how many entries it removed: 1 for a present key, then 0 once the key is gone.
  EXPECT_EQ(map.erase(3), 1u);
  EXPECT_EQ(map.erase(3), 0u);
  EXPECT_EQ(std::string(map.begin(), map.end()), "ae");
}

TEST(Graph, NodesAndEdgesShareOneCounterAndIdsAreNeverReused) {
  Graph graph;
  EXPECT_EQ(graph.insert_node("A"), 0);
  EXPECT_EQ(graph.insert_node("B"), 1);
  // The counter trace: A is 0, B is 1, this edge is 2, and C is 3.
  EXPECT_EQ(graph.insert_edge(0, 1), 2);
  EXPECT_EQ(graph.insert_node("C"), 3);
  graph.erase_node(1);
  // Erasing B, and edge 2 with it, frees no ID, so D gets 4 and the next edge gets 5.
  EXPECT_EQ(graph.insert_node("D"), 4);
  EXPECT_EQ(graph.insert_edge(0, 3), 5);
  EXPECT_EQ(graph.node(4), "D");
  graph.node(4) = "E";
  EXPECT_EQ(graph.node(4), "E");
}

TEST(Graph, ParallelEdgesCountOnceEach) {
  Graph graph;
  const int a = graph.insert_node("A");
  const int b = graph.insert_node("B");
  const int first = graph.insert_edge(a, b);
  graph.insert_edge(a, b);
  // Each parallel edge lists its target once, so b appears twice.
  EXPECT_EQ(graph.neighbors(a), (std::vector<int>{b, b}));
  EXPECT_EQ(graph.num_edges_from_node(a), 2);
  graph.erase_edge(first);
  EXPECT_EQ(graph.neighbors(a), std::vector<int>{b});
  EXPECT_EQ(graph.num_edges_from_node(a), 1);
  // num_edges_from_node counts outgoing edges only, so b, a target of both edges, has 0.
  EXPECT_EQ(graph.num_edges_from_node(b), 0);
}

TEST(Graph, SuccessorsKeepInsertionOrder) {
  Graph graph;
  const int n = graph.insert_node("N");
  const int x = graph.insert_node("X");
  const int y = graph.insert_node("Y");
  const int z = graph.insert_node("Z");
  graph.insert_edge(n, x);
  const int toY = graph.insert_edge(n, y);
  graph.insert_edge(n, z);
  EXPECT_EQ(graph.neighbors(n), (std::vector<int>{x, y, z}));
  graph.erase_edge(toY);
  EXPECT_EQ(graph.neighbors(n), (std::vector<int>{x, z}));
  EXPECT_EQ(graph.num_edges_from_node(n), 2);
}

TEST(Graph, ErasingANodeRemovesItsIncomingAndOutgoingEdges) {
  Graph graph;
  const int a = graph.insert_node("A");
  const int b = graph.insert_node("B");
  const int c = graph.insert_node("C");
  const int d = graph.insert_node("D");
  const int keep = graph.insert_edge(a, d);
  graph.insert_edge(a, b);
  graph.insert_edge(c, b);
  graph.insert_edge(b, d);
  graph.insert_edge(b, b);  // a self-loop goes with the node too
  // Node b touches four edges: a→b and c→b in, b→d out, and b→b. Only a→d survives.
  graph.erase_node(b);
  EXPECT_EQ(edgeIds(graph), std::vector<int>{keep});
  EXPECT_EQ(graph.neighbors(a), std::vector<int>{d});
  EXPECT_EQ(graph.num_edges_from_node(a), 1);
  EXPECT_TRUE(graph.neighbors(c).empty());
  EXPECT_EQ(graph.num_edges_from_node(c), 0);
  EXPECT_TRUE(graph.neighbors(d).empty());
  EXPECT_THROW(graph.node(b), std::logic_error);

  // Unknown ids and a second erase change nothing.
  graph.erase_node(b);
  // Erasing an unknown node is silent, unlike erase_edge, which throws for an unknown ID.
  graph.erase_node(99);
  EXPECT_EQ(edgeIds(graph), std::vector<int>{keep});
  EXPECT_EQ(graph.node(d), "D");
}

TEST(Graph, EdgesIterateInAscendingIdOrder) {
  Graph graph;
  const int a = graph.insert_node("A");
  const int b = graph.insert_node("B");
  const int e1 = graph.insert_edge(b, a);
  const int e2 = graph.insert_edge(a, b);
  const int e3 = graph.insert_edge(a, a);
  graph.erase_edge(e2);
  // e1 < e2 < e3 by the shared counter. After e2 goes, edges() yields e1 then e3, whatever order
  // their endpoints were inserted in.
  EXPECT_EQ(edgeIds(graph), (std::vector<int>{e1, e3}));
  const Graph::Edge& first = *graph.edges().begin();
  EXPECT_EQ(first.from, b);
  EXPECT_EQ(first.to, a);
}

// The caller's obligations: each broken one throws before anything changes.
TEST(Graph, BrokenPreconditionsThrowAndLeaveTheGraphUnchanged) {
  Graph graph;
  const int a = graph.insert_node("A");
  const int b = graph.insert_node("B");
  const int edge = graph.insert_edge(a, b);

  EXPECT_THROW(graph.insert_edge(a, 42), std::logic_error);
  EXPECT_THROW(graph.insert_edge(42, b), std::logic_error);
  // Edge and node IDs come from one counter, so an edge's ID must be rejected where a node is
  // required.
  EXPECT_THROW(graph.insert_edge(edge, b), std::logic_error);  // an edge id is not a node
  EXPECT_THROW(graph.erase_edge(42), std::logic_error);
  EXPECT_THROW(graph.erase_edge(a), std::logic_error);  // a node id is not an edge
  EXPECT_THROW(graph.node(42), std::logic_error);
  // The const overload of node() is checked as well as the mutable one.
  EXPECT_THROW(std::as_const(graph).node(edge), std::logic_error);
  EXPECT_THROW(graph.neighbors(42), std::logic_error);
  EXPECT_THROW(graph.num_edges_from_node(42), std::logic_error);

  EXPECT_EQ(edgeIds(graph), std::vector<int>{edge});
  EXPECT_EQ(graph.neighbors(a), std::vector<int>{b});
  EXPECT_EQ(graph.num_edges_from_node(a), 1);
  // IDs 0 to 2 were used, so C getting 3 shows that none of the throwing calls above took an ID.
  EXPECT_EQ(graph.insert_node("C"), 3);  // failed insertions took no id
}

TEST(Graph, PreconditionMessageNamesTheCondition) {
  Graph graph;
  const int a = graph.insert_node("A");
  try {
    graph.insert_edge(a, 7);
    FAIL() << "no exception";
  } catch (const std::logic_error& error) {
    // The message carries the text of the failed condition, here the check that the target node
    // exists.
    EXPECT_NE(std::string(error.what()).find("nodes_.contains(to)"), std::string::npos);
  }
}

}  // namespace
