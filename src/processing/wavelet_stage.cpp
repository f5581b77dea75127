#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "core/custom_math.h"
#include "processing/processor.h"

namespace {

// Edges of the J-coupling band kept in every wavelet row, in Hz from the main line.
constexpr float kBandInner = 0.9f;
constexpr float kBandOuter = 20.0f;

// Mexican-hat rows of the real parts for the widths 1 ... n-1; no rows is an error.
std::vector<std::vector<float>> waveletRows(const Spectrum& spectrum, int n) {
  const std::vector<float> widths = Math::linspace(1.0f, static_cast<float>(n), n - 1);
  std::vector<std::vector<float>> rows = Math::cwt(reals(spectrum.values), widths);
  if (rows.empty()) throw std::out_of_range("wavelet transform without rows");
  return rows;
}

// Normalises every row; when sums is given, sums[i] becomes the sum of row i. A row takes
// microseconds, too little to spread over threads.
void normalizeRows(const std::vector<float>& freqs, std::vector<std::vector<float>>& rows,
                   std::vector<float>* sums) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<float>& row = rows[i];
    Processor::normalizeCWT(freqs, row, kBandInner, kBandOuter);
    if (sums != nullptr) {
      double sum = 0.0;
      for (const float v : row) sum += v;
      (*sums)[i] = static_cast<float>(sum);
    }
  }
}

}  // namespace

void Processor::normalizeCWT(std::vector<float> freqs, std::vector<float>& row, float a, float b) {
  const int center = std::max(Math::findNearestNeighbourIndex(0.0f, freqs), 0);
  const int inner = std::max(Math::findNearestNeighbourIndex(-a, freqs), 0);
  const int outer = std::max(Math::findNearestNeighbourIndex(-b, freqs), 0);

  // Indices are mirrored about the grid point of 0 Hz; the mirrored ends are exclusive. A mirror
  // past the axis' end (a spectrum that ends just above 0 Hz) stops at that end.
  const int innerMirror = std::clamp(2 * center - inner, 0, static_cast<int>(freqs.size()));
  for (int k = inner; k < innerMirror; ++k) row.at(static_cast<std::size_t>(k)) = 0.0f;
  for (int k = 0; k < outer; ++k) row.at(static_cast<std::size_t>(k)) = 0.0f;
  const auto outerMirror = static_cast<std::size_t>(std::max(2 * center - outer, 0));
  for (std::size_t k = outerMirror; k < row.size(); ++k) row[k] = 0.0f;

  // Negative values and NaN become 0.
  for (float& v : row) v = v > 0.0f ? v : 0.0f;
}

std::pair<int, std::vector<float>> Processor::findOptimalCwt(Spectrum spectrum, int n) {
  std::vector<std::vector<float>> rows = waveletRows(spectrum, n);
  std::vector<float> scores(rows.size(), 0.0f);
  normalizeRows(spectrum.freqs, rows, &scores);
  const auto best = static_cast<int>(std::max_element(scores.begin(), scores.end()) - scores.begin());
  return {best, rows.at(static_cast<std::size_t>(best))};
}

std::vector<float> Processor::integralCWT(Spectrum spectrum, int n) {
  std::vector<std::vector<float>> rows = waveletRows(spectrum, n);
  normalizeRows(spectrum.freqs, rows, nullptr);
  std::vector<float> total = rows.front();
  for (std::size_t j = 1; j < rows.size(); ++j) {
    // Every row has the length of the spectrum.
    const std::vector<float>& row = rows[j];
    for (std::size_t k = 0; k < total.size(); ++k) total[k] += row[k];
  }
  return total;
}
