#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

#include <SQLiteCpp/Database.h>

#include "analysis/molecule_table.h"

// The memory that the reads of the molecule table and the matchers take at their peak, in bytes,
// planned from the size or the shape of the table before anything is read or trained.

// The memory available, in bytes, to work that needs `needed` bytes at its peak.
using MemoryFor = std::function<std::size_t(std::size_t needed)>;

// Reading the rows, fitting the Euclidean vote on them, counting their titles and the copy of them
// that a vote makes.
std::size_t rowsMemory(const TableSize& size);

// Reading the distinct titles into a list.
std::size_t titlesMemory(const TableSize& size);

// Training the SVM on the rows, besides the rows kept for the vote. libsvm trains one problem for
// each pair of titles and keeps, until the model is made, each one's decision function; each row has
// a multiplier in each pair of its title and a coefficient against every other title in the model;
// the kernel cache of a problem grows with the square of its rows, up to the cache size.
std::size_t svmTrainingMemory(const TableShape& shape);

// A read or a training that the memory available cannot hold, refused before anything is allocated
// for it.
class TrainingTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises TrainingTooLarge when `needed` bytes do not fit in what `memoryFor` finds available. The
// message begins with `table` (what the table holds), names the `work` and both figures, and says
// what to do.
void requireMemoryFor(std::size_t needed, const MemoryFor& memoryFor, const std::string& table, const char* work);

// The size of the table read through `connection`, once the memory that `plan` gives for `work` on a
// table of that size fits in what `memoryFor` finds available; else raises TrainingTooLarge.
TableSize plannedSize(SQLite::Database& connection, std::size_t (*plan)(const TableSize&), const MemoryFor& memoryFor,
                      const char* work);

// What a table of `shape` holds, for requireMemoryFor: its rows and titles.
std::string shapeText(const SQLite::Database& connection, const TableShape& shape);
