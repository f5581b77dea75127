#include "ui/top_row_layout.h"

#include <algorithm>

namespace UI {

namespace {

// The second column's part of what the first column leaves.
float middleShare(const TopRowLayout::Borders& borders) {
  const float rest = 1.0f - borders[0];
  return rest > 0.0f ? std::clamp((borders[1] - borders[0]) / rest, 0.0f, 1.0f) : 0.5f;
}

}  // namespace

TopRowLayout::Borders TopRowLayout::place(const Borders& current, const Row& row) {
  if (current != shown_) {
    if (current[0] != shown_[0] || current[0] == parts_[0]) {
      parts_ = current;  // a drag of the first border (which moves the second along), or the first layout
    } else {
      // The second border dragged while a narrow window widens the first column: the rest is split
      // as the user sees it.
      parts_[1] = parts_[0] + (1.0f - parts_[0]) * middleShare(current);
    }
  }

  const float width = std::max(row.width, 1.0f);
  const float minPart = row.minWidth / width;
  float first = std::max(parts_[0], row.firstMinWidth / width);
  first = std::max(std::min(first, 1.0f - 2.0f * minPart), 0.0f);
  float second = first == parts_[0] ? parts_[1] : first + (1.0f - first) * middleShare(parts_);
  second = std::min(std::max(second, first + minPart), 1.0f - minPart);
  shown_ = {first, std::clamp(second, first, 1.0f)};
  return shown_;
}

}  // namespace UI
