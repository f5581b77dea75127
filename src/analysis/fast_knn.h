#pragma once

#include <string>

#include <armadillo>

// Min-max normalisation of feature columns: learnt from a training matrix, then applied to rows.
template <typename T>
class NormalizerData {
 public:
  arma::Mat<T> range;
  arma::Mat<T> minimum;
  arma::Mat<T> maximum;

  // Learns the column minima and maxima of x and returns x scaled by them. A column whose values
  // are all equal divides by 0.
  arma::Mat<T> normalize(arma::Mat<T> x) {
    minimum = arma::min(x, 0);
    maximum = arma::max(x, 0);
    range = maximum - minimum;
    return (x - arma::repmat(minimum, x.n_rows, 1)) / arma::repmat(range, x.n_rows, 1);
  }

  // Applies the learnt scaling to one row.
  arma::Row<T> normalize(arma::Row<T> r) { return (r - minimum) / range; }
};

// A k-nearest-neighbour classifier over a numeric matrix file: each row one sample, every column
// but the last a feature, the last column the class (a non-negative integer). Input errors of
// Classify are written to standard error as debug blocks and answered with 0.
class FastKNN {
 public:
  NormalizerData<double> normalizer;
  std::string method;
  arma::Mat<double> features;
  arma::Mat<double> dataset;
  arma::Col<arma::u64> labels;
  arma::Row<double> query;
  unsigned int k = 0;

  // Loads the matrix file (any format Armadillo detects) and normalises its feature columns.
  // A file that cannot be read, or a matrix without a feature column, raises std::logic_error.
  void train(std::string path);

  // The class voted by the k samples nearest to `query`; `method` names the distance and must
  // contain "manhattan" or "euclidean" (otherwise 0). On a tie the class that reached the count
  // first in distance order wins.
  int Classify(std::string method, arma::Row<double> query, unsigned int k);

  // The vote for the stored query, method and k.
  int Distance();
};
