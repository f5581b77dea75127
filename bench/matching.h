#pragma once

#include <vector>

#include "stage_log.h"

namespace Bench {

// Opens a small text recording against molecule databases of each count of `titles` (one row per
// title), of 1,000 titles of 3 rows each and of 20 titles of 5 rows spread over the range, with the default thread count of a
// job, twice: the first opening trains the classifiers,
// the repeated one answers from the kept ones. Prints one row per count: the memory planned for
// the SVM's training, the opening and its stage "Matching" each time, and the peak resident
// memory of the first opening.
void runMatching(const std::vector<int>& titles, StageLog& stageLog);

}  // namespace Bench
