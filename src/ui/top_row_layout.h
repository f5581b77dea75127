#pragma once

#include <array>

namespace UI {

// The main view's top row: the path field with the buttons, the match table and the J-coupling
// table, in three columns. The row keeps its proportions at every window size: the first column's
// part of the row's width, and how the other two columns share what it leaves. A window too narrow
// for the first column's buttons widens that column only for as long as it is that narrow, so a
// resize back shows the row as it was. Borders moved by hand become the row's proportions.
class TopRowLayout {
 public:
  // Where the second and the third column begin, as parts of the row's width (0 to 1).
  using Borders = std::array<float, 2>;

  struct Row {
    float width;          // pixels from the row's left edge to its right edge
    float firstMinWidth;  // what the first column needs for its row of buttons
    float minWidth;       // the least width of every column
  };

  // The borders to show in `row`, given the borders as they stand. Borders that differ from those
  // returned last time were set elsewhere (by a drag, or when the row was first laid out) and
  // become the row's proportions.
  Borders place(const Borders& current, const Row& row);

 private:
  Borders parts_{1.0f / 3.0f, 2.0f / 3.0f};  // the borders wherever no column needs widening
  Borders shown_{-1.0f, -1.0f};              // the borders returned last time; none yet
};

}  // namespace UI
