#pragma once

#include <cstddef>
#include <stdexcept>

#include "analysis/molecule_table.h"

// The memory that the matchers take at their peak, in bytes, planned from the shape of the molecule
// table before anything is read or trained.

// Reading the rows, fitting the Euclidean vote on them and the copy of them that a vote makes.
std::size_t rowsMemory(const TableShape& shape);

// Training the SVM (with probability estimates) on the rows, besides the rows kept for the vote.
// libsvm trains one problem for each pair of titles and keeps, until the model is made, each one's
// decision function and probability parameters; each row has a multiplier in each pair of its
// title and a coefficient against every other title in the model; the kernel cache of a problem
// grows with the square of its rows, up to the cache size.
std::size_t svmTrainingMemory(const TableShape& shape);

// A training that the memory available cannot hold, refused before anything is allocated for it.
class TrainingTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
