#include "ui/matching_dialog.h"

#include <cmath>
#include <exception>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "analysis/pipeline.h"
#include "platform/job_queues.h"
#include "platform/key_press.h"
#include "ui/jobs.h"
#include "ui/key_presses.h"
#include "ui/reports.h"

namespace UI {

bool _m_match_rate_was_cached = false;
float _m_cached_match_rate = 0.0f;

namespace {

constexpr ImGuiWindowFlags kPopupFlags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize;

// The rate of the two recordings in percent; NaN when it is undefined (for example when neither
// recording has a J-coupling pair), so the window still opens and closes normally.
float matchRate(const PipelineData& base, const PipelineData& second) {
  try {
    return static_cast<float>(Pipeline::getMatchRate(base, second));
  } catch (const std::exception& e) {
    spdlog::warn("The match rate is undefined: {}", e.what());
    return std::numeric_limits<float>::quiet_NaN();
  }
}

// The next button of a row of buttons, on the same line after two spacings.
void sameLineAfterSpacings() {
  ImGui::SameLine();
  ImGui::Spacing();
  ImGui::SameLine();
  ImGui::Spacing();
  ImGui::SameLine();
}

}  // namespace

std::string matchRateText(float rate) {
  if (std::isnan(rate)) return "Match rate in 100 Hz window is undefined";
  return fmt::format("Match rate in 100 Hz window is {:.2f}%", rate);
}

void handleMatchingStaff(std::string /*label*/, char* path, PipelineData& base, PipelineData& second, DBManager& db,
                         ProgressData& progress, Event* finished) {
  if (ImGui::Button("Match")) {
    ImGui::OpenPopup(base.primaryPhasedSpectrum.size() != 0 ? "Open the second molecule" : "Base molecule not loaded");
  }

  if (ImGui::BeginPopupModal("Base molecule not loaded", nullptr, kPopupFlags)) {
    ImGui::Spacing();
    ImGui::TextUnformatted("Sorry, but you need to load a base molecule first");
    ImGui::Spacing();
    ImGui::NewLine();
    if (ImGui::Button("Ok")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }

  if (ImGui::BeginPopupModal("Open the second molecule", nullptr, kPopupFlags)) {
    ImGui::TextUnformatted("How to open the second molecule data?");
    ImGui::Spacing();
    ImGui::Spacing();
    ImGui::NewLine();
    if (ImGui::Button("As Raw")) {
      ImGui::CloseCurrentPopup();
      openAndLoadData(path, RAW, second, db, progress, finished);
    }
    sameLineAfterSpacings();
    if (ImGui::Button("As Processed (.qnmr)")) {
      ImGui::CloseCurrentPopup();
      loadProcessedDialog(second, finished);
    }
    sameLineAfterSpacings();
    if (ImGui::Button("Cancel") || keyPressedThisFrame(Platform::kKeyEscape)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }

  if (finished != nullptr && finished->check()) {
    ImGui::OpenPopup("Matching analysis");
    _m_match_rate_was_cached = false;
  }

  if (ImGui::BeginPopupModal("Matching analysis", nullptr, kPopupFlags)) {
    if (!_m_match_rate_was_cached) {
      _m_cached_match_rate = matchRate(base, second);
      _m_match_rate_was_cached = true;
    }
    ImGui::TextUnformatted(matchRateText(_m_cached_match_rate).c_str());
    if (ImGui::Button("Close")) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button("Print report")) {
      ImGui::CloseCurrentPopup();
      Jobs::mainQueue().post([&base, &second, &db] { printMatchReport(base, second, db); });
    }
    ImGui::EndPopup();
  }
}

}  // namespace UI
