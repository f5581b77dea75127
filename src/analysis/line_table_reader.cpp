#include "analysis/line_table_reader.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <exception>
#include <fstream>
#include <system_error>
#include <utility>

#include <fast_float/fast_float.h>

#include "analysis/reader.h"
#include "processing/processor.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipDigits(const char* p, const char* end) {
  while (p != end && isDigit(*p)) ++p;
  return p;
}

struct LineFields {
  double frequency;
  double real;
  double imag;
};

// Tabs count as spaces; the fields are taken at positions 1, 3 and 5 when the line begins with a
// space, else at 0, 1 and 2. A missing field raises std::out_of_range.
LineFields parseLine(std::string line) {
  std::replace(line.begin(), line.end(), '\t', ' ');
  const std::vector<std::string> fields = fast_split(std::move(line), ' ');
  const std::size_t first = fields.at(0).empty() ? 1 : 0;
  const std::size_t stride = fields.at(0).empty() ? 2 : 1;
  return LineFields{smartParseDouble(fields.at(first)), smartParseDouble(fields.at(first + stride)),
                    smartParseDouble(fields.at(first + 2 * stride))};
}

}  // namespace

std::vector<std::string> readFileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t zero = line.find('\0');
    if (zero != std::string::npos) {
      line.resize(zero);  // a line's text ends at its first zero byte
    } else if (!file.eof()) {
      line.push_back('\n');
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> fast_split(std::string text, char delimiter) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t end = text.find(delimiter); end != std::string::npos; end = text.find(delimiter, start)) {
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

double smartParseDouble(std::string text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  if (p != end && *p == '-') ++p;
  // The integer part: "0" alone, or digits that do not start with '0'.
  if (p == end || !isDigit(*p)) return 0.0;
  if (*p == '0') {
    ++p;
    if (p != end && isDigit(*p)) return 0.0;
  } else {
    p = skipDigits(p, end);
  }
  // A fraction holds at least one digit.
  if (p != end && *p == '.') {
    if (++p == end || !isDigit(*p)) return 0.0;
    p = skipDigits(p, end);
  }
  // An exponent holds at least one digit after its optional sign.
  if (p != end && (*p == 'e' || *p == 'E')) {
    if (++p != end && (*p == '-' || *p == '+')) ++p;
    if (p == end || !isDigit(*p)) return 0.0;
    p = skipDigits(p, end);
  }
  double value = 0.0;
  const fast_float::from_chars_result parsed = fast_float::from_chars(begin, p, value);
  // A number too large for a double is not taken as infinity.
  return parsed.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

Spectrum Reader::readProcessed(const std::string& path, ProgressData& progress) {
  const std::vector<std::string> lines = readFileLines(path);
  const int count = static_cast<int>(lines.size());
  progress.setStage("Reading lines");
  progress.total = count;
  progress.current = 0;

  std::vector<float> freqs(lines.size());
  std::vector<std::complex<float>> values(lines.size());
  // The error of the lowest failing line, passed on once the loop has ended.
  std::exception_ptr firstError;
  int firstErrorLine = count;

#pragma omp parallel for schedule(static)
  for (int i = 0; i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    try {
      const LineFields fields = parseLine(lines[at]);
      freqs[at] = static_cast<float>(fields.frequency);
      values[at] = {static_cast<float>(fields.real), static_cast<float>(fields.imag)};
    } catch (...) {
#pragma omp critical(read_processed_error)
      if (i < firstErrorLine) {
        firstErrorLine = i;
        firstError = std::current_exception();
      }
    }
    progress.current.fetch_add(1);
  }
  if (firstError) std::rethrow_exception(firstError);

  Spectrum spectrum = Processor::applyACME(Spectrum(std::move(freqs), std::move(values)), nullptr);
  spectrum.shift_left(spectrum.freqOfMax());
  return spectrum;
}
