/*
 * Fitting pairs each feature row with its label as a sample; predicting wraps the query as a
 * sample labelled "?" and hands it, the samples and k to _Knn::getNeighbours. That function keeps
 * the k nearest rows in slots sorted by distance, counts their labels in an ordered map and
 * returns the most voted one.
 */
#include "analysis/euclid_classifier.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

_KnnData::_KnnData(std::vector<float> features, std::string label)
    : features(std::move(features)), label(std::move(label)) {}

double _KnnData::distance(_KnnData other) const {
  double sum = 0.0;
  // Runs over the values of the stored row, while the query is indexed with at(), so a stored row
  // longer than the query raises.
  for (size_t j = 0; j < other.features.size(); ++j) {
    const double d = other.features[j] - features.at(j);
    sum += d * d;
  }
  return std::sqrt(sum);
}

std::string _Knn::getNeighbours(_KnnData query, std::vector<_KnnData> data, size_t k) {
  // More slots than rows would stay empty: a k from a damaged settings file allocates no more.
  k = std::min(k, data.size());
  // Slots ordered by ascending distance; row -1 marks an empty slot.
  std::vector<double> distances(k, 0.0);
  std::vector<int> rows(k, -1);
  for (size_t i = 0; i < data.size(); ++i) {
    const double d = query.distance(data[i]);
    size_t p = 0;
    while (p < k && rows[p] != -1 && distances[p] < d) ++p;
    if (p == k) continue;
    // Shifts the farther slots back by one, dropping the last.
    for (size_t s = k - 1; s > p; --s) {
      distances[s] = distances[s - 1];
      rows[s] = rows[s - 1];
    }
    distances[p] = d;
    rows[p] = static_cast<int>(i);
  }

  std::map<std::string, int> votes;
  for (size_t p = 0; p < k && rows[p] != -1; ++p) ++votes[data[static_cast<size_t>(rows[p])].label];

  std::string winner;
  int best = -1;
  for (const auto& [label, count] : votes) {
    if (count > best) {
      best = count;
      winner = label;
    }
  }
  return winner;
}

void EuclidClassifier::fit(std::vector<std::vector<float>> features,
                           std::vector<std::string> labels) {
  std::vector<_KnnData> samples;
  samples.reserve(features.size());
  for (size_t i = 0; i < features.size(); ++i) samples.emplace_back(features[i], labels.at(i));
  data = std::move(samples);
  this->labels = std::move(labels);
}

std::string EuclidClassifier::predict(std::vector<float> features, int k) {
  if (k < 0) throw std::invalid_argument(fmt::format("Negative neighbour count k = {}", k));
  return _Knn::getNeighbours(_KnnData(std::move(features), "?"), data, static_cast<size_t>(k));
}
