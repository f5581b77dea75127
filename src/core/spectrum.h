#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <boost/serialization/complex.hpp>
#include <boost/serialization/vector.hpp>

// Magnitudes (hypotf of real and imaginary part), real parts and imaginary parts, in order.
template <typename T>
std::vector<T> abs(const std::vector<std::complex<T>>& v) {
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& c : v) out.push_back(std::hypot(c.real(), c.imag()));
  return out;
}

template <typename T>
std::vector<T> reals(const std::vector<std::complex<T>>& v) {
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& c : v) out.push_back(c.real());
  return out;
}

template <typename T>
std::vector<T> imags(const std::vector<std::complex<T>>& v) {
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& c : v) out.push_back(c.imag());
  return out;
}

namespace Math {

// Linear interpolation of (x, y) at every xnew; x ascending. Above the last x the result is
// +infinity, below the first x -infinity; with x empty every result is 0. When y is shorter than
// x, the x values beyond the end of y are left out.
template <typename T>
std::vector<T> interp(std::vector<T> x, std::vector<T> y, std::vector<T> xnew) {
  std::vector<T> out(xnew.size(), T(0));
  // Only the pairs that y completes take part; y is never read beyond its end.
  x.resize(std::min(x.size(), y.size()));
  if (x.empty()) return out;
  for (std::size_t k = 0; k < xnew.size(); ++k) {
    const T xv = xnew[k];
    if (xv > x.back()) {
      out[k] = std::numeric_limits<T>::infinity();
    } else if (x.front() > xv) {
      out[k] = -std::numeric_limits<T>::infinity();
    } else {
      // xv <= x.back() here, so the lower bound lies inside x (a NaN xv finds the first pair).
      const auto i = static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), xv) - x.begin());
      if (i == 0) {
        out[k] = y[0];
      } else {
        const T x0 = x[i - 1], y0 = y[i - 1], x1 = x[i], y1 = y[i];
        out[k] = ((xv - x0) * (y1 - y0)) / (x1 - x0) + y0;
      }
    }
  }
  return out;
}

}  // namespace Math

// A frequency-domain record: complex values over a frequency axis in Hz. Both vectors have the
// same length; operations that set one vector alone leave the other to the caller.
class Spectrum {
 public:
  std::vector<std::complex<float>> values;
  std::vector<float> freqs;

  Spectrum() = default;
  Spectrum(const Spectrum& other);
  // Moves the lists: handing a record's spectra over copies nothing.
  Spectrum(Spectrum&& other) noexcept = default;
  Spectrum(std::vector<float> freqs, std::vector<float> values);
  Spectrum(std::vector<float> freqs, std::vector<std::complex<float>> values);
  Spectrum& operator=(Spectrum other);

  std::vector<std::complex<float>> getValues() const { return values; }
  std::vector<std::complex<float>>& getRefValues() { return values; }
  std::vector<float> getAbsValues() const { return ::abs(values); }
  std::vector<float> getFreqs() const { return freqs; }
  std::size_t size() const { return freqs.size(); }
  // The points that have both a frequency and a value (all of them unless the record is damaged).
  std::size_t wholeSize() const { return std::min(freqs.size(), values.size()); }

  void setValues(const std::vector<float>& v);
  void setValues(std::vector<std::complex<float>> v) { values = std::move(v); }
  void setFreqs(std::vector<float> f) { freqs = std::move(f); }
  void setAtIndex(int i, std::complex<float> v);
  void setFreqAtIndex(int i, float f);
  void push(float f, std::complex<float> v);
  void push(float f, float v);
  void clearAndReserveLength(std::size_t n);
  void shift_left(float d);
  void shift_right(float d);

  std::complex<float> getAt(float f) const;
  std::vector<std::complex<float>> getAt(const std::vector<float>& fs) const;
  float getAbsAt(float f) const;
  std::vector<float> getAbsAt(const std::vector<float>& fs) const;
  float freqOfMax() const;
  float freqOfMin() const;
  Spectrum asAbs() const;
  Spectrum asReal() const;
  Spectrum multAbsReal(const std::vector<float>& w);

  // Width in points of the convolution kernel; convStretch is the stretch setting to apply
  // (negative s means 1/|s|, 0 means 1).
  int getConvPts(float convStretch) const;
  // Raised-cosine kernel of getConvPts(convStretch) points, half-width a.
  std::vector<float> getConvolutionKernel(float a, float convStretch) const;

  Spectrum& operator+=(Spectrum other);
  Spectrum operator+(Spectrum other) const;
  Spectrum operator-(Spectrum other) const;
  Spectrum& operator-=(Spectrum other);

  // Archived form: values, then frequencies.
  template <class Archive>
  void serialize(Archive& ar, const unsigned int /*version*/) {
    ar & values;
    ar & freqs;
  }
};

// A time-domain signal read from one file: sample times (in Settings::timeUnits) and values, and
// the path of the file, by which messages name the signal (empty for a signal made otherwise).
struct Signal {
  std::vector<double> time;
  std::vector<float> values;
  std::string source = {};
};

// What a signal holds for each of its samples: a time and a value.
inline constexpr std::size_t kSignalSampleBytes = sizeof(double) + sizeof(float);

// A time-domain signal with complex samples, for the radix-2 transform path.
struct SignalComplex {
  std::vector<double> time;
  std::vector<std::complex<float>> values;
};
