/*
 * Tests the text reader for three-column line tables (frequency, real part, imaginary part) and
 * its helpers: splitting a line, parsing a leading number and reading a file's lines.
 * Reader::readProcessed is checked for its progress reports, for agreeing results across space,
 * padded-space and tab layouts, for shifting the axis so the strongest point lands at 0 Hz, and
 * for its errors on short lines and on empty or missing files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/line_table_reader.h"
#include "analysis/reader.h"
#include "support/scratch_folder.h"

namespace {

// A Lorentzian line at 3 Hz on a frequency axis from -8 Hz, phase-rotated by 40 degrees, written
// with the given separator before the first field and between fields.
std::string lineTable(const std::string& lead, const std::string& gap) {
  // The 100 points run from -8 Hz to 16.75 Hz in 0.25 Hz steps, so the peak at 3 Hz is point 44.
  std::ostringstream text;
  for (int i = 0; i < 100; ++i) {
    const double f = -8.0 + 0.25 * i;
    const double re = 1.0 / (1.0 + (f - 3.0) * (f - 3.0));
    const double im = (f - 3.0) * re;
    // 0.7 rad is the rotation angle; the table holds (re + i·im) multiplied by cos 0.7 + i·sin
    // 0.7.
    const double c = std::cos(0.7), s = std::sin(0.7);
    text << lead << f << gap << re * c - im * s << gap << re * s + im * c << "\n";
  }
  return text.str();
}

// Each test gets a fresh scratch folder, and one ProgressData is shared by every read in a test,
// so a snapshot shows the latest read.
class LineTableReader : public ::testing::Test {
 protected:
  TestSupport::ScratchFolder folder;
  ProgressData progress;
};

}  // namespace

TEST(FastSplit, KeepsEmptyPieces) {
  EXPECT_EQ(fast_split("a  b", ' '), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(fast_split("", ' '), (std::vector<std::string>{""}));
  EXPECT_EQ(fast_split(" x ", ' '), (std::vector<std::string>{"", "x", ""}));
  EXPECT_EQ(fast_split("1,2,3", ','), (std::vector<std::string>{"1", "2", "3"}));
}

// Only a strict number at the very start counts: no sign '+', no leading zero before other digits,
// digits on both sides of a point, a complete exponent and a finite result; anything else gives 0,
// while text after a valid number is ignored.
TEST(SmartParseDouble, NumberAtTheStartOrZero) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"0.5", 0.5},      {"3.25\n", 3.25},  {"1.5e3", 1500.0}, {"-1", -1.0},      {"-2.5E-2x", -0.025},
      {"12abc", 12.0},   {"0", 0.0},        {"0e5", 0.0},      {"1E+2", 100.0},   {"1e5x", 1e5},
      {"1.5.3", 1.5},    {"9e307", 9e307},  {"abc", 0.0},      {"", 0.0},         {"-", 0.0},
      {"+1", 0.0},       {".5", 0.0},       {"nan", 0.0},      {"inf", 0.0},      {"-inf", 0.0},
      {" 1", 0.0},       {"1.", 0.0},       {"1.e3", 0.0},     {"01", 0.0},       {"-01", 0.0},
      {"00", 0.0},       {"1e", 0.0},       {"1e+", 0.0},      {"1E-", 0.0},      {"1ex", 0.0},
      {"1e400", 0.0},    {"-1e400", 0.0},   {"2e308", 0.0},    {"1e99999999999", 0.0},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(smartParseDouble(text), value);
  }
}

TEST(ReadFileLines, KeepsLineBreaksAndCutsAtZeroBytes) {
  TestSupport::ScratchFolder folder;
  // The explicit length keeps the zero byte that a plain literal would stop at.
  folder.write("lines", std::string("one\ntw\0o\nthree", 15));
  EXPECT_EQ(readFileLines(folder.file("lines")), (std::vector<std::string>{"one\n", "tw", "three"}));
  EXPECT_TRUE(readFileLines(folder.file("missing")).empty());
}

TEST_F(LineTableReader, BothLayoutsGiveTheSameSpectrumWithItsPeakAtZero) {
  folder.write("single", lineTable("", " "));
  folder.write("spaced", lineTable(" ", "  "));
  folder.write("tabs", lineTable("", "\t"));
  const Spectrum single = Reader::readProcessed(folder.file("single"), progress);
  const ProgressSnapshot seen = progress.snapshot();
  EXPECT_EQ(seen.stage, "Reading lines");
  EXPECT_EQ(seen.current, 100);
  EXPECT_EQ(seen.total, 100);

  ASSERT_EQ(single.size(), 100u);
  EXPECT_EQ(single.freqOfMax(), 0.0f);
  // The first frequency, -8 Hz, shifted by the peak's 3 Hz gives -11 Hz.
  EXPECT_NEAR(single.freqs.front(), -11.0f, 1e-4);
  for (const std::string name : {"spaced", "tabs"}) {
    const Spectrum other = Reader::readProcessed(folder.file(name), progress);
    // Exact equality: whatever the separators, the same text fields must parse to identical
    // values.
    EXPECT_EQ(other.freqs, single.freqs);
    EXPECT_EQ(other.values, single.values);
  }
}

TEST_F(LineTableReader, FieldsOfOneLine) {
  // Magnitudes survive the phase correction up to the common normalisation.
  folder.write("single", "10.5 0.25 -1\n11 2 0\n");
  folder.write("spaced", " 10.5  0.25  -1\n 11  2  0\n");
  for (const std::string name : {"single", "spaced"}) {
    SCOPED_TRACE(name);
    const Spectrum s = Reader::readProcessed(folder.file(name), progress);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_FLOAT_EQ(s.freqs.at(0), -0.5f);  // 10.5 Hz, moved by the strongest point at 11 Hz
    EXPECT_FLOAT_EQ(std::abs(s.values.at(0)) / std::abs(s.values.at(1)), std::hypot(0.25f, 1.0f) / 2.0f);
  }
}

TEST_F(LineTableReader, LineWithoutEnoughFieldsFailsAfterTheLoop) {
  folder.write("table", lineTable("", " ") + "1 2\n" + " 1  2\n");
  // 100 table lines plus the two short ones are counted before the error, so the throw comes after
  // all lines are read.
  EXPECT_THROW(Reader::readProcessed(folder.file("table"), progress), std::out_of_range);
  EXPECT_EQ(progress.snapshot().current, 102);
}

TEST_F(LineTableReader, MissingOrEmptyFileIsRejectedByThePhaseCorrection) {
  folder.write("empty", "");
  EXPECT_THROW(Reader::readProcessed(folder.file("empty"), progress), std::logic_error);
  EXPECT_THROW(Reader::readProcessed(folder.file("missing"), progress), std::logic_error);
}
