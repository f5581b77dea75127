/*
 * Tests the Spectrum container of frequencies and complex values together with its helpers:
 * Math::interp, the abs, reals and imags splitters, lookups, extremes, setters, moves, derived
 * spectra, arithmetic, and the half-height conversion-point and kernel computations. The operators
 * print shape warnings to std::wcout, so WcoutCapture swaps that stream's buffer for a local one
 * to read the text back. The triangle helper builds spectra whose half-height points are known
 * exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/spectrum.h"

namespace {

using cf = std::complex<float>;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Redirects std::wcout into a buffer for the lifetime of the object.
class WcoutCapture {
 public:
  // buffer_ is declared before previous_, so it is already constructed when its rdbuf() is handed
  // to std::wcout here. Reordering the members would pass a buffer that does not exist yet.
  WcoutCapture() : previous_(std::wcout.rdbuf(buffer_.rdbuf())) {}
  // Putting the saved buffer back before buffer_ is destroyed keeps std::wcout from writing into a
  // dead stream after the test.
  ~WcoutCapture() { std::wcout.rdbuf(previous_); }
  std::wstring text() const { return buffer_.str(); }

 private:
  std::wostringstream buffer_;
  std::wstreambuf* previous_;
};

// Frequencies lo..hi in steps of 1 Hz with magnitude 1 - |f - peak| / (2h): 1 at the peak and
// exactly one half at peak +- h.
Spectrum triangle(float lo, float hi, float peak, float h) {
  Spectrum s;
  // Example: triangle(-10, 10, 0, 4) holds 21 points, with 1 at 0 Hz and 0.5 at -4 and 4 Hz, and
  // values reach 0 at 8 Hz away. Steps of 1.0f from an integer add up exactly, so hi itself is
  // reached.
  for (float f = lo; f <= hi; f += 1.0f) s.push(f, std::max(0.0f, 1.0f - std::fabs(f - peak) / (2.0f * h)));
  return s;
}

}  // namespace

TEST(Interp, LooksUpInsideAndOutsideTheAxis) {
  const std::vector<float> x{0.0f, 1.0f, 3.0f};
  const std::vector<float> y{10.0f, 20.0f, 0.0f};
  struct Case {
    float at;
    float expected;
  };
  // Between 1 and 3 the value falls from 20 to 0, so 2.0 gives 10. Past the last abscissa the
  // result is +inf, and before the first it is -inf.
  const Case cases[] = {{0.0f, 10.0f}, {0.5f, 15.0f}, {1.0f, 20.0f}, {2.0f, 10.0f}, {3.0f, 0.0f},
                        {3.5f, kInf}, {-0.1f, -kInf}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_FLOAT_EQ(Math::interp(x, y, {c.at}).at(0), c.expected);
  }
}

TEST(Interp, DegenerateInputs) {
  // With no x points every query returns 0, and an empty query list returns an empty vector.
  EXPECT_EQ(Math::interp<float>({}, {}, {1.0f, 2.0f}), (std::vector<float>{0.0f, 0.0f}));
  EXPECT_TRUE(Math::interp<float>({0.0f, 1.0f}, {1.0f, 2.0f}, {}).empty());
  // A NaN abscissa passes both range tests and yields the first y.
  EXPECT_FLOAT_EQ(Math::interp<float>({0.0f, 1.0f}, {5.0f, 6.0f}, {std::nanf("")}).at(0), 5.0f);
  // A y shorter than x is never read beyond its end: only the completed pairs are used.
  const auto r = Math::interp<float>({0.0f, 1.0f, 2.0f}, {5.0f, 7.0f}, {0.5f, 1.5f});
  // 0.5 falls between the pairs (0, 5) and (1, 7), giving 6. 1.5 lies past the last complete pair
  // and is treated as above the axis.
  EXPECT_FLOAT_EQ(r.at(0), 6.0f);
  EXPECT_EQ(r.at(1), kInf);
}

TEST(VectorTemplates, SplitComplexVectors) {
  const std::vector<cf> v{{3.0f, 4.0f}, {-1.0f, 0.0f}};
  EXPECT_EQ(abs(v), (std::vector<float>{5.0f, 1.0f}));
  EXPECT_EQ(reals(v), (std::vector<float>{3.0f, -1.0f}));
  EXPECT_EQ(imags(v), (std::vector<float>{4.0f, 0.0f}));
}

TEST(Spectrum, GetAtInterpolatesRealAndImaginaryParts) {
  const Spectrum s({0.0f, 1.0f, 2.0f}, std::vector<cf>{{1.0f, -1.0f}, {3.0f, 1.0f}, {0.0f, 0.0f}});
  EXPECT_EQ(s.getAt(0.0f), cf(1.0f, -1.0f));
  EXPECT_EQ(s.getAt(1.0f), cf(3.0f, 1.0f));
  const cf mid = s.getAt(0.25f);
  // At 0.25 the real part is 1 + 0.25 * (3 - 1) = 1.5 and the imaginary part is -1 + 0.25 * 2 =
  // -0.5.
  EXPECT_FLOAT_EQ(mid.real(), 1.5f);
  EXPECT_FLOAT_EQ(mid.imag(), -0.5f);
  EXPECT_EQ(s.getAt(2.5f), cf(kInf, kInf));
  EXPECT_EQ(s.getAt(-0.5f), cf(-kInf, -kInf));
  // Both out-of-range sides give +inf as a magnitude, while getAt keeps the sign of the side.
  EXPECT_EQ(s.getAbsAt(2.5f), kInf);
  EXPECT_EQ(s.getAbsAt(-0.5f), kInf);
  EXPECT_EQ(s.getAt(std::vector<float>{1.0f, 0.0f}), (std::vector<cf>{{3.0f, 1.0f}, {1.0f, -1.0f}}));
  EXPECT_EQ(s.getAbsAt(std::vector<float>{1.0f, 3.0f}), (std::vector<float>{std::hypot(3.0f, 1.0f), kInf}));
  EXPECT_EQ(Spectrum().getAt(1.0f), cf(0.0f, 0.0f));
}

TEST(Spectrum, ExtremesTakeTheFirstOfEqualMagnitudes) {
  const Spectrum s({10.0f, 20.0f, 30.0f, 40.0f}, std::vector<float>{1.0f, 3.0f, -3.0f, 1.0f});
  // The magnitudes are 1, 3, 3, 1. The maximum ties at 20 and 30 and the minimum at 10 and 40, and
  // each tie goes to the earlier frequency.
  EXPECT_EQ(s.freqOfMax(), 20.0f);
  EXPECT_EQ(s.freqOfMin(), 10.0f);
  EXPECT_THROW(Spectrum().freqOfMax(), std::out_of_range);
  EXPECT_THROW(Spectrum().freqOfMin(), std::out_of_range);
  Spectrum freqsOnly;
  freqsOnly.setFreqs({5.0f, 6.0f});
  // With frequencies but no values, freqOfMax returns the first frequency instead of throwing.
  EXPECT_EQ(freqsOnly.freqOfMax(), 5.0f);
}

TEST(Spectrum, SettersKeepTheOtherVector) {
  Spectrum s({1.0f, 2.0f, 3.0f}, std::vector<float>{0.0f, 0.0f, 0.0f});
  s.setValues(std::vector<float>{4.0f, 5.0f, 6.0f});
  EXPECT_EQ(s.getValues(), (std::vector<cf>{{4.0f, 0.0f}, {5.0f, 0.0f}, {6.0f, 0.0f}}));
  EXPECT_EQ(s.getFreqs(), (std::vector<float>{1.0f, 2.0f, 3.0f}));

  s.setAtIndex(2, {7.0f, 8.0f});
  s.setFreqAtIndex(0, -1.0f);
  EXPECT_EQ(s.values.at(2), cf(7.0f, 8.0f));
  EXPECT_EQ(s.freqs.at(0), -1.0f);
  for (int bad : {-1, 3}) {
    EXPECT_THROW(s.setAtIndex(bad, {}), std::out_of_range);
    EXPECT_THROW(s.setFreqAtIndex(bad, 0.0f), std::out_of_range);
  }

  s.shift_right(2.0f);
  s.shift_left(0.5f);
  EXPECT_EQ(s.getFreqs(), (std::vector<float>{0.5f, 3.5f, 4.5f}));

  s.clearAndReserveLength(4);
  // The call leaves four zero entries in each list, not empty lists.
  EXPECT_EQ(s.getValues(), std::vector<cf>(4));
  EXPECT_EQ(s.getFreqs(), std::vector<float>(4, 0.0f));
}

// Handing a spectrum over (a record taken over by the window) moves its lists: a large spectrum
// costs nothing to hand over, and a copy still copies.
TEST(Spectrum, AMoveHandsTheListsOverAndACopyCopiesThem) {
  Spectrum source({1.0f, 2.0f}, std::vector<cf>{{3.0f, 4.0f}, {5.0f, 6.0f}});
  // The buffer addresses are taken before the moves, so equal data() pointers afterwards show that
  // the storage changed owner rather than being copied.
  const cf* values = source.values.data();
  const float* freqs = source.freqs.data();

  const Spectrum copy(source);
  EXPECT_NE(copy.values.data(), values);
  EXPECT_EQ(copy.values, source.values);

  Spectrum moved(std::move(source));
  EXPECT_EQ(moved.values.data(), values);
  EXPECT_EQ(moved.freqs.data(), freqs);
  Spectrum assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.values.data(), values);
  EXPECT_EQ(assigned.freqs.data(), freqs);
  EXPECT_EQ(assigned.values, copy.values);
}

TEST(Spectrum, DerivedSpectra) {
  Spectrum s({1.0f, 2.0f}, std::vector<cf>{{3.0f, -4.0f}, {-2.0f, 0.0f}});
  EXPECT_EQ(s.asAbs().getValues(), (std::vector<cf>{{5.0f, 0.0f}, {2.0f, 0.0f}}));
  EXPECT_EQ(s.asReal().getValues(), (std::vector<cf>{{3.0f, 0.0f}, {-2.0f, 0.0f}}));
  EXPECT_EQ(s.asAbs().getFreqs(), s.getFreqs());

  // multAbsReal returns the spectrum as it was and replaces each value by its magnitude times the
  // matching factor: 5 * 2 = 10 and 2 * 0.5 = 1, with the imaginary parts dropped.
  const Spectrum before = s.multAbsReal({2.0f, 0.5f});
  EXPECT_EQ(before.getValues(), (std::vector<cf>{{3.0f, -4.0f}, {-2.0f, 0.0f}}));
  EXPECT_EQ(s.getValues(), (std::vector<cf>{{10.0f, 0.0f}, {1.0f, 0.0f}}));
  // A factor list shorter than the spectrum throws out_of_range.
  EXPECT_THROW(s.multAbsReal({1.0f}), std::out_of_range);
}

TEST(Spectrum, ArithmeticWarnsOnShapeMismatchAndContinues) {
  using Op = std::function<Spectrum(Spectrum, const Spectrum&)>;
  struct Case {
    const char* name;
    // The left operand is taken by value, so every call works on a fresh copy and the const inputs
    // stay unchanged from case to case.
    Op op;
    std::wstring warning;
    std::vector<cf> combined;  // of {1, 2, 3} with {10, 20, 30, 40, 50}
  };
  const Case cases[] = {
      {"+=", [](Spectrum l, const Spectrum& r) { return l += r; }, L"[ WARN] Spectrum += does'n match the shape (3 != 5)\n",
       {11.0f, 22.0f, 33.0f}},
      {"+", [](Spectrum l, const Spectrum& r) { return l + r; }, L"[ WARN] Spectrum + does'n match the shape (3 != 5)\n",
       {11.0f, 22.0f, 33.0f}},
      {"-", [](Spectrum l, const Spectrum& r) { return l - r; }, L"[ WARN] Spectrum - does'n match the shape (3 != 5)\n",
       {-9.0f, -18.0f, -27.0f}},
      {"-=", [](Spectrum l, const Spectrum& r) { return l -= r; }, L"[ WARN] Spectrum - does'n match the shape (3 != 5)\n",
       {-9.0f, -18.0f, -27.0f}},
  };
  const Spectrum shorter({0.0f, 1.0f, 2.0f}, std::vector<float>{1.0f, 2.0f, 3.0f});
  const Spectrum longer({0.0f, 1.0f, 2.0f, 3.0f, 4.0f}, std::vector<float>{10.0f, 20.0f, 30.0f, 40.0f, 50.0f});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      WcoutCapture out;
      // With the shorter spectrum on the left, the warning names both sizes, the three leading
      // values are combined, and the result keeps the left operand's frequencies.
      const Spectrum r = c.op(shorter, longer);
      EXPECT_EQ(out.text(), c.warning);
      EXPECT_EQ(r.getValues(), c.combined);
      EXPECT_EQ(r.getFreqs(), shorter.getFreqs());
    }
    {
      WcoutCapture out;
      // With the longer spectrum on the left, the warning is still printed and then out_of_range
      // is thrown.
      EXPECT_THROW(c.op(longer, shorter), std::out_of_range);
      EXPECT_NE(out.text().find(L"(5 != 3)\n"), std::wstring::npos);
    }
    {
      WcoutCapture out;
      c.op(shorter, shorter);
      EXPECT_TRUE(out.text().empty());
    }
  }
}

TEST(Spectrum, InPlaceAdditionCombinesLeadingValuesBeforeThrowing) {
  WcoutCapture out;
  Spectrum longer({0.0f, 1.0f, 2.0f, 3.0f, 4.0f}, std::vector<float>{10.0f, 20.0f, 30.0f, 40.0f, 50.0f});
  EXPECT_THROW(longer += Spectrum({0.0f, 1.0f, 2.0f}, std::vector<float>{1.0f, 2.0f, 3.0f}), std::out_of_range);
  // The first three values already hold 10+1, 20+2 and 30+3 when the exception leaves, and the
  // last two are untouched. A failed += therefore leaves the left operand partly changed.
  EXPECT_EQ(reals(longer.getValues()), (std::vector<float>{11.0f, 22.0f, 33.0f, 40.0f, 50.0f}));
}

TEST(Spectrum, ConvPtsFromHalfHeightPoints) {
  struct Case {
    const char* name;
    Spectrum s;
    float stretch;
    int expected;
  };
  // With stretch 1, the centred triangle gives 4, half the 8 Hz between its half-height points. A
  // stretch of -2 gives 2, 0 gives 4 and 2 gives 8. A peak at index 0 counts only the 4 Hz on its
  // right and gives 2.
  const Case cases[] = {
      {"centred, width 8", triangle(-10, 10, 0, 4), 1.0f, 4},
      {"stretch -2 halves", triangle(-10, 10, 0, 4), -2.0f, 2},
      {"stretch 0 is 1", triangle(-10, 10, 0, 4), 0.0f, 4},
      {"stretch 2 doubles", triangle(-10, 10, 0, 4), 2.0f, 8},
      {"maximum at index 0 skips the left", triangle(0, 10, 0, 4), 1.0f, 2},
      {"no right half-height point",
       Spectrum({-4.0f, -3.0f, 0.0f, 1.0f}, std::vector<float>{0.4f, 0.3f, 1.0f, 0.9f}), 1.0f, 1},
      {"index 0 never found on the left",
       Spectrum({-2.0f, -1.0f, 0.0f, 1.0f}, std::vector<float>{0.2f, 0.9f, 1.0f, 0.3f}), 1.0f, 0},
      {"all magnitudes 0", Spectrum({0.0f, 1.0f, 2.0f}, std::vector<float>{0.0f, 0.0f, 0.0f}), 1.0f, 0},
      {"equal first frequencies", Spectrum({0.0f, 0.0f, 1.0f}, std::vector<float>{1.0f, 0.9f, 0.2f}), 1.0f,
       std::numeric_limits<int>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.s.getConvPts(c.stretch), c.expected);
  }
  // A single-point spectrum throws out_of_range instead of returning a count.
  EXPECT_THROW(Spectrum({0.0f}, std::vector<float>{1.0f}).getConvPts(1.0f), std::out_of_range);
  // The spectrum whose count is INT_MIN yields an empty kernel.
  EXPECT_TRUE(Spectrum({0.0f, 0.0f, 1.0f}, std::vector<float>{1.0f, 0.9f, 0.2f}).getConvolutionKernel(1.0f, 1.0f).empty());
}

TEST(Spectrum, RaisedCosineKernelForThreeFourAndFivePoints) {
  struct Case {
    float h;  // half-height distance, so that the kernel has h points
    std::vector<float> expected;
  };
  // The expected kernel lengths run 0, 1 and 2 for h of 3, 4 and 5.
  const Case cases[] = {{3.0f, {}}, {4.0f, {0.0f}}, {5.0f, {0.0f, 0.8535534f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    const Spectrum s = triangle(-10, 10, 0, c.h);
    // ASSERT ends a case when the count is not h, so the kernel is checked only on spectra with
    // the intended count.
    ASSERT_EQ(s.getConvPts(1.0f), static_cast<int>(c.h));
    const std::vector<float> k = s.getConvolutionKernel(1.0f, 1.0f);
    ASSERT_EQ(k.size(), c.expected.size());
    for (std::size_t i = 0; i < k.size(); ++i) EXPECT_NEAR(k[i], c.expected[i], 1e-6f);
  }
}
