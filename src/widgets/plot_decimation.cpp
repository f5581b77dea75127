#include "widgets/plot_decimation.h"

namespace Plot {

// Thins a line to a point budget by even index sampling: 10 points into 4 gives step 3 and keeps
// indices 0, 3, 6 and 9, both ends included.
void ThinToBudget(std::vector<ImVec2>& points, std::size_t maxPoints) {
    if (points.size() <= maxPoints) return;
    if (maxPoints < 2) {
        points.resize(maxPoints);
        return;
    }
    std::vector<ImVec2> kept;
    kept.reserve(maxPoints);
    const double step = static_cast<double>(points.size() - 1) / (maxPoints - 1);
    for (std::size_t k = 0; k < maxPoints; ++k) {
        kept.push_back(points[static_cast<std::size_t>(k * step + 0.5)]);
    }
    points.swap(kept);
}

}  // namespace Plot
