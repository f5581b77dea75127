/*
 * Keeps a Euclidean vote and an SVM trained on the molecule table between matches, all under one
 * mutex. Each match first calls keepRowsOf. It compares the table's state with the kept one and
 * reads the rows again, emptying both classifiers, only when the state changed. svmMatch then
 * trains the SVM only when none is kept or another kernel is asked for. A read that leaves rows
 * out keeps a notice until takeLeftOutNotice hands it out.
 */
#include "analysis/kept_classifiers.h"

#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "core/frequency_axis.h"

namespace {

const std::string kNeedMoreData = "<need more data>";

// What the user is told of the rows a read left out: how many, and why.
std::string leftOutText(const RowsLeftOut& leftOut, const SQLite::Database& connection) {
  std::vector<std::string> reasons;
  if (leftOut.notNumbers > 0) {
    reasons.push_back(fmt::format("{} whose first J-coupling pair is not two finite numbers", leftOut.notNumbers));
  }
  if (leftOut.outsideBand > 0) {
    reasons.push_back(fmt::format("{} whose first pair lies outside {} to {} Hz, where every recording has its pairs",
                                  leftOut.outsideBand, kResultBandLow, kResultBandHigh));
  }
  if (leftOut.untitled > 0) reasons.push_back(fmt::format("{} without a title", leftOut.untitled));
  return fmt::format("The {} holds {} rows that take no part in matching: {}; the other rows are matched as "
                     "usual. Correct or remove those rows with another program, or restore the file from a copy",
                     databaseName(connection), leftOut.total(), fmt::join(reasons, ", "));
}

}  // namespace

std::string KeptClassifiers::svmMatch(const std::shared_ptr<SQLite::Database>& connection, const std::string& query,
                                      const std::vector<float>& fingerprint, int kernelType,
                                      const MemoryFor& memoryFor) {
  const std::lock_guard<std::mutex> lock(mutex_);
  keepRowsOf(connection, query, memoryFor);
  // Checked after keepRowsOf, so even an empty fingerprint refreshes the rows and the notice.
  if (fingerprint.empty() || vote_.data.empty()) return kNeedMoreData;
  // Only one SVM is kept, so alternating kernels trains again on each switch.
  if (svm_ == nullptr || svmKernel_ != kernelType) {
    // Reset before the memory check, so a refusal leaves no SVM and the next call tries again.
    svm_.reset();
    requireMemoryFor(svmTrainingMemory(shape_), memoryFor, shapeText(*connection, shape_), "training the SVM on them");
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

std::string KeptClassifiers::takeLeftOutNotice() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The exchange empties the notice as it hands it out, so each one is told once.
  return std::exchange(leftOutNotice_, std::string());
}

void KeptClassifiers::keepRowsOf(const std::shared_ptr<SQLite::Database>& connection, const std::string& query,
                                 const MemoryFor& memoryFor) {
  const ReadSnapshot snapshot(*connection);
  requireTable(*connection);
  // Read inside the snapshot, so the state belongs to the same file state as the rows read below.
  const TableState state = readTableState(connection);
  // The same connection, commits by others and own changes mean the kept classifiers still hold
  // these rows.
  if (haveRows_ && state.sameAs(state_)) return;
  // Emptied before anything can throw, so a failed read leaves nothing that passes as current.
  haveRows_ = false;
  svm_.reset();
  vote_ = EuclidClassifier();
  const TableSize size = plannedSize(*connection, rowsMemory, memoryFor, "reading them");
  TrainData rows = readTrainData(*connection, query, size);
  // Cleared on each read, so an older notice is never shown for rows that left none out.
  leftOutNotice_.clear();
  if (rows.leftOut.total() > 0) {
    leftOutNotice_ = leftOutText(rows.leftOut, *connection);
    spdlog::warn("{}", leftOutNotice_);
  }
  shape_ = shapeOf(rows);
  vote_.fit(std::move(rows.features), std::move(rows.labels));
  state_ = state;
  haveRows_ = true;
  ++trainings_;
}
