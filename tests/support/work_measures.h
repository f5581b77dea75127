#pragma once

#include <cstdint>
#include <functional>

// Measures of work that do not depend on how busy the machine is, for tests that run beside other
// programs and under the sanitizers: the processor time of the calling thread (a wall clock also
// counts the time other programs hold the processors) and the bytes a process reads.
namespace TestSupport {

// How many times more processor time the calling thread spends on `large` than on `small`: the
// least of a few runs of each, so that a run slowed by a program sharing its core or caches counts
// less. For a case ten times the size of the other, work that grows in proportion to the size
// gives about 10, work that grows with its square about 100.
double growthOf(const std::function<void()>& small, const std::function<void()>& large);

// Bounds on growthOf for a case ten times the size of the other. Work that does not grow with the
// size stays below the first (about 1), work that grows in proportion to it does not (about 10);
// work that grows in proportion stays below the second (about 10, somewhat more where the larger
// case outgrows the caches), work that grows with the square does not (about 100).
inline constexpr double kConstantGrowthBound = 3.0;
inline constexpr double kLinearGrowthBound = 35.0;

// The bytes that this process reads from files while `work` runs (whatever the page cache held).
std::uint64_t bytesReadBy(const std::function<void()>& work);

}  // namespace TestSupport
