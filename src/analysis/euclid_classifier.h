#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One sample of the nearest-neighbour vote: its features and its label ("?" for a query).
struct _KnnData {
  std::vector<float> features;
  std::string label;

  _KnnData(std::vector<float> features, std::string label);

  // Euclidean distance over the values of `other`; raises std::out_of_range when this sample has
  // fewer values than `other`.
  double distance(_KnnData other) const;
};

class _Knn {
 public:
  // The label with the most votes among the k samples of `data` nearest to `query`; a tie goes to
  // the label first in byte order, and among equally distant samples the later one is nearer.
  // An empty string when k is 0 or `data` is empty; a k beyond the rows votes over all rows.
  static std::string getNeighbours(_KnnData query, std::vector<_KnnData> data, size_t k);
};

// A k-nearest-neighbour vote on Euclidean distance. Fit once, then predict.
class EuclidClassifier {
 public:
  std::vector<_KnnData> data;
  std::vector<std::string> labels;

  // Row i of `features` has label i; fewer labels than rows raises std::out_of_range.
  void fit(std::vector<std::vector<float>> features, std::vector<std::string> labels);
  // A negative k raises std::invalid_argument.
  std::string predict(std::vector<float> features, int k);
};
