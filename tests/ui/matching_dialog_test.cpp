#include "ui/matching_dialog.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/pipeline.h"
#include "core/globals.h"
#include "platform/job_queues.h"
#include "platform/key_press.h"
#include "support/scratch_folder.h"
#include "ui/draw_inspection.h"
#include "ui/jobs.h"
#include "ui/key_presses.h"
#include "ui/print_stubs.h"
#include "ui/ui_state.h"
#include "widgets/imgui_harness.h"

namespace {

constexpr const char* kRefusal = "Base molecule not loaded";
constexpr const char* kChoice = "Open the second molecule";
constexpr const char* kAnalysis = "Matching analysis";

Spectrum spectrumOf(const std::vector<float>& magnitudes) {
  std::vector<float> freqs;
  for (std::size_t i = 0; i < magnitudes.size(); ++i) freqs.push_back(static_cast<float>(i));
  return Spectrum(freqs, magnitudes);
}

// A processed recording with the given pairs, as a processed-data file gives it back: without the
// original spectrum, which the files do not keep.
PipelineData processed(JCouplingList pairs) {
  PipelineData data;
  data.primaryPhasedSpectrum = spectrumOf({0.5f, 0.25f, 1.0f});
  data.jCouplings = std::move(pairs);
  return data;
}

// The same recording as opened from its folder, with its original spectrum.
PipelineData readFromFolder(JCouplingList pairs) {
  PipelineData data = processed(std::move(pairs));
  data.originalSpectrum = spectrumOf({0.1f, 0.4f, 1.0f, 0.4f, 0.1f});
  return data;
}

// The dialog drawn in headless frames over a base and a second recording, with stubbed dialogs.
class MatchingDialogTest : public ::testing::Test {
 protected:
  MatchingDialogTest() {
    UI::_m_match_rate_was_cached = false;
    UI::_m_cached_match_rate = {};
    UI::mode = UI::MainView;
    std::strcpy(path, "/first/recording");
    db.openOrCreateDB(scratch.file("molecules.db3"));
    frame();
  }
  ~MatchingDialogTest() override {
    runJobs();
    ProcessingExceptions.reset();
    ProcessingSettings = Settings();
  }

  void frame() {
    harness.frame([&] { UI::handleMatchingStaff("Match", path, base, second, db, progress, &finished); });
  }

  static bool isOpen(const char* window) {
    const ImGuiWindow* w = ImGui::FindWindowByName(window);
    return w != nullptr && w->Active;
  }

  // Moves the mouse over `window` until its button `label` is hovered, then clicks it.
  void click(const char* window, const char* label) {
    for (int settle = 0; settle < 3; ++settle) frame();  // popups take a frame or two to size themselves
    const ImGuiWindow* w = ImGui::FindWindowByName(window);
    ASSERT_TRUE(w != nullptr && w->Active) << window;
    const ImGuiID id = ImHashStr(label, 0, w->ID);
    const ImRect area = w->Rect();
    for (float y = area.Min.y + 2; y < area.Max.y; y += 5) {
      for (float x = area.Min.x + 2; x < area.Max.x; x += 8) {
        harness.mouseAt(ImVec2(x, y));
        frame();
        if (ImGui::GetCurrentContext()->HoveredId != id) continue;
        harness.mouseDown(true);
        frame();
        harness.mouseDown(false);
        frame();
        harness.mouseAt(ImVec2(-100, -100));
        frame();
        return;
      }
    }
    FAIL() << "no button " << label << " in " << window;
  }

  // Presses Escape once the open popup has sized itself, then lets it go.
  void pressEscape() {
    for (int settle = 0; settle < 3; ++settle) frame();
    UI::queueKeyPress({.key = Platform::kKeyEscape});
    for (int i = 0; i < 3; ++i) frame();
  }

  // Runs the queued dialogs, the jobs on the worker and their hand-overs on the main thread.
  static void runJobs() { Jobs::finishPendingJobs(); }

  // Loads `file` as the second recording through "Match", "As Processed (.qnmr)".
  void loadProcessed(const PipelineData& file) {
    const std::string saved = scratch.file("second.qnmr");
    file.save(saved);
    stubs.fileChoice = {Platform::DialogResult::Okay, saved, ""};
    click("host", "Match");
    click(kChoice, "As Processed (.qnmr)");
    EXPECT_FALSE(isOpen(kAnalysis));  // not before the load has ended
    runJobs();
    frame();
  }

  // `recording` becomes the second recording the way the end of an "As Raw" load hands it over.
  void loadFromFolder(const PipelineData& recording) {
    second = recording;
    finished.trig();
    frame();
  }

  ImGuiHarness harness;
  PrintStubs stubs;
  TestSupport::ScratchFolder scratch;
  char path[2048];
  PipelineData base;
  PipelineData second;
  DBManager db;
  ProgressData progress;
  Event finished;
};

TEST(MatchRateTextTest, TwoDecimalsAndOnePercentSignOrWhyThereIsNoRate) {
  using Kind = UI::MatchRate::Kind;
  EXPECT_EQ(UI::matchRateText({Kind::Rate, 87.5}), "Match rate in 100 Hz window is 87.50%");
  EXPECT_EQ(UI::matchRateText({Kind::Rate, 0.0}), "Match rate in 100 Hz window is 0.00%");
  EXPECT_EQ(UI::matchRateText({Kind::Undefined}), "Match rate in 100 Hz window is undefined");
  EXPECT_EQ(UI::matchRateText({Kind::NoOriginalSpectrum}),
            "No match rate. A processed file (.qnmr) holds no original spectrum, so the rate needs both recordings "
            "opened from their folders (\"As Raw\").");
}

TEST_F(MatchingDialogTest, MatchWithoutBaseShowsOnlyTheRefusal) {
  click("host", "Match");
  EXPECT_TRUE(isOpen(kRefusal));
  EXPECT_FALSE(isOpen(kChoice));

  click(kRefusal, "Ok");

  EXPECT_FALSE(isOpen(kRefusal));
  EXPECT_TRUE(Jobs::mainQueue().empty());
  EXPECT_FALSE(isOpen(kAnalysis));
}

// The choice how to open the second recording is left with "Cancel" or Escape: no dialog is asked
// and nothing is loaded.
TEST_F(MatchingDialogTest, CancelOrEscapeLeavesTheChoiceChangingNothing) {
  base = processed({{-3.0f, 4.0f}});
  const std::string file = scratch.file("second.qnmr");
  processed({{-3.0f, 4.0f}}).save(file);
  stubs.fileChoice = {Platform::DialogResult::Okay, file, ""};
  stubs.folderChoice = {Platform::DialogResult::Okay, scratch.path().string(), ""};

  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Cancel", [&] { click(kChoice, "Cancel"); }},
      {"Escape", [&] { pressEscape(); }},
  };
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    click("host", "Match");
    ASSERT_TRUE(isOpen(kChoice));
    leave();
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(isOpen(kChoice));

    EXPECT_TRUE(Jobs::mainQueue().empty());
    runJobs();
    frame();
    EXPECT_EQ(stubs.foldersPicked, 0);
    EXPECT_STREQ(path, "/first/recording");
    EXPECT_EQ(second.primaryPhasedSpectrum.size(), 0u);
    EXPECT_FALSE(isOpen(kAnalysis));
  }
}

// Escape closes the refusal as "Ok" does and "Matching analysis" as "Close" does: nothing is
// loaded or printed, and the analysis opens again after the next load.
TEST_F(MatchingDialogTest, EscapeClosesTheRefusalAndTheAnalysisAsTheirButtons) {
  struct Case {
    const char* window;
    std::function<void()> open;
  };
  const std::vector<Case> cases = {
      {kRefusal, [&] { click("host", "Match"); }},
      {kAnalysis,
       [&] {
         base = readFromFolder({{-3.0f, 4.0f}});
         loadFromFolder(readFromFolder({{-3.0f, 4.0f}}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    c.open();
    ASSERT_TRUE(isOpen(c.window));
    pressEscape();
    EXPECT_FALSE(isOpen(c.window));
    EXPECT_TRUE(Jobs::mainQueue().empty());
    EXPECT_TRUE(stubs.printed.empty());
    EXPECT_FALSE(isOpen(kChoice));
    EXPECT_FALSE(isOpen(kAnalysis));

    c.open();
    EXPECT_TRUE(isOpen(c.window)) << "opens again";
    pressEscape();
  }
}

// A cancelled folder picker or file dialog closes the choice and changes nothing.
TEST_F(MatchingDialogTest, CancelledFolderPickerOrFileDialogChangesNothing) {
  base = processed({{-3.0f, 4.0f}});
  stubs.folderChoice = {Platform::DialogResult::Cancel, "", ""};
  stubs.fileChoice = {Platform::DialogResult::Cancel, "", ""};

  for (const char* button : {"As Raw", "As Processed (.qnmr)"}) {
    SCOPED_TRACE(button);
    click("host", "Match");
    click(kChoice, button);
    EXPECT_FALSE(isOpen(kChoice));
    runJobs();
    for (int i = 0; i < 3; ++i) frame();

    EXPECT_FALSE(isOpen(kChoice));
    EXPECT_STREQ(path, "/first/recording");
    EXPECT_EQ(second.primaryPhasedSpectrum.size(), 0u);
    EXPECT_FALSE(isOpen(kAnalysis));
  }
  EXPECT_EQ(stubs.foldersPicked, 1);
}

// A second recording that cannot be read reports no rate, neither 0 nor that of an earlier
// match: the alert says it could not be opened, and the earlier second recording stays.
TEST_F(MatchingDialogTest, ASecondRecordingThatFailsToLoadShowsTheAlertAndNoRate) {
  base = processed({{-3.0f, 4.0f}});
  loadProcessed(processed({{-3.0f, 4.0f}}));
  ASSERT_TRUE(isOpen(kAnalysis));
  click(kAnalysis, "Close");
  const std::vector<std::pair<float, float>> earlierPairs = second.jCouplings;

  struct Case {
    const char* name;
    const char* button;
    std::string alertText;
  };
  const std::vector<Case> cases = {
      {"raw folder without signal files", "As Raw", "An error occured while opening: No valid files found!"},
      {"file that is not a processed-data file", "As Processed (.qnmr)", "An error occured while opening: "},
  };
  stubs.folderChoice = {Platform::DialogResult::Okay, scratch.path().string(), ""};
  stubs.fileChoice = {Platform::DialogResult::Okay, scratch.write("broken.qnmr", "not a processed file"), ""};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stubs.alerts.clear();
    click("host", "Match");
    click(kChoice, c.button);
    runJobs();
    for (int i = 0; i < 3; ++i) frame();
    UI::handleProcessingEcxeption();  // the main view's error check, after the dialog
    Jobs::mainQueue().drain();

    EXPECT_EQ(UI::mode, UI::MainView);
    EXPECT_FALSE(isOpen(kChoice));
    EXPECT_FALSE(isOpen(kAnalysis));
    EXPECT_STREQ(path, "/first/recording");
    EXPECT_EQ(second.jCouplings, earlierPairs);
    ASSERT_EQ(stubs.alerts.size(), 1u);
    EXPECT_EQ(stubs.alerts[0].informativeText.rfind(c.alertText, 0), 0u) << stubs.alerts[0].informativeText;
  }
}

TEST_F(MatchingDialogTest, AnalysisOpensOncePerLoadWithAFreshRate) {
  using Kind = UI::MatchRate::Kind;
  base = readFromFolder({{-3.0f, 4.0f}});

  loadProcessed(processed({{-3.0f, 4.0f}}));
  ASSERT_TRUE(isOpen(kAnalysis));
  EXPECT_EQ(UI::_m_cached_match_rate.kind, Kind::NoOriginalSpectrum);
  EXPECT_EQ(second.jCouplings.size(), 1u);

  struct Case {
    const char* name;
    PipelineData second;
    double rate;
  };
  const std::vector<Case> cases = {
      {"same recording", readFromFolder({{-3.0f, 4.0f}}), 100.0},
      {"pair counts differ: no similarity", readFromFolder({{-3.0f, 4.0f}, {1.0f, 2.0f}}), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    click(kAnalysis, "Close");
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(isOpen(kAnalysis));

    loadFromFolder(c.second);
    ASSERT_TRUE(isOpen(kAnalysis));
    EXPECT_EQ(UI::_m_cached_match_rate.kind, Kind::Rate);
    EXPECT_EQ(UI::_m_cached_match_rate.percent, c.rate);
  }
}

// Either recording loaded from a processed-data file: it holds no original spectrum, so the window
// and the report it prints give no rate but the reason (an area taken as 0 gave 0.00 %).
TEST_F(MatchingDialogTest, NoRateWithARecordingFromAProcessedFileOnEitherSide) {
  struct Case {
    const char* name;
    PipelineData base;
    bool secondFromFile;
  };
  const std::vector<Case> cases = {
      {"second from a processed file", readFromFolder({{-3.0f, 4.0f}}), true},
      {"base from a processed file", processed({{-3.0f, 4.0f}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base = c.base;
    if (c.secondFromFile) {
      loadProcessed(readFromFolder({{-3.0f, 4.0f}}));
    } else {
      loadFromFolder(readFromFolder({{-3.0f, 4.0f}}));
    }
    ASSERT_TRUE(isOpen(kAnalysis));
    frame();
    const std::string shown = DrawInspection::drawnText();
    EXPECT_NE(shown.find(DrawInspection::withoutSpaces(UI::kNoOriginalSpectrumReason)), std::string::npos) << shown;
    EXPECT_EQ(shown.find('%'), std::string::npos) << shown;

    stubs.printed.clear();
    click(kAnalysis, "Print report");
    runJobs();
    ASSERT_EQ(stubs.printed.size(), 1u);
    EXPECT_NE(stubs.printed[0].find(std::string("\nMatch rate: none. ") + UI::kNoOriginalSpectrumReason + "\n"),
              std::string::npos)
        << stubs.printed[0];
  }
}

TEST_F(MatchingDialogTest, UndefinedRateStillShowsAndCloses) {
  base = readFromFolder({});

  loadFromFolder(readFromFolder({}));
  ASSERT_TRUE(isOpen(kAnalysis));
  EXPECT_EQ(UI::_m_cached_match_rate.kind, UI::MatchRate::Kind::Undefined);

  click(kAnalysis, "Close");
  EXPECT_FALSE(isOpen(kAnalysis));
}

TEST_F(MatchingDialogTest, PrintReportPrintsTheMatchReportAfterTheFrame) {
  base = readFromFolder({{-3.0f, 4.0f}});
  loadFromFolder(readFromFolder({{-3.0f, 4.0f}}));

  click(kAnalysis, "Print report");
  EXPECT_FALSE(isOpen(kAnalysis));
  EXPECT_TRUE(stubs.printed.empty());
  runJobs();

  ASSERT_EQ(stubs.printed.size(), 1u);
  EXPECT_NE(stubs.printed[0].find("Quor NMR Report"), std::string::npos);
  EXPECT_NE(stubs.printed[0].find("\nMatch rate: 100%\n"), std::string::npos) << stubs.printed[0];
}

TEST_F(MatchingDialogTest, ProcessedFileThatFailsToLoadOpensNoAnalysis) {
  base = processed({{-3.0f, 4.0f}});
  stubs.fileChoice = {Platform::DialogResult::Okay, scratch.write("broken.qnmr", "not a processed file"), ""};

  click("host", "Match");
  click(kChoice, "As Processed (.qnmr)");
  runJobs();
  for (int i = 0; i < 3; ++i) frame();

  EXPECT_FALSE(isOpen(kAnalysis));
  EXPECT_EQ(stubs.alerts.size(), 1u);
}

}  // namespace
