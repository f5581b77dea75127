#include "ui/layout_entries.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

namespace UI {
namespace {

// The library keeps window positions and sizes as 16-bit integers; a column width or a font size
// beyond that range is no layout a screen shows either.
using WindowCoordinate = decltype(ImGuiWindowSettings::Pos.x);
constexpr int kMinCoordinate = std::numeric_limits<WindowCoordinate>::min();
constexpr int kMaxCoordinate = std::numeric_limits<WindowCoordinate>::max();
constexpr int kMaxColumns = IMGUI_TABLE_MAX_COLUMNS;

// The entry that the lines after a header belong to.
struct Entry {
  enum class Kind { Other, Window, Table, Dropped };
  Kind kind = Kind::Other;
  int columns = 0;  // of a table
};

bool startsWith(const char* line, const char* prefix) {
  return std::string_view(line).substr(0, std::char_traits<char>::length(prefix)) == prefix;
}

const char* skipBlank(const char* line) {
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

bool isHeader(const std::string& line) { return !line.empty() && line.front() == '[' && line.back() == ']'; }

// The entry a header line opens, the header split as the library splits it: the type up to the
// first ']', the name from the next '[' up to the last ']'. A header the library would not take,
// or with a column count out of its range, opens a dropped entry.
Entry headerEntry(const std::string& line) {
  const std::size_t nameEnd = line.size() - 1;
  const std::size_t typeEnd = line.find(']', 1);
  const std::size_t nameStart = typeEnd < nameEnd ? line.find('[', typeEnd + 1) : std::string::npos;
  // The library reads the type and name up to a NUL byte, which no layout holds.
  if (nameStart >= nameEnd || line.find('\0') != std::string::npos) return {Entry::Kind::Dropped};
  const std::string type = line.substr(1, typeEnd - 1);
  if (type == "Window") return {Entry::Kind::Window};
  if (type != "Table") return {Entry::Kind::Other};
  const std::string name = line.substr(nameStart + 1, nameEnd - nameStart - 1);
  ImGuiID id = 0;
  int columns = 0;
  if (std::sscanf(name.c_str(), "0x%08X,%d", &id, &columns) < 2 || columns < 1 || columns > kMaxColumns) {
    return {Entry::Kind::Dropped};
  }
  return {Entry::Kind::Table, columns};
}

bool isCoordinate(int value) { return value >= kMinCoordinate && value <= kMaxCoordinate; }

bool windowLineUsable(const char* line) {
  int x = 0;
  int y = 0;
  if (std::sscanf(line, "Pos=%i,%i", &x, &y) == 2 || std::sscanf(line, "Size=%i,%i", &x, &y) == 2) {
    return isCoordinate(x) && isCoordinate(y);
  }
  return !startsWith(line, "Pos=") && !startsWith(line, "Size=");
}

// A table line, read value by value in the order and with the formats the library reads it.
bool tableLineUsable(const char* line, int columns) {
  float f = 0.0f;
  if (std::sscanf(line, "RefScale=%f", &f) == 1) return std::isfinite(f) && f >= 1.0f && f <= kMaxCoordinate;
  int column = 0;
  int read = 0;
  if (std::sscanf(line, "Column %d%n", &column, &read) != 1) return true;  // not a line the library reads
  if (column < 0 || column >= columns) return false;
  line = skipBlank(line + read);
  const auto isColumn = [columns](int n) { return n >= 0 && n < columns; };
  ImGuiID id = 0;
  int n = 0;
  char direction = 0;
  if (std::sscanf(line, "UserID=0x%08X%n", &id, &read) == 1) line = skipBlank(line + read);
  if (std::sscanf(line, "Width=%d%n", &n, &read) == 1) {
    if (n < 0 || n > kMaxCoordinate) return false;
    line = skipBlank(line + read);
  }
  if (std::sscanf(line, "Weight=%f%n", &f, &read) == 1) {
    if (!std::isfinite(f) || f <= 0.0f || f > kMaxCoordinate) return false;
    line = skipBlank(line + read);
  }
  if (std::sscanf(line, "Visible=%d%n", &n, &read) == 1) line = skipBlank(line + read);
  if (std::sscanf(line, "Order=%d%n", &n, &read) == 1) {
    if (!isColumn(n)) return false;
    line = skipBlank(line + read);
  }
  return std::sscanf(line, "Sort=%d%c%n", &n, &direction, &read) != 2 || isColumn(n);
}

bool lineUsable(const std::string& line, const Entry& entry) {
  switch (entry.kind) {
    case Entry::Kind::Window: return windowLineUsable(line.c_str());
    case Entry::Kind::Table: return tableLineUsable(line.c_str(), entry.columns);
    case Entry::Kind::Other: return true;
    case Entry::Kind::Dropped: return false;
  }
  return false;
}

}  // namespace

UsableLayout usableLayout(const std::string& text) {
  UsableLayout usable;
  Entry entry;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const bool header = isHeader(line);
    if (header) entry = headerEntry(line);
    const bool comment = line.front() == ';';  // the library skips it
    const bool keep = comment || (header ? entry.kind != Entry::Kind::Dropped : lineUsable(line, entry));
    if (keep) {
      usable.text += line;
      usable.text += '\n';
    } else if (header || entry.kind != Entry::Kind::Dropped) {
      usable.dropped.push_back(line);  // the lines of a dropped entry go with its header
    }
  }
  return usable;
}

}  // namespace UI
