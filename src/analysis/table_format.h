#pragma once

#include <cstddef>
#include <vector>

// The parsing rules of the text signal table, for the CSV library's own header, line and number
// parsers: three named columns, spaces and tabs trimmed around each field, ',' as separator, no
// quoting, no comment lines, overflow raising an error.
// The parser's error records copy file names with strncpy, which GCC flags when it inlines them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-truncation"
#include <limits>  // the CSV parser uses std::numeric_limits without including it
#include <libfccp/csv.h>
#pragma GCC diagnostic pop

using TableTrim = io::trim_chars<' ', '\t'>;
using TableQuote = io::no_quote_escape<','>;
using TableOverflow = io::throw_on_overflow;
inline constexpr unsigned kTableColumns = 3;

// Where the header line `header` (its text without the line break) names the columns "time",
// "value" and "copy", in that order, for the CSV library's line parser; it trims the line in
// place. Throws the library's error for a missing or a repeated column.
std::vector<int> tableColumnOrder(char* header);

// Whether the `count` bytes at `bytes`, the start of a file, begin with a whole header line of a
// signal table (after a UTF-8 byte-order mark, if any).
bool beginsWithTableHeader(const char* bytes, std::size_t count);
