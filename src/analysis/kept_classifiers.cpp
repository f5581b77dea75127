#include "analysis/kept_classifiers.h"

#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "analysis/training_memory.h"
#include "core/memory_policy.h"

namespace {

const std::string kNeedMoreData = "<need more data>";

void requireFits(std::size_t needed, const KeptClassifiers::MemoryFor& memoryFor, const char* work,
                 const TableShape& shape, const SQLite::Database& connection) {
  const std::size_t available = memoryFor(needed);
  if (needed <= available) return;
  throw TrainingTooLarge(fmt::format(
      "The {} holds {} rows of {} titles: {} needs about {} of memory, and {} is available; close other programs "
      "to free memory, or match against a database with fewer titles",
      databaseName(connection), shape.rows, shape.titles, work, memoryText(needed), memoryText(available)));
}

}  // namespace

std::string KeptClassifiers::svmMatch(const std::shared_ptr<SQLite::Database>& connection, const std::string& query,
                                      const std::vector<float>& fingerprint, int kernelType,
                                      const MemoryFor& memoryFor) {
  const std::lock_guard<std::mutex> lock(mutex_);
  keepRowsOf(connection, query, memoryFor);
  if (fingerprint.empty() || vote_.data.empty()) return kNeedMoreData;
  if (svm_ == nullptr || svmKernel_ != kernelType) {
    svm_.reset();
    requireFits(svmTrainingMemory(shape_), memoryFor, "training the SVM on them", shape_, *connection);
    std::vector<std::vector<float>> features;
    features.reserve(vote_.data.size());
    for (const _KnnData& row : vote_.data) features.push_back(row.features);
    spdlog::info("Training the SVM on {} rows of {} titles", shape_.rows, shape_.titles);
    auto svm = std::make_unique<SVM>(kernelType);
    svm->train(std::move(features), vote_.labels);
    svm_ = std::move(svm);
    svmKernel_ = kernelType;
    ++trainings_;
  }
  return svm_->predict(fingerprint);
}

std::string KeptClassifiers::euclidMatch(const std::shared_ptr<SQLite::Database>& connection,
                                         const std::string& query, const std::vector<float>& fingerprint, int k,
                                         const MemoryFor& memoryFor) {
  const std::lock_guard<std::mutex> lock(mutex_);
  keepRowsOf(connection, query, memoryFor);
  if (fingerprint.empty() || vote_.data.empty()) return kNeedMoreData;
  return vote_.predict(fingerprint, k);
}

std::size_t KeptClassifiers::trainings() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return trainings_;
}

void KeptClassifiers::keepRowsOf(const std::shared_ptr<SQLite::Database>& connection, const std::string& query,
                                 const MemoryFor& memoryFor) {
  const ReadSnapshot snapshot(*connection);
  const TableState state = readTableState(connection);
  if (haveRows_ && state.sameAs(state_)) return;
  haveRows_ = false;
  svm_.reset();
  vote_ = EuclidClassifier();
  const TableShape shape = readTableShape(*connection);
  requireFits(rowsMemory(shape), memoryFor, "reading them", shape, *connection);
  TrainData rows = readTrainData(*connection, query);
  vote_.fit(std::move(rows.features), std::move(rows.labels));
  state_ = state;
  shape_ = shape;
  haveRows_ = true;
  ++trainings_;
}
