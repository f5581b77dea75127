/*
 * Checks RealTransform, shiftedBins and apodise against Armadillo's FFT and against one another.
 * transformed() gives the n / 2 + 1 non-negative bins of a real transform zero-filled to n points,
 * and expectEqualToArmadillo compares them with arma::fft of the same zero-filled column within a
 * rounding bound. Further tests check that reusing one transform, writing into the caller's memory
 * or unaligned memory, and planning on several threads at once all give the same bins, and that
 * apodising straight into the transform matches apodise() followed by run().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

#include <armadillo>

#include "processing/signal_transform.h"

namespace {

arma::Col<float> randomColumn(arma::uword n, unsigned seed) {
  // Seeding on every call gives the same column for the same seed; the values lie between -1 and
  // 1.
  arma::arma_rng::set_seed(seed);
  return arma::randu<arma::Col<float>>(n) * 2.0f - 1.0f;
}

// The bins 0 .. n / 2 of the transform of the samples zero-filled to n points.
std::vector<std::complex<float>> transformed(const arma::Col<float>& samples, std::size_t n) {
  RealTransform transform(n);
  // The bins are copied out while the transform still lives; bins() is n / 2 + 1, as checked
  // below.
  const std::complex<float>* bins = transform.run(samples.memptr(), samples.n_elem);
  return std::vector<std::complex<float>>(bins, bins + transform.bins());
}

// Both transforms round every butterfly in single precision; their difference grows with log2(n).
void expectEqualToArmadillo(const arma::Col<float>& samples, arma::uword n) {
  const std::vector<std::complex<float>> ours = transformed(samples, n);
  arma::Col<float> filled(n, arma::fill::zeros);
  // With more samples than points, only the first n are kept, which matches the transform reading
  // at most n samples.
  filled.head(std::min(n, samples.n_elem)) = samples.head(std::min(n, samples.n_elem));
  const arma::Col<std::complex<float>> reference = arma::fft(filled);
  ASSERT_EQ(ours.size(), n / 2 + 1);
  // max(n, 2) keeps log2 at 1 for a one-point transform, so the tolerance is never zero.
  const double levels = std::log2(static_cast<double>(std::max<arma::uword>(n, 2)));
  // The sum of absolute inputs bounds every bin's magnitude; for n = 4096 the bound is 96 epsilon
  // times that sum.
  const double binTolerance = 8.0 * std::numeric_limits<float>::epsilon() * levels * arma::accu(arma::abs(filled));
  for (std::size_t k = 0; k < ours.size(); ++k) {
    ASSERT_LE(std::abs(ours[k] - reference(k)), binTolerance) << "bin " << k;
  }
}

TEST(RealTransform, EqualsArmadillosTransformWithinSinglePrecisionRounding) {
  struct Case {
    const char* name;
    arma::uword n;
    arma::uword samples;
  };
  // Zero filling to 131072 = 2^17 and to 5096 both appear, along with odd and prime lengths, so
  // lengths need not be powers of two.
  for (const Case& c : {Case{"one point", 1, 1}, Case{"two points", 2, 2}, Case{"odd length", 17, 17},
                        Case{"power of two", 4096, 4096}, Case{"default zero-filled length", 131072, 4096},
                        Case{"zero fill without rounding up to a power of two", 5096, 4096},
                        Case{"prime length", 1009, 1009}, Case{"more samples than points", 64, 100}}) {
    SCOPED_TRACE(c.name);
    expectEqualToArmadillo(randomColumn(c.samples, 7), c.n);
  }
}

// Apodising straight into the transform's input gives the bits of transforming apodise()'s values,
// also for a shorter signal after a longer one and into memory of the caller's.
TEST(RealTransform, ApodisedRunEqualsTheRunOfTheApodisedValues) {
  RealTransform direct(256);
  RealTransform copied(256);
  // The 100-sample pass follows the 200-sample one on the same objects, so stale input from the
  // first pass would show.
  for (const int samples : {200, 100}) {
    SCOPED_TRACE(samples);
    Signal signal;
    const arma::Col<float> values = randomColumn(static_cast<arma::uword>(samples), 5);
    // Samples are 2e-4 apart in time.
    for (int k = 0; k < samples; ++k) signal.time.push_back(k * 2e-4);
    signal.values.assign(values.begin(), values.end());
    std::vector<float> apodised;
    apodise(signal, apodised);
    const std::complex<float>* expected = copied.run(apodised.data(), apodised.size());
    const std::complex<float>* own = direct.runApodised(signal);
    // Vectors compare with ==, so the bins must match bit for bit, not within a tolerance.
    EXPECT_EQ(std::vector<std::complex<float>>(own, own + direct.bins()),
              std::vector<std::complex<float>>(expected, expected + copied.bins()));
    FftwBins given = allocateBins(direct.bins());
    // Given an output pointer, the bins are written there.
    direct.runApodised(signal, given.get());
    EXPECT_EQ(std::vector<std::complex<float>>(given.get(), given.get() + direct.bins()),
              std::vector<std::complex<float>>(expected, expected + copied.bins()));
  }
}

TEST(RealTransform, ShorterSignalAfterALongerOneIsZeroFilled) {
  RealTransform reused(1024);
  const arma::Col<float> longer = randomColumn(1000, 3);
  const arma::Col<float> shorter = randomColumn(200, 4);
  reused.run(longer.memptr(), longer.n_elem);
  // The second run must clear positions 200 .. 999 left by the first; it is compared exactly with
  // a fresh transform.
  const std::complex<float>* bins = reused.run(shorter.memptr(), shorter.n_elem);
  const std::vector<std::complex<float>> fresh = transformed(shorter, 1024);
  for (std::size_t k = 0; k < fresh.size(); ++k) ASSERT_EQ(bins[k], fresh[k]) << "bin " << k;
}

TEST(RealTransform, OutputWithoutSimdAlignmentGetsTheSameBins) {
  const arma::Col<float> samples = randomColumn(4096, 5);
  RealTransform transform(4096);
  std::vector<std::complex<float>> storage(transform.bins() + 1);
  // The pointer is one float past the vector's start, so it is misaligned for complex floats; the
  // extra element keeps all bins inside the storage.
  std::complex<float>* unaligned = reinterpret_cast<std::complex<float>*>(reinterpret_cast<float*>(storage.data()) + 1);
  transform.run(samples.memptr(), samples.n_elem, unaligned);
  const std::vector<std::complex<float>> aligned = transformed(samples, 4096);
  for (std::size_t k = 0; k < aligned.size(); ++k) ASSERT_EQ(unaligned[k], aligned[k]) << "bin " << k;
}

TEST(RealTransform, ZeroPointsAreRefused) { EXPECT_THROW(RealTransform(0), std::invalid_argument); }

TEST(RealTransform, ThreadsPlanningNewLengthsAtOnceGetCorrectTransforms) {
  constexpr int kThreads = 8;
  std::vector<arma::Col<float>> inputs;
  // Lengths 300, 307, ..., 349 all differ, so every thread plans a new length at the same time.
  for (int t = 0; t < kThreads; ++t) inputs.push_back(randomColumn(300 + 7 * t, 11 + t));
  std::vector<std::vector<std::complex<float>>> outputs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value and each thread writes only its own slot of outputs.
    threads.emplace_back([&, t] { outputs[t] = transformed(inputs[t], inputs[t].n_elem); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    const arma::Col<std::complex<float>> reference = arma::fft(inputs[t]);
    for (std::size_t k = 0; k < outputs[t].size(); ++k) {
      ASSERT_LE(std::abs(outputs[t][k] - reference(k)), 1e-4 * arma::accu(arma::abs(inputs[t]))) << "bin " << k;
    }
  }
}

// The whole n-point transform, from the bins RealTransform makes and their conjugate mirrors.
std::vector<std::complex<float>> wholeTransform(const std::vector<std::complex<float>>& bins, std::size_t n) {
  std::vector<std::complex<float>> whole(n);
  // A real input's transform is conjugate symmetric: for n = 64, bin 40 is conj(bin 24).
  for (std::size_t k = 0; k < n; ++k) whole[k] = k <= n / 2 ? bins[k] : std::conj(bins[n - k]);
  return whole;
}

TEST(ShiftedBins, EqualTheNonNegativeHalfOfTheWholeTransformMoved) {
  struct Case {
    const char* name;
    std::size_t n;
    std::size_t from;
    std::size_t to;
  };
  for (const Case& c : {Case{"no move", 64, 9, 9}, Case{"down into the mirrored bins", 64, 20, 3},
                        Case{"down by more than half", 64, 40, 2}, Case{"up", 64, 3, 20},
                        Case{"up past the end", 64, 0, 40}, Case{"odd length down", 63, 17, 5},
                        Case{"odd length up", 63, 5, 17}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::complex<float>> bins = transformed(randomColumn(static_cast<arma::uword>(c.n), 9), c.n);
    const std::vector<std::complex<float>> whole = wholeTransform(bins, c.n);
    // Bins 0 .. (n - 1) / 2: 32 for both 64 and 63, which leaves out the Nyquist bin 32 of n = 64.
    const std::size_t count = (c.n - 1) / 2 + 1;
    // Filled with 7 + 7i so that any bin left unwritten fails the comparison.
    std::vector<std::complex<float>> out(count, std::complex<float>(7.0f, 7.0f));
    shiftedBins(bins.data(), c.n, c.from, c.to, out.data(), count);
    for (std::size_t k = 0; k < count; ++k) {
      // Bin k of the moved transform is bin k + from - to of the whole one, or zero outside it.
      const long source = static_cast<long>(k) + static_cast<long>(c.from) - static_cast<long>(c.to);
      const bool inside = source >= 0 && source < static_cast<long>(c.n);
      // For n = 64, moved from 20 to 3, out[20] is whole[37], that is conj(bins[27]).
      const std::complex<float> expected = inside ? whole[static_cast<std::size_t>(source)] : std::complex<float>();
      ASSERT_EQ(out[k], expected) << "bin " << k;
    }
  }
}

TEST(Apodise, CosineWindowFromOneAtTheStartToZeroAtTheLastTime) {
  Signal signal;
  // The last time is 4, so the window is cos(pi t / 8) and reaches zero at t = 4.
  signal.time = {0.0, 1.0, 2.0, 3.0, 4.0};
  signal.values = {2.0f, 2.0f, 2.0f, 2.0f, 2.0f};
  // Seven prefilled entries show that the output is resized to the signal's five values.
  std::vector<float> out{9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f};
  apodise(signal, out);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_FLOAT_EQ(out[0], 2.0f);
  EXPECT_NEAR(out[2], 2.0 * std::cos(std::numbers::pi / 4.0), 1e-6);
  EXPECT_NEAR(out[4], 0.0f, 1e-6);
}

TEST(Apodise, SignalWithoutATimeForEveryValueIsRefused) {
  // No times, or two times for three values, are both refused with invalid_argument.
  for (const std::vector<double>& times : {std::vector<double>{}, std::vector<double>{0.0, 1.0}}) {
    Signal signal;
    signal.time = times;
    signal.values = {1.0f, 2.0f, 3.0f};
    std::vector<float> out;
    EXPECT_THROW(apodise(signal, out), std::invalid_argument);
  }
}

}  // namespace
