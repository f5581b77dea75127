#pragma once

#include <map>
#include <string>
#include <vector>

#include <libsvm/svm.h>

#include "analysis/feature_scaling.h"

// A C-support-vector classifier over labelled feature rows, with a probability model trained only
// for a caller that asks for estimates. Construct, train once, predict once. libsvm's own messages are silenced from the first construction on
// (the setting is process-wide in libsvm).
//
// The classifier works on the features scaled to [-1, 1] by the range of the training rows, and
// scales each query the same way. On the raw J-coupling pairs (up to about 20 Hz) the polynomial
// kernel of degree 3 reaches about 10^6, and when the rows of a title are spread (spurious pairs,
// one title given to unlike recordings) libsvm's solver does not converge: it runs to its limit of
// ten million iterations, minutes on a table of a hundred rows. Scaled, the same table trains in a
// few milliseconds, and titles whose rows lie together are told apart as before: scaling each
// feature by one linear map keeps which rows lie near which.
class SVM {
 public:
  // libsvm's kernel cache, in megabytes.
  static constexpr int kCacheMegabytes = 100;

  // Class number of each label, 0, 1, 2, ... in order of first appearance, and the inverse.
  std::map<std::string, int> labelToId;
  std::map<int, std::string> idToLabel;

  // kernelType: libsvm's kernel (0 linear, 1 polynomial, 2 radial, 3 sigmoid).
  explicit SVM(int kernelType);
  ~SVM();
  SVM(const SVM&) = delete;
  SVM& operator=(const SVM&) = delete;

  // Row i of `features` has label i. All rows must have the length of the first one. Raises
  // std::out_of_range for no rows or fewer labels than rows and std::invalid_argument for rows
  // of unequal length or a kernel that does not apply to feature rows, before anything changes.
  void train(std::vector<std::vector<float>> features, std::vector<std::string> labels);

  // The label of the class that the decision values choose for the first values of `features`, as
  // many as the training rows hold (values past them have nothing to be compared with). When
  // `probabilities` is given, *probabilities points to the caller's buffer of one double per class,
  // which receives libsvm's probability estimates; the probability model is trained for them first
  // (the answer stays the one the decision values give).
  std::string predict(std::vector<float> features, double** probabilities = nullptr);

  // Whether the model holds libsvm's probability model: only once predict was asked for estimates.
  bool hasProbabilityModel() const;

 private:
  svm_parameter param{};
  svm_problem problem{};
  svm_model* model = nullptr;
  // All training rows, one after another, each ended by a node with index -1; the model's
  // support vectors point into it.
  std::vector<svm_node> nodes;
  std::vector<double> targets;
  std::vector<svm_node*> rows;
  FeatureScaling scaling;
};
