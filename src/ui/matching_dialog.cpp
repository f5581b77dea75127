/*
 * Draws the Match button and its three modal popups, each picked by name: a refusal when no base
 * recording is held, a choice of how to load the second recording, and the rate once the load's
 * event fires. The rate is kept in the two globals below. They are cleared when the event fires
 * and filled on the first frame the result popup is drawn, so the pipeline runs once per load
 * rather than every frame.
 */
#include "ui/matching_dialog.h"

#include <exception>

#include <fmt/format.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "platform/job_queues.h"
#include "platform/key_press.h"
#include "ui/jobs.h"
#include "ui/key_presses.h"
#include "ui/recording_presence.h"
#include "ui/reports.h"

namespace UI {

// False makes the next frame of "Matching analysis" compute the rate again.
bool _m_match_rate_was_cached = false;
MatchRate _m_cached_match_rate;

namespace {

constexpr ImGuiWindowFlags kPopupFlags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize;
// Width at which the text of "Matching analysis" wraps, in font heights.
constexpr float kTextWidthEm = 30.0f;

// The rate of the two recordings; undefined on any other failure too, so the window still opens
// and closes normally.
MatchRate rateForWindow(const PipelineData& base, const PipelineData& second) {
  // matchRate handles its own two errors; any other exception is logged here and shown as an
  // undefined rate.
  try {
    return matchRate(base, second);
  } catch (const std::exception& e) {
    spdlog::warn("The match rate is undefined: {}", e.what());
    return {MatchRate::Kind::Undefined};
  }
}

// The button that closes a popup, which Escape presses as well.
bool closeButton(const char* label) { return ImGui::Button(label) || keyPressedThisFrame(Platform::kKeyEscape); }

// The next button of a row of buttons, on the same line after two spacings.
void sameLineAfterSpacings() {
  ImGui::SameLine();
  ImGui::Spacing();
  ImGui::SameLine();
  ImGui::Spacing();
  ImGui::SameLine();
}

}  // namespace

std::string matchRateText(const MatchRate& rate) {
  switch (rate.kind) {
    case MatchRate::Kind::Rate:
      // The percent is narrowed to float and shown with two decimals, e.g. 87.456 reads "87.46%".
      return fmt::format("Match rate in 100 Hz window is {:.2f}%", static_cast<float>(rate.percent));
    case MatchRate::Kind::Undefined:
      return "Match rate in 100 Hz window is undefined";
    case MatchRate::Kind::NoOriginalSpectrum:
      return std::string("No match rate. ") + kNoOriginalSpectrumReason;
  }
  return "";
}

void handleMatchingStaff(std::string /*label*/, char* path, PipelineData& base, PipelineData& second, DBManager& db,
                         ProgressData& progress, Event* finished) {
  if (ImGui::Button("Match")) {
    // The popup name chosen here must match a BeginPopupModal below, or nothing opens.
    ImGui::OpenPopup(holdsRecording(base) ? "Open the second molecule" : "Base molecule not loaded");
  }

  if (ImGui::BeginPopupModal("Base molecule not loaded", nullptr, kPopupFlags)) {
    ImGui::Spacing();
    ImGui::TextUnformatted("Sorry, but you need to load a base molecule first");
    ImGui::Spacing();
    ImGui::NewLine();
    if (closeButton("Ok")) ImGui::CloseCurrentPopup();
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
    if (closeButton("Cancel")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }

  // The event is checked each frame this function is drawn. When it fires, the result popup opens
  // and the flag is cleared, so the rate of the newly loaded recording is computed.
  if (finished != nullptr && finished->check()) {
    ImGui::OpenPopup("Matching analysis");
    _m_match_rate_was_cached = false;
  }

  if (ImGui::BeginPopupModal("Matching analysis", nullptr, kPopupFlags)) {
    if (!_m_match_rate_was_cached) {
      _m_cached_match_rate = rateForWindow(base, second);
      _m_match_rate_was_cached = true;
    }
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * kTextWidthEm);
    ImGui::TextUnformatted(matchRateText(_m_cached_match_rate).c_str());
    ImGui::PopTextWrapPos();
    if (closeButton("Close")) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button("Print report")) {
      ImGui::CloseCurrentPopup();
      // The job captures base, second and db by reference and runs after this frame, so all three
      // must still exist when it runs.
      Jobs::mainQueue().post([&base, &second, &db] { printMatchReport(base, second, db); });
    }
    ImGui::EndPopup();
  }
}

}  // namespace UI
