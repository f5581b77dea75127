#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "analysis/euclid_classifier.h"
#include "analysis/molecule_table.h"
#include "analysis/svm.h"
#include "analysis/training_memory.h"

// The classifiers of the molecule matches, trained on the molecule table and kept while it holds
// the same rows, so that the next opening, re-analysis or report does not train them again (the
// SVM's training grows with the square of the titles). The rows are read again, and the
// classifiers trained again, when the table is read through another connection (the file was
// opened again) or changed since (a row added here or by another program).
//
// Safe to use from several threads at once: one match at a time reads, trains and answers; another
// waits for it and then answers from what it kept. Reading and training are planned against the
// memory available first: one that does not fit raises TrainingTooLarge before it allocates.
// Every read first checks, in the snapshot it reads, that the table is still a table (another
// program may swap a view in while the file is open). Rows that are not numbers, lie outside the
// band of a recording's pairs or have no title take no part (see RowsLeftOut); each read that
// leaves some out logs how many and keeps a notice of it for the caller to show.
class KeptClassifiers {
 public:
  // The title that the SVM of libsvm kernel `kernelType` or the Euclidean vote over the `k` nearest
  // rows gives `fingerprint`, read through `connection` by `query` (the SELECT of the eight stored
  // columns), or "<need more data>" when the fingerprint or the table is empty. `memoryFor` is
  // asked only when the rows are read or the SVM is trained.
  std::string svmMatch(const std::shared_ptr<SQLite::Database>& connection, const std::string& query,
                       const std::vector<float>& fingerprint, int kernelType, const MemoryFor& memoryFor);
  std::string euclidMatch(const std::shared_ptr<SQLite::Database>& connection, const std::string& query,
                          const std::vector<float>& fingerprint, int k, const MemoryFor& memoryFor);

  // How many times the rows were read for the vote and the SVM trained, so far.
  std::size_t trainings() const;

  // What the last read of the rows left out, said for the user, once; empty when it left out none
  // or was told already.
  std::string takeLeftOutNotice();

 private:
  // Reads the rows into the vote again unless they are the rows of the table's state now.
  void keepRowsOf(const std::shared_ptr<SQLite::Database>& connection, const std::string& query,
                  const MemoryFor& memoryFor);

  mutable std::mutex mutex_;
  bool haveRows_ = false;
  TableState state_;
  TableShape shape_;
  EuclidClassifier vote_;
  std::unique_ptr<SVM> svm_;
  int svmKernel_ = 0;
  std::size_t trainings_ = 0;
  std::string leftOutNotice_;
};
