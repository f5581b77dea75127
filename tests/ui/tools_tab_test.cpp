/*
 * Tests UI::ShowToolsWindow by drawing it in headless ImGui frames over a PipelineData and
 * pressing its buttons and list rows with a simulated mouse. A stub takes the place of the
 * platform dialogs: each open request returns a prepared file choice, and the stub records the
 * filters and alerts. Opening a file runs in three steps, which runOpening replays in order: the
 * dialog job on the main queue, the read on the worker queue, then the hand-over back on the main
 * queue. The tab keeps its state in UI globals and ProcessingSettings, so the fixture resets them
 * on both construction and destruction. Plot limits are read from the plot context, looked up by
 * the hash of each plot title seeded with the tab's child window ID.
 */
#include "ui/tools_tab.h"

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "core/globals.h"
#include "platform/dialogs.h"
#include "platform/job_queues.h"
#include "support/recording_generator.h"
#include "support/scratch_folder.h"
#include "ui/draw_inspection.h"
#include "ui/ui_state.h"
#include "widgets/imgui_harness.h"
#include "widgets/plot.h"
#include "widgets/plot_context.h"

namespace {

// One recorded alert call, with its four strings in the order alert receives them.
struct Alert {
  std::string message, defaultButton, alternateButton, text;
};

// Hands out a prepared file choice and records what the tab asked for.
class StubDialogs : public Platform::Dialogs {
 public:
  // Every openFile call returns this unchanged, so one setting serves each click until a test
  // replaces it.
  Platform::PathChoice nextFile;
  // Holds the filter list of each openFile call, one entry per call, so tests can count how many
  // open dialogs were requested.
  std::vector<std::vector<Platform::DialogFilter>> openRequests;
  std::vector<Alert> alerts;

  // Folder picks and saves answer with a default-constructed PathChoice.
  Platform::PathChoice pickFolder() override { return {}; }
  Platform::PathChoice openFile(const std::vector<Platform::DialogFilter>& filters) override {
    openRequests.push_back(filters);
    return nextFile;
  }
  Platform::PathChoice saveFile(const std::vector<Platform::DialogFilter>&, const std::string&) override { return {}; }
  void alert(const std::string& message, const std::string& defaultButton, const std::string& alternateButton,
             const std::string& informativeText) override {
    alerts.push_back({message, defaultButton, alternateButton, informativeText});
  }
};

// Builds `count` signals with sampleCount set and every other recording parameter at its default.
std::vector<Signal> generatedSignals(int sampleCount, int count) {
  TestSupport::RecordingParameters parameters;
  parameters.sampleCount = sampleCount;
  return TestSupport::generateSignals(parameters, count);
}

// The tab drawn in headless frames over the recording `data`, with stubbed dialogs.
class ToolsTabTest : public ::testing::Test {
 protected:
  // The plot context must exist before anything draws. The globals the tab reads outlive a single
  // test, so they are cleared here, and the stub is installed globally so the tab's dialog calls
  // reach it.
  ToolsTabTest() {
    Plot::CreateContext();
    Platform::setDialogs(&dialogs);
    UI::m_selected_signals.clear();
    UI::m_tmpToolsSignal = Signal();
    UI::m_prop_tmpToolsSignal = Signal();
    UI::m_newLoaded = false;
    UI::plotWasFit.clear();
    ProcessingSettings = Settings();
  }
  // Jobs left by a test finish first: the worker is waited on, then the main queue is drained, so
  // no queued hand-over runs after the dialogs and plot context are removed.
  ~ToolsTabTest() override {
    Jobs::workerQueue().waitIdle();
    Jobs::mainQueue().drain();
    Platform::setDialogs(nullptr);
    Plot::DestroyContext();
    ProcessingSettings = Settings();
  }

  void frame() {
    harness.frame([&] { UI::ShowToolsWindow(data); });
  }

  // Press and release the left button at `at`, then move the mouse off the window.
  void click(ImVec2 at) {
    // Each mouse change gets its own frame because ImGui only sees a press or a release between
    // frames; moving the mouse away afterwards keeps hover out of the next frame.
    harness.mouseAt(at);
    frame();
    harness.mouseDown(true);
    frame();
    harness.mouseDown(false);
    frame();
    harness.mouseAt(ImVec2(-100, -100));
  }

  // The tab's region, a child of the harness's window.
  static ImGuiWindow* toolsWindow() {
    // ImGui names a child window from its parent's name and the label hash seeded with the parent
    // ID, as eight hex digits, so the lookup rebuilds that name.
    const ImGuiID id = ImHashStr("Tools", 0, ImGui::FindWindowByName("host")->ID);
    ImGuiWindow* window = ImGui::FindWindowByName(fmt::format("host/Tools_{:08X}", id).c_str());
    EXPECT_NE(window, nullptr);
    return window;
  }

  // Clicks one of the two buttons of the first row (drawn in an earlier frame).
  void clickOpen(bool proprietary) {
    // A frame is drawn first so the child window and its cursor start exist to be read.
    frame();
    const ImVec2 start = toolsWindow()->DC.CursorStartPos;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The second button sits after the first one's text width, its frame padding on both sides and
    // the item spacing; for example, a 140-pixel label with padding 4 and spacing 8 puts it 140 +
    // 8 + 8 = 156 pixels in.
    const float offset = proprietary ? ImGui::CalcTextSize("Open a normal signal").x + style.FramePadding.x * 2 +
                                           style.ItemSpacing.x
                                     : 0.0f;
    // Aiming 5 pixels inside the button's top-left corner hits it without depending on its height.
    click(ImVec2(start.x + offset + 5, start.y + 5));
  }

  // Clicks the name of signal `row` in the list box.
  void clickSignal(int row) {
    ImGuiWindow* tools = toolsWindow();
    // The list box is a child of the tools window, found by the same naming rule.
    const ImGuiID listId = ImHashStr("##listbox-1", 0, tools->ID);
    ImGuiWindow* list = ImGui::FindWindowByName(fmt::format("{}/{:08X}", tools->Name, listId).c_str());
    ASSERT_NE(list, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Rows are taken to be one font height plus vertical spacing apart, and the click aims at the
    // middle of the row's text; with a 13-pixel font and spacing 4, row 1 is clicked 17 + 6.5 =
    // 23.5 below the list start.
    const float rowHeight = ImGui::GetFontSize() + style.ItemSpacing.y;
    const ImVec2 start = list->DC.CursorStartPos;
    click(ImVec2(start.x + 10, start.y + rowHeight * static_cast<float>(row) + ImGui::GetFontSize() / 2));
  }

  // Runs the queued dialog, the read on the worker and the hand-over on the main thread.
  void runOpening() {
    // The order matters: the first drain lets the dialog queue the read, the wait finishes that
    // read, and the second drain delivers it; leaving out either drain leaves the signal unset.
    Jobs::mainQueue().drain();
    Jobs::workerQueue().waitIdle();
    Jobs::mainQueue().drain();
  }

  // Returns null when no plot with that title has been drawn in the tools window.
  static const Plot::PlotLimits* limitsOf(const char* plotTitle) {
    const ImGuiID id = ImHashStr(plotTitle, 0, toolsWindow()->ID);
    const auto& plots = Plot::Context().plots;
    const auto found = plots.find(id);
    return found == plots.end() ? nullptr : &found->second.limits;
  }

  // The title is attached to every failure so checks on several plots can be told apart; limits
  // match within 1e-4.
  static void expectLimits(const char* plotTitle, double xMin, double xMax, double yMin, double yMax) {
    const Plot::PlotLimits* limits = limitsOf(plotTitle);
    ASSERT_NE(limits, nullptr) << plotTitle;
    EXPECT_NEAR(limits->X.Min, xMin, 1e-4) << plotTitle;
    EXPECT_NEAR(limits->X.Max, xMax, 1e-4) << plotTitle;
    EXPECT_NEAR(limits->Y.Min, yMin, 1e-4) << plotTitle;
    EXPECT_NEAR(limits->Y.Max, yMax, 1e-4) << plotTitle;
  }

  ImGuiHarness harness;
  StubDialogs dialogs;
  // Holds the files a test writes for the tab to open.
  TestSupport::ScratchFolder folder;
  // The recording the tab draws; tests fill its signals and line data directly.
  PipelineData data;
};

// From the cases: values map linearly so the minimum goes to -1 and the maximum to 1 (in the first
// case 1 gives (1 + 3) / 8 * 2 - 1 = 0), equal values go to 0, empty values leave the times alone,
// and times shift by their smallest entry, not their first.
TEST(ScaleSignalForDisplay, MapsValuesOntoMinusOneToOneAndTimesOntoZero) {
  struct Case {
    const char* name;
    Signal input;
    Signal expected;
  };
  const std::vector<Case> cases = {
      {"values -3..5 from time 12.5", {{12.5, 13.5, 14.5, 15.5}, {-3, 1, 5, -3}}, {{0, 1, 2, 3}, {-1, 0, 1, -1}}},
      {"all values equal lie on 0", {{2, 3}, {7, 7}}, {{0, 1}, {0, 0}}},
      {"no values: unchanged", {{4, 5}, {}}, {{4, 5}, {}}},
      {"times out of order", {{3, 1, 2}, {0, 2, 1}}, {{2, 0, 1}, {-1, 1, 0}}},
  };
  for (const Case& c : cases) {
    const Signal scaled = UI::scaleSignalForDisplay(c.input);
    EXPECT_EQ(scaled.time, c.expected.time) << c.name;
    EXPECT_EQ(scaled.values, c.expected.values) << c.name;
  }
}

// Shifting the times by 12.5 checks that the display starts at zero; marking a plot as fitted
// checks that loading empties the fit map.
TEST_F(ToolsTabTest, ReadingATextFileShowsItScaledFromTimeZero) {
  Signal signal = generatedSignals(64, 1).at(0);
  for (double& t : signal.time) t += 12.5;
  const std::string path = folder.file("signal.txt");
  TestSupport::writeTextSignal(path, signal);
  dialogs.nextFile = {Platform::DialogResult::Okay, path, ""};
  UI::plotWasFit["Pre-processing"] = true;

  clickOpen(false);
  runOpening();

  ASSERT_EQ(dialogs.openRequests.size(), 1u);
  ASSERT_EQ(dialogs.openRequests[0].size(), 1u);
  EXPECT_EQ(dialogs.openRequests[0][0].name, "NMR Prop signal");
  EXPECT_EQ(dialogs.openRequests[0][0].extensions, "dat,txt");
  EXPECT_TRUE(dialogs.alerts.empty());
  EXPECT_TRUE(UI::plotWasFit.empty());
  ASSERT_EQ(UI::m_tmpToolsSignal.values.size(), signal.values.size());
  EXPECT_TRUE(UI::m_prop_tmpToolsSignal.values.empty());
  EXPECT_DOUBLE_EQ(UI::m_tmpToolsSignal.time.front(), 0.0);

  frame();  // the first frame after the hand-over fits the plot to the new signal
  // x spans the duration without the 12.5 offset, and y spans the scaled range -1..1.
  expectLimits("##", 0.0, signal.time.back() - 12.5, -1.0, 1.0);
  EXPECT_FALSE(UI::m_newLoaded);
}

// The test expects the 100 samples on equal steps from 0 to 990, and the text signal already
// loaded to stay as it is.
TEST_F(ToolsTabTest, ReadingAProprietaryFileShowsItBesideTheTextSignal) {
  UI::m_tmpToolsSignal = {{0, 1}, {-1, 1}};
  std::vector<std::int16_t> samples(100);
  // k % 7 - 3 cycles through -3..3, so the scaled values reach both -1 and 1.
  for (std::size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<std::int16_t>(k % 7) - 3;
  const std::string path = folder.file("signal.dat");
  TestSupport::writeProprietarySignal(path, 1000, 100, samples);
  dialogs.nextFile = {Platform::DialogResult::Okay, path, ""};

  clickOpen(true);
  runOpening();

  EXPECT_TRUE(dialogs.alerts.empty());
  ASSERT_EQ(UI::m_prop_tmpToolsSignal.values.size(), 100u);
  EXPECT_EQ(UI::m_prop_tmpToolsSignal.time.back(), 990.0);
  EXPECT_EQ(UI::m_tmpToolsSignal.values.size(), 2u);  // the text signal stays
  frame();
  expectLimits("##", 0.0, 990.0, -1.0, 1.0);
}

// Each case first puts a two-sample signal on the side being opened, so the expected size shows
// what the failed read left there.
TEST_F(ToolsTabTest, AFileTheReaderRefusesShowsTheErrorAlert) {
  struct Case {
    const char* name;
    bool proprietary;
    std::string bytes;       // empty: the file does not exist
    std::size_t samplesKept;  // read before the failure
  };
  const std::vector<Case> cases = {
      {"text with letters for numbers", false, "time,value,copy\n0,1,1\n1,abc,2\n", 1},
      {"text without the column copy", false, "time,value\n0,1\n", 0},
      {"text file missing", false, "", 0},
      {"proprietary shorter than its header", true, "12345", 0},
      {"proprietary without samples", true, std::string(12, '\0'), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.alerts.clear();
    const std::string path = c.bytes.empty() ? folder.file("missing") : folder.write("bad", c.bytes);
    // A reference to the signal the chosen button fills, so one check serves both kinds of file.
    Signal& shown = c.proprietary ? UI::m_prop_tmpToolsSignal : UI::m_tmpToolsSignal;
    shown = {{0, 1}, {-1, 1}};
    dialogs.nextFile = {Platform::DialogResult::Okay, path, ""};

    clickOpen(c.proprietary);
    runOpening();

    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].message, "Error");
    EXPECT_EQ(dialogs.alerts[0].defaultButton, "Ok");
    EXPECT_EQ(dialogs.alerts[0].alternateButton, "Cancel");
    // The same prefix and the reader's message naming the path are expected for every kind of
    // failure listed.
    EXPECT_EQ(dialogs.alerts[0].text, "An error occured while opening: Not a valid signal file: " + path);
    EXPECT_EQ(shown.values.size(), c.samplesKept);
    frame();  // the tab keeps drawing
  }
}

// Only the dialog error prints and sets m_newLoaded; a cancel or an empty path does neither, and
// no case raises an alert or reads a signal.
TEST_F(ToolsTabTest, DialogWithoutAFileReadsNothing) {
  struct Case {
    const char* name;
    Platform::PathChoice choice;
    const char* printed;
    bool newLoaded;
  };
  const std::vector<Case> cases = {
      {"cancelled", {Platform::DialogResult::Cancel, "", ""}, "", false},
      {"empty path", {Platform::DialogResult::Okay, "", ""}, "", false},
      {"dialog error", {Platform::DialogResult::Error, "", "no portal 100%"}, "Error: no portal 100%\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.nextFile = c.choice;
    clickOpen(false);
    // Capture starts after the click and before the jobs run, so it holds only what handling the
    // dialog result prints; the percent sign must come through as written.
    testing::internal::CaptureStdout();
    runOpening();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(UI::m_newLoaded, c.newLoaded);
    EXPECT_TRUE(dialogs.alerts.empty());
    EXPECT_TRUE(UI::m_tmpToolsSignal.values.empty());
  }
}

// A job posted first blocks the worker on a future, so the read queued by the dialog has to wait
// behind it.
TEST_F(ToolsTabTest, ReadWaitsForTheRunningJob) {
  const std::string path = folder.file("signal.txt");
  TestSupport::writeTextSignal(path, generatedSignals(32, 1).at(0));
  dialogs.nextFile = {Platform::DialogResult::Okay, path, ""};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  Jobs::workerQueue().post([released] { released.wait(); });

  clickOpen(false);
  Jobs::mainQueue().drain();  // the dialog queues the read behind the running job
  Jobs::mainQueue().drain();
  EXPECT_TRUE(UI::m_tmpToolsSignal.values.empty());

  // Releasing the blocker lets the worker run the queued read, which runOpening waits for and
  // delivers.
  release.set_value();
  runOpening();
  EXPECT_EQ(UI::m_tmpToolsSignal.values.size(), 32u);
}

// Doubling the second signal's times means a refit on selecting it would show a wider x range.
TEST_F(ToolsTabTest, SelectingTheFirstRecordingSignalFitsThePlotOnce) {
  data.signals = generatedSignals(64, 2);
  for (double& t : data.signals[1].time) t *= 2;
  const double firstEnd = data.signals[0].time.back();
  frame();
  // The first frame sizes the selection to one cleared flag per signal.
  EXPECT_EQ(UI::m_selected_signals, std::vector<char>(2, 0));
  expectLimits("##", 0.0, 1.0, 0.0, 1.0);  // nothing fitted yet

  clickSignal(0);
  EXPECT_EQ(UI::m_selected_signals, (std::vector<char>{1, 0}));
  expectLimits("##", 0.0, firstEnd, -1.0, 1.0);

  clickSignal(1);  // a second signal twice as long does not refit
  EXPECT_EQ(UI::m_selected_signals, (std::vector<char>{1, 1}));
  expectLimits("##", 0.0, firstEnd, -1.0, 1.0);

  // A second click on a selected row clears it.
  clickSignal(1);
  EXPECT_EQ(UI::m_selected_signals, (std::vector<char>{1, 0}));

  data.signals.resize(3);  // another recording size clears the selection
  frame();
  EXPECT_EQ(UI::m_selected_signals, std::vector<char>(3, 0));
}

// With an empty recording, the main plot is still drawn, while the line dynamic plot is neither
// drawn nor entered in the fit map.
TEST_F(ToolsTabTest, RecordingWithoutSignalsOrLineShowsNoRecordingPlots) {
  frame();
  EXPECT_TRUE(UI::m_selected_signals.empty());
  EXPECT_NE(limitsOf("##"), nullptr);
  EXPECT_EQ(limitsOf("line dynamic"), nullptr);
  EXPECT_EQ(UI::plotWasFit.count("line dynamic"), 0u);
}

// Each case starts with a fresh plot context and fit map so its first frame fits the line plot.
// The cases put x at the signal indices (0..3 for four, -0.5..0.5 for one), and y over the
// frequencies and the main frequency, widened by a positive threshold to mainFrequency ± threshold
// / 2; for example, 1900.5 ± 2 gives 1898.5..1902.5.
TEST_F(ToolsTabTest, LineDynamicsShowsTheLineAndTheFilteringWindow) {
  struct Case {
    const char* name;
    std::vector<float> frequencies;
    float mainFrequency;
    float meanStdThreshold;
    double xMin, xMax, yMin, yMax;
    bool window;  // "Filtering window" is drawn (its legend entry shows)
  };
  const std::vector<Case> cases = {
      {"window of half-width 2", {1900, 1901, 1899.5f, 1902}, 1900.5f, 4.0f, 0, 3, 1898.5, 1902.5, true},
      {"default threshold: no window", {1900, 1901, 1899.5f, 1902}, 1900.5f, -0.1f, 0, 3, 1899.5, 1902, false},
      {"threshold 0: no window", {1900, 1901, 1899.5f, 1902}, 1900.5f, 0.0f, 0, 3, 1899.5, 1902, false},
      {"one signal: line at x = 0", {1900}, 1901, -0.1f, -0.5, 0.5, 1900, 1901, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plot::DestroyContext();
    Plot::CreateContext();
    UI::plotWasFit.clear();
    data.mainPeakFrequencies = c.frequencies;
    data.mainFrequency = c.mainFrequency;
    ProcessingSettings.meanStdThreshold = c.meanStdThreshold;
    frame();
    EXPECT_TRUE(UI::plotWasFit.at("line dynamic"));
    expectLimits("line dynamic", c.xMin, c.xMax, c.yMin, c.yMax);
    const std::string text = DrawInspection::drawnText();
    // The legend entries show which series were drawn.
    EXPECT_NE(text.find("Resultingspectralline"), std::string::npos) << text;
    EXPECT_EQ(text.find("Filteringwindow") != std::string::npos, c.window) << text;

    data.mainPeakFrequencies.push_back(2500);  // later frames keep the fitted axes
    frame();
    expectLimits("line dynamic", c.xMin, c.xMax, c.yMin, c.yMax);
  }
}

// Clearing the fit map between frames is what makes the plot fit again, so the second frame's
// limits follow the new data instead of the range near 2^30.
TEST_F(ToolsTabTest, LineDynamicsFitsAgainWhenAJobBringsNewData) {
  ProcessingSettings.meanStdThreshold = -0.1f;
  data.mainPeakFrequencies = {0x1p30f, 0x1p31f};  // around 10^9 Hz, left by an earlier recording
  data.mainFrequency = 0x1p30f;
  frame();
  // Two values give an x range of 0..1.
  expectLimits("line dynamic", 0, 1, 0x1p30, 0x1p31);

  // A job hands back another recording and empties the plots' fit map.
  data.mainPeakFrequencies = {1900, 1901, 1899.5f, 1902};
  data.mainFrequency = 1900.5f;
  UI::plotWasFit.clear();
  frame();
  expectLimits("line dynamic", 0, 3, 1899.5, 1902);
}

}  // namespace
