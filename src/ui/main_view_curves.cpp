/*
 * A single function-local static holds the last built series together with the record address and
 * generation they came from. mainViewCurves compares both on every call and returns a reference to
 * that static, which stays valid until the next rebuild replaces its contents.
 */
#include "ui/main_view_curves.h"

#include <cstdint>
#include <optional>

#include "ui/ui_state.h"

namespace UI {

namespace {

struct BuiltCurves {
  MainViewCurves curves;
  const PipelineData* record = nullptr;
  std::optional<std::uint64_t> generation;  // none before the first build
  // Counts completed rebuilds only; a build that throws does not reach the increment.
  int builds = 0;
};

BuiltCurves& built() {
  static BuiltCurves instance;
  return instance;
}

}  // namespace

MainViewCurves buildMainViewCurves(const PipelineData& data) {
  // The magnitudes are computed once and shared by the first and the third plot.
  const Spectrum original = data.originalSpectrum.asAbs();
  MainViewCurves curves;
  curves.preprocessing = {{"Original", original},
                          {"Phase corrected", data.phasedSpectrum},
                          {"Convolved", data.convolvedSpectrum}};
  curves.correction = {{"Convolved", data.convolvedSpectrum},
                       {"Baseline", data.baselineSpectrum},
                       {"Weights", Spectrum(data.lineFreeSpectrum.freqs, data.weightFunction)}};
  curves.analysis = withPeakSeries({{"Original", original},
                                    {"Convolved", data.convolvedSpectrum},
                                    {"Weighted", data.weightedSpectrum},
                                    {"CWT", data.cwtSpectrum}},
                                   data);
  return curves;
}

const MainViewCurves& mainViewCurves(const PipelineData& data) {
  BuiltCurves& cache = built();
  if (cache.record != &data || cache.generation != recordGeneration) {
    // Clearing the generation first means a build that throws leaves an empty optional, which
    // never equals recordGeneration, so the next call builds again.
    cache.generation.reset();
    cache.curves = MainViewCurves{};  // the old series go before the new ones are built
    cache.curves = buildMainViewCurves(data);
    cache.record = &data;
    cache.generation = recordGeneration;
    ++cache.builds;
  }
  return cache.curves;
}

int mainViewCurvesBuilds() { return built().builds; }

}  // namespace UI
