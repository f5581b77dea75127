/*
 * Training loads a numeric matrix file, keeps every column but the last as normalized features and
 * the last as unsigned labels. Classifying normalizes the query and checks that the shapes and k
 * agree; Distance then ranks each row by Manhattan or Euclidean distance and votes over the k
 * nearest. Each failed check writes a debug block to standard error and returns 0 instead of
 * raising.
 */
#include "analysis/fast_knn.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <stdexcept>

namespace {

// Writes one debug block to standard error: local time, source file, line and operation, then the
// message.
void debugBlock(int line, const char* operation, const char* message) {
  const std::time_t now = std::time(nullptr);
  char when[32] = {};
  // ctime_r's text ends with a newline; printing its length minus one characters drops it, and the
  // 32-byte buffer exceeds the 26 bytes it needs.
  ctime_r(&now, when);
  std::fprintf(stderr, "\n--- DEBUG-START ---\n\n %.*s %s[%d] %s(): \n",
               static_cast<int>(std::char_traits<char>::length(when)) - 1, when, __FILE__, line,
               operation);
  std::fprintf(stderr, "%s", message);
  std::fprintf(stderr, "\n\n--- DEBUG-END ---\n");
}

}  // namespace

void FastKNN::train(std::string path) {
  dataset.reset();
  dataset.load(path);
  if (dataset.n_rows < 1 || dataset.n_cols < 2) {
    throw std::logic_error("Mat::submat(): indices out of bounds or incorrectly used");
  }
  features = normalizer.normalize(arma::Mat<double>(dataset.head_cols(dataset.n_cols - 1)));
  labels = arma::conv_to<arma::Col<arma::u64>>::from(dataset.tail_cols(1));
}

int FastKNN::Classify(std::string method, arma::Row<double> query, unsigned int k) {
  this->query = normalizer.normalize(query);
  this->k = k;
  this->method = method;
  if (features.n_rows != labels.n_elem) {
    debugBlock(85, "Classify", "Error: DataSet have diferent size of classes of label input...");
    return 0;
  }
  if (features.n_cols != this->query.n_cols) {
    debugBlock(91, "Classify", "Error: Input need same rows of Dataset");
    return 0;
  }
  if (k > features.n_rows) {
    debugBlock(97, "Classify", "Error: K value must be less than dataset rows");
    return 0;
  }
  if (method.find("manhattan") != std::string::npos ||
      method.find("euclidean") != std::string::npos) {
    return Distance();
  }
  return 0;
}

int FastKNN::Distance() {
  const arma::Mat<double> d = features - arma::repmat(query, features.n_rows, 1);
  arma::Col<double> distances;
  if (method.find("manhattan") != std::string::npos) {
    distances = arma::sum(arma::abs(d), 1);
  } else {
    distances = arma::sqrt(arma::sum(arma::square(d), 1));
  }
  const arma::uvec order = arma::sort_index(distances);

  std::map<arma::u64, int> votes;
  int leaderCount = -1;
  arma::u64 leader = 0;
  for (unsigned int i = 0; i < k; ++i) {
    const arma::u64 label = labels(order(i));
    const int count = ++votes[label];
    // The leader changes only when a count strictly exceeds it, so on a tie the label that reached
    // it first, the nearer one, stays: labels 3, 5, 5 lead with 3, then 5.
    if (count > leaderCount) {
      leaderCount = count;
      leader = label;
    }
  }
  if (leaderCount < 0) {
    debugBlock(58, "Distance", "Error: Max of classes cannot  be negative");
    return 0;
  }
  return static_cast<int>(leader);
}
