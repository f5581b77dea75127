// The processed-data loader and what the frame does with a loaded record. Any failure to load is
// Boost's archive error and leaves the record as it was. A loaded record holds only whole spectra
// (the weights over the line-free spectrum too) and pairs of finite frequencies; its plots are drawn with the mouse over them, and a small node graph is evaluated over each of
// its spectra and drawn, in a headless Dear ImGui context: none of it may throw or crash.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <imgui.h>

#include "core/pipeline_data.h"
#include "fuzz_input.h"
#include "ui/nodes.h"
#include "ui/spectrum_plots.h"
#include "widgets/imgui_harness.h"
#include "widgets/node_editor.h"
#include "widgets/plot.h"

namespace {

// Mouse positions over a plot that fills the display, as fractions of its width.
constexpr std::array<float, 3> kHoveredAt{0.1f, 0.5f, 0.9f};

// The interface without a window, made once for the whole run: Dear ImGui with its fonts, the plot
// context, and the node editor holding the graph
//   result <- [sum(phase(input spectrum), real part(phased spectrum)), imag part(input spectrum)].
class HeadlessFrame {
 public:
  HeadlessFrame() {
    Plot::CreateContext();
    NodeEditor::Initialize();
    NodeEditor::StyleColorsDark();
    Nodes::Init();
    using Nodes::NodeType;
    const int result = Nodes::createNode(NodeType::result);
    const int sum = Nodes::createNode(NodeType::sum);
    const int phase = Nodes::createNode(NodeType::phase);
    const int real = Nodes::createNode(NodeType::real_part);
    const int imag = Nodes::createNode(NodeType::imag_part);
    const int input = Nodes::createNode(NodeType::input_spectrum);
    const int phased = Nodes::createNode(NodeType::phased_spectrum);
    Nodes::linkCreated(input, pinOf(phase).phaseInput);
    Nodes::linkCreated(phased, pinOf(real).realInput);
    Nodes::linkCreated(input, pinOf(imag).imagInput);
    Nodes::linkCreated(phase, pinOf(sum).sumLhs);
    Nodes::linkCreated(real, pinOf(sum).sumRhs);
    Nodes::linkCreated(sum, pinOf(result).resultInputs.back());
    Nodes::linkCreated(imag, pinOf(result).resultInputs.back());
  }

  // Each spectrum as the first (hovered) series of a plot with the record's peak markers, at
  // several mouse positions; the plots fit their axes to the new data first, as after a load.
  void drawPlots(const PipelineData& record, const std::vector<Spectrum>& spectra) {
    UI::resetPlotsFit();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    for (const Spectrum& spectrum : spectra) {
      for (const float x : kHoveredAt) {
        harness_.mouseAt(ImVec2(display.x * x, display.y / 2));
        harness_.frame(
            [&] { UI::drawPlot("Analysis", UI::withPeakSeries({{"Hovered", spectrum}}, record), ImVec2(-1, -1)); });
      }
    }
  }

  // The graph over every pair of spectra as its two sources, evaluated and drawn.
  void evaluateNodes(const std::vector<Spectrum>& spectra) {
    PipelineData sources;
    Nodes::setPipeline(sources);
    for (std::size_t i = 0; i < spectra.size(); ++i) {
      sources.originalSpectrum = spectra[i];
      sources.phasedSpectrum = spectra[(i + 1) % spectra.size()];
      Nodes::lastEvalResult = Nodes::evaluate();
      for (Nodes::UiNode& node : Nodes::nodes_) node.plotFitted = false;
      harness_.frame([] {
        Nodes::BeginNodeEditor();
        Nodes::Draw();
        Nodes::EndNodeEditor();
      });
    }
    Nodes::pipeline = nullptr;
  }

 private:
  static const Nodes::UiNode& pinOf(int id) {
    for (const Nodes::UiNode& node : Nodes::nodes_) {
      if (node.id == id) return node;
    }
    std::abort();
  }

  ImGuiHarness harness_;
};

// The spectra a loaded record shows: the stored ones, and the weights over the line-free
// spectrum's frequencies as the main tab draws them.
std::vector<Spectrum> shownSpectra(const PipelineData& d) {
  return {d.primaryPhasedSpectrum, d.phasedSpectrum,    d.convolvedSpectrum, d.cwtSpectrum,
          d.baselineSpectrum,      d.lineFreeSpectrum,  d.correctedSpectrum, d.weightedSpectrum,
          Spectrum(d.lineFreeSpectrum.getFreqs(), d.weightFunction)};
}

bool isWhole(const Spectrum& s) { return s.values.size() == s.freqs.size(); }

bool allFinite(const JCouplingList& pairs) {
  return std::all_of(pairs.begin(), pairs.end(),
                     [](const JCouplingPair& p) { return std::isfinite(p.first) && std::isfinite(p.second); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static HeadlessFrame frame;
  PipelineData record;
  record.jCouplings = {{-4.5f, 4.5f}};
  try {
    record.load(writeFuzzInput("recording.qnmr", data, size));
  } catch (const boost::archive::archive_exception&) {
    if (record.jCouplings != JCouplingList{{-4.5f, 4.5f}} || !record.phasedSpectrum.freqs.empty()) std::abort();
    return 0;
  }

  std::vector<Spectrum> spectra = shownSpectra(record);
  if (!std::all_of(spectra.begin(), spectra.end(), isWhole)) std::abort();
  if (!allFinite(record.jCouplings) || !allFinite(record.secondaryCouplings)) std::abort();
  // The peak markers take their heights from the original spectrum, which the file does not
  // hold: here one of the loaded spectra stands in for the recording opened before.
  record.originalSpectrum = record.phasedSpectrum;
  frame.drawPlots(record, spectra);
  frame.evaluateNodes(spectra);
  return 0;
}
