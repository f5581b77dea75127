#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What reading the signal files of a recording holds at once, counted before any file is read
// whole. Reading keeps to it: it counts the room of the samples as it makes it (see
// ReadingBudget), so that files that hold more than their plan cannot take more memory than the
// plan was allowed.
struct ReadPlan {
  // The samples each file may hold: a proprietary file as many as its header announces and its
  // size has records for; a text table as many as its size has rows at the length of the rows of
  // the recording's tables, sampled in a few of them: their first blocks for its first block,
  // blocks spread over the rest of them for its rest; never
  // more than the readers take (kMaxSignalSamples), since they refuse a larger file before holding
  // its samples.
  std::vector<std::size_t> samples;
  // Every signal, what the list of files and their reasons hold, and on each thread its stack, the
  // reader's buffers and, for text tables, the copy of a signal whose room is grown or trimmed.
  std::size_t bytes = 0;
  // The part of `bytes` that the threads hold whatever the number of files.
  std::size_t threadBytes = 0;
  // The part of `bytes` that the room of the signals takes: their samples and the copies of the
  // threads. Reading counts this part as it goes.
  std::size_t roomBytes = 0;
};

// The plan of reading `files` (all proprietary or all text tables) on `threads` threads.
ReadPlan planReading(const std::vector<std::string>& files, bool proprietary, std::size_t threads);

// Why reading `folder` by the plan is refused when it takes more than the usable share of
// `available` bytes (see usableMemory): the folder, what reading needs and how many of its files
// would fit; nothing when it fits.
std::optional<std::string> readingRefusal(const std::string& folder, const ReadPlan& plan, std::size_t available);
