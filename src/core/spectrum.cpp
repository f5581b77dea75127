/*
 * Stores a spectrum as parallel vectors of frequencies and complex values, which the indexed
 * methods read in step. Values come in directly, or as reals with a zero imaginary part, and are
 * read at any frequency by interpolating the real and imaginary parts apart. Searches for the
 * magnitude peak size the raised-cosine kernel through getConvPts, and the operators combine
 * values index by index over the left operand's length.
 */
#include "core/spectrum.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "core/custom_math.h"

namespace {

// Writes the shape-mismatch warning of an arithmetic operator to the wide standard output.
void warnShapeMismatch(const wchar_t* op, std::size_t left, std::size_t right) {
  std::wcout << L"[ WARN] Spectrum " << op << L" does'n match the shape (" << left << L" != " << right << L")\n";
}

// Index of the first largest magnitude; 0 when there is none.
std::size_t indexOfFirstMax(const std::vector<float>& a) {
  return static_cast<std::size_t>(std::max_element(a.begin(), a.end()) - a.begin());
}

// Combines the right values into the left ones over the left frequency indices, with checked
// access on both sides.
template <typename Op>
void combineValues(Spectrum& left, const Spectrum& right, const wchar_t* opName, Op op) {
  // A length mismatch only warns; when right is shorter, right.values.at throws std::out_of_range
  // after the earlier entries have already been combined into left.
  if (left.freqs.size() != right.freqs.size()) warnShapeMismatch(opName, left.freqs.size(), right.freqs.size());
  for (std::size_t i = 0; i < left.freqs.size(); ++i) op(left.values.at(i), right.values.at(i));
}

void addValue(std::complex<float>& l, const std::complex<float>& r) { l += r; }
void subtractValue(std::complex<float>& l, const std::complex<float>& r) { l -= r; }

}  // namespace

Spectrum::Spectrum(const Spectrum& other) : values(other.values), freqs(other.freqs) {}

Spectrum::Spectrum(std::vector<float> freqs, std::vector<float> values) : freqs(std::move(freqs)) {
  setValues(values);
}

Spectrum::Spectrum(std::vector<float> freqs, std::vector<std::complex<float>> values)
    : values(std::move(values)), freqs(std::move(freqs)) {}

Spectrum& Spectrum::operator=(Spectrum other) {
  freqs = std::move(other.freqs);
  values = std::move(other.values);
  return *this;
}

void Spectrum::setValues(const std::vector<float>& v) {
  values.clear();
  values.reserve(v.size());
  for (float x : v) values.emplace_back(x, 0.0f);
}

void Spectrum::setAtIndex(int i, std::complex<float> v) {
  // Checked apart because the cast would turn a negative index into a huge unsigned one.
  if (i < 0) throw std::out_of_range("Spectrum::setAtIndex: negative index");
  values.at(static_cast<std::size_t>(i)) = v;
}

void Spectrum::setFreqAtIndex(int i, float f) {
  if (i < 0) throw std::out_of_range("Spectrum::setFreqAtIndex: negative index");
  freqs.at(static_cast<std::size_t>(i)) = f;
}

void Spectrum::push(float f, std::complex<float> v) {
  freqs.push_back(f);
  values.push_back(v);
}

void Spectrum::push(float f, float v) { push(f, std::complex<float>(v, 0.0f)); }

void Spectrum::clearAndReserveLength(std::size_t n) {
  // Sets both vectors to n zero entries, so the spectrum's length becomes n, not just its
  // capacity.
  values.assign(n, std::complex<float>(0.0f, 0.0f));
  freqs.assign(n, 0.0f);
}

void Spectrum::shift_left(float d) {
  for (float& f : freqs) f -= d;
}

void Spectrum::shift_right(float d) {
  for (float& f : freqs) f += d;
}

std::complex<float> Spectrum::getAt(float f) const { return getAt(std::vector<float>{f}).at(0); }

std::vector<std::complex<float>> Spectrum::getAt(const std::vector<float>& fs) const {
  const std::vector<float> re = Math::interp(freqs, reals(values), fs);
  const std::vector<float> im = Math::interp(freqs, imags(values), fs);
  std::vector<std::complex<float>> out;
  out.reserve(fs.size());
  for (std::size_t i = 0; i < fs.size(); ++i) out.emplace_back(re[i], im[i]);
  return out;
}

float Spectrum::getAbsAt(float f) const {
  const std::complex<float> v = getAt(f);
  return hypotf(v.real(), v.imag());
}

std::vector<float> Spectrum::getAbsAt(const std::vector<float>& fs) const { return ::abs(getAt(fs)); }

float Spectrum::freqOfMax() const {
  // On an empty spectrum the index is 0, so freqs.at throws std::out_of_range.
  return freqs.at(indexOfFirstMax(getAbsValues()));
}

float Spectrum::freqOfMin() const {
  const std::vector<float> a = getAbsValues();
  return freqs.at(static_cast<std::size_t>(std::min_element(a.begin(), a.end()) - a.begin()));
}

Spectrum Spectrum::asAbs() const { return Spectrum(freqs, ::abs(values)); }

Spectrum Spectrum::asReal() const { return Spectrum(freqs, reals(values)); }

Spectrum Spectrum::multAbsReal(const std::vector<float>& w) {
  // Returns the spectrum as it was; w needs at least as many entries as freqs, or at throws.
  Spectrum before(*this);
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    const std::complex<float> v = values.at(i);
    values.at(i) = std::complex<float>(hypotf(v.real(), v.imag()) * w.at(i), 0.0f);
  }
  return before;
}

int Spectrum::getConvPts(float convStretch) const {
  std::vector<float> a = getAbsValues();
  if (!a.empty()) {
    const float largest = a[indexOfFirstMax(a)];
    // Scales so that the first peak is 1, which makes 0.5 the half-maximum threshold for both
    // searches.
    for (float& x : a) x /= largest;
  }
  const std::size_t m = indexOfFirstMax(a);

  float fR = 0.0f;
  for (std::size_t j = m; j < a.size(); ++j) {
    if (a[j] <= 0.5f) {
      fR = freqs.at(j);
      break;
    }
  }
  float fL = 0.0f;
  // Walks left from the peak down to index 1, so index 0 is never taken; with no value at or below
  // 0.5, fL stays 0, as fR does on its side.
  for (std::size_t j = m; j >= 1; --j) {
    if (a[j] <= 0.5f) {
      fL = freqs.at(j);
      break;
    }
  }

  float s = convStretch;
  // A negative stretch means its reciprocal, for example -2 gives 0.5; zero falls back to 1.
  if (s < 0.0f) s = 1.0f / std::fabs(s);
  if (freqs.size() < 2) throw std::out_of_range("Spectrum::getConvPts: fewer than two frequencies");
  if (s == 0.0f) s = 1.0f;

  // With a step of 0.5, fL = 1 and fR = 3: (3 + 1) / 0.5 = 8, and with s = 1 the result is 8 * 0.5
  // = 4.
  const float width = ceilf((std::fabs(fR) + std::fabs(fL)) / (freqs[1] - freqs[0])) * s * 0.5f;
  return Math::truncateToInt(width);
}

std::vector<float> Spectrum::getConvolutionKernel(float a, float convStretch) const {
  const int n = getConvPts(convStretch);
  // Below four points no kernel is made; the kernel has n - 3 samples, for example n = 8 gives m =
  // 5 and, with a = 0.5, b = 0.7.
  if (n < 4) return {};
  const int m = n - 3;
  const auto b = static_cast<float>(1.0 / m + a);
  return Math::raisedCosine(Math::linspace(-a, b, m), a);
}

Spectrum& Spectrum::operator+=(Spectrum other) {
  combineValues(*this, other, L"+=", addValue);
  return *this;
}

Spectrum Spectrum::operator+(Spectrum other) const {
  Spectrum result(*this);
  combineValues(result, other, L"+", addValue);
  return result;
}

Spectrum Spectrum::operator-(Spectrum other) const {
  Spectrum result(*this);
  combineValues(result, other, L"-", subtractValue);
  return result;
}

Spectrum& Spectrum::operator-=(Spectrum other) {
  *this = *this - std::move(other);
  return *this;
}
