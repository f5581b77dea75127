/*
 * Detects the signal table's header with the CSV library's own header parser, so a file is
 * recognised by the rules its reader later applies. beginsWithTableHeader turns the parser's error
 * into false.
 */
#include "analysis/table_format.h"

#include <cstring>
#include <string>

std::vector<int> tableColumnOrder(char* header) {
  const std::string names[kTableColumns] = {"time", "value", "copy"};
  std::vector<int> order;
  io::detail::parse_header_line<kTableColumns, TableTrim, TableQuote>(header, order, names, io::ignore_extra_column);
  return order;
}

bool beginsWithTableHeader(const char* bytes, std::size_t count) {
  constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  constexpr std::size_t kMarkBytes = sizeof kByteOrderMark - 1;
  const std::size_t start = count >= kMarkBytes && std::memcmp(bytes, kByteOrderMark, kMarkBytes) == 0 ? kMarkBytes : 0;
  const void* lineBreak = std::memchr(bytes + start, '\n', count - start);
  if (lineBreak == nullptr) return false;
  std::string line(bytes + start, static_cast<const char*>(lineBreak));
  // A header ended by "\r\n" still holds the '\r' here, and it would stay on the last column name.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  try {
    tableColumnOrder(line.data());
    return true;
  } catch (const io::error::base&) {
    return false;
  }
}
