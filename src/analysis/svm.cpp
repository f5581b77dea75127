#include "analysis/svm.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace {

void silentPrint(const char* /*message*/) {}

}  // namespace

SVM::SVM(int kernelType) {
  param.svm_type = C_SVC;
  param.kernel_type = kernelType;
  param.degree = 3;
  param.gamma = 10.0;  // replaced by train
  param.coef0 = 0.0;
  param.cache_size = kCacheMegabytes;
  // libsvm's usual tolerance. The cost bounds how far one row may move the boundary: 0 bounds every
  // multiplier at 0, so the model answers the same class whatever the query. On the features
  // scaled to [-1, 1] the kernel values are small (the polynomial kernel is at most 1), and
  // libsvm's usual cost of 1 lets a title of one row among titles of several rows lose even its
  // own point; with 1000 such a title keeps it nearly everywhere in the range, and the solver
  // still ends in a fraction of a second on a few hundred rows spread all over the range.
  param.eps = 0.001;
  param.C = 1000.0;
  param.nr_weight = 0;
  param.weight_label = nullptr;
  param.weight = nullptr;
  param.nu = 0.05;
  param.p = 0.001;
  param.shrinking = 1;
  // The class comes from the decision values; the probability model (an internal five-fold
  // cross-validation of every pair of titles, several times the training's work) is fitted only
  // once a caller asks predict for estimates. It leaves the decision values as they are.
  param.probability = 0;
  svm_set_print_string_function(&silentPrint);
}

SVM::~SVM() { svm_free_and_destroy_model(&model); }

void SVM::train(std::vector<std::vector<float>> features, std::vector<std::string> labels) {
  const size_t n = features.at(0).size();
  if (labels.size() < features.size()) {
    throw std::out_of_range(
        fmt::format("SVM training: {} labels for {} rows", labels.size(), features.size()));
  }
  for (const auto& row : features) {
    if (row.size() != n) {
      throw std::invalid_argument(
          fmt::format("SVM training rows differ in length ({} and {})", n, row.size()));
    }
  }
  // A precomputed kernel reads its rows as kernel values and indices, which feature rows are not.
  if (param.kernel_type < LINEAR || param.kernel_type >= PRECOMPUTED) {
    throw std::invalid_argument(fmt::format("Unsupported SVM kernel type {}", param.kernel_type));
  }

  const size_t l = features.size();
  labelToId.clear();
  idToLabel.clear();
  targets.assign(l, 0.0);
  for (size_t i = 0; i < l; ++i) {
    const auto [it, isNew] = labelToId.try_emplace(labels[i], static_cast<int>(labelToId.size()));
    if (isNew) idToLabel[it->second] = it->first;
    targets[i] = it->second;
  }

  param.gamma = 1.0 / static_cast<double>(n);

  scaling = FeatureScaling(features, n);
  nodes.assign((n + 1) * l, svm_node{});
  rows.assign(l, nullptr);
  for (size_t i = 0; i < l; ++i) {
    svm_node* row = &nodes[i * (n + 1)];
    for (size_t j = 0; j < n; ++j) row[j] = {static_cast<int>(j + 1), scaling.scaled(j, features[i][j])};
    row[n] = {-1, 0.0};
    rows[i] = row;
  }
  problem.l = static_cast<int>(l);
  problem.y = targets.data();
  problem.x = rows.data();

  svm_free_and_destroy_model(&model);
  model = svm_train(&problem, &param);
}

bool SVM::hasProbabilityModel() const { return model != nullptr && svm_check_probability_model(model) != 0; }

std::string SVM::predict(std::vector<float> features, double** probabilities) {
  const size_t n = std::min(features.size(), scaling.width());
  std::vector<svm_node> query;
  query.reserve(n + 1);
  for (size_t j = 0; j < n; ++j) query.push_back({static_cast<int>(j + 1), scaling.scaled(j, features[j])});
  query.push_back({-1, 0.0});

  // The class comes from the decision values. The probability model is fitted by libsvm's
  // internal cross-validation, which with one or two rows per label (the usual molecule table)
  // often ranks the classes backwards, so its estimates only go to a caller who asks for them, and
  // it is trained (once, on the same rows) only then.
  if (probabilities != nullptr) {
    if (!hasProbabilityModel()) {
      param.probability = 1;
      svm_free_and_destroy_model(&model);
      model = svm_train(&problem, &param);
    }
    svm_predict_probability(model, query.data(), *probabilities);
  }
  const double classId = svm_predict(model, query.data());
  return idToLabel.at(static_cast<int>(classId));
}
