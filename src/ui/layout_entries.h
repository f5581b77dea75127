#pragma once

#include <string>
#include <vector>

// The entries of a window layout text ("imgui.ini") that Dear ImGui can take. The library trusts
// its layout file: a table entry with a negative column count crashes it, a huge one makes it
// allocate gigabytes, and a zero or non-finite column weight stops it at an assertion. A layout
// read from disk goes through `usableLayout` first.
namespace UI {

struct UsableLayout {
  std::string text;                  // the layout without the entries and lines dropped
  std::vector<std::string> dropped;  // the header of each entry dropped and each line dropped, in order
};

// Keeps the "[Type][Name]" entries and "Key=Value" lines of `text` that Dear ImGui can take: a
// table entry with 1 to the library's maximum of columns, table lines with finite, positive sizes
// and column indices below the entry's count, window positions and sizes within the range the
// library stores. An entry whose header is out of range or malformed is dropped with its lines;
// entries of other types pass unchanged. Lines end at '\n' or '\r', as the library reads them.
UsableLayout usableLayout(const std::string& text);

}  // namespace UI
