/*
 * Tests how report text is built and printed. The pure formatters (recording hash, shown read
 * path, login name, date, base and match sections) are called directly and compared against exact
 * text. printDefaultReport and printMatchReport are driven through a fixture that opens a scratch
 * molecule database holding two titles, while print stubs record each text handed to the print
 * dialog and each alert raised. Printing queues its work, so every printing test drains the
 * pending jobs before reading the stubs. The real User and Date lines are checked, then replaced
 * by fixed text, so whole printed reports can be compared with formatBaseReport output.
 */
#include "ui/reports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "core/events.h"
#include "core/globals.h"
#include "platform/job_queues.h"
#include "support/molecule_database_files.h"
#include "support/scratch_folder.h"
#include "ui/app_state.h"
#include "ui/jobs.h"
#include "ui/print_stubs.h"
#include "ui/slow_report_matcher.h"
#include "ui/ui_state.h"

namespace {

// Dashed rule, 25 characters long, that separates the report's sections.
const std::string kDashes(25, '-');
// The report's first line: the title padded with 67 spaces before it and 68 after it.
const std::string kTitleLine = std::string(67, ' ') + "Quor NMR Report" + std::string(68, ' ');

// Splits text at newlines. A final newline adds no extra element, so a report ending in "\n\n"
// ends with exactly one empty line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) out.push_back(line);
  return out;
}

// Frequencies are just the indices 0, 1, 2 and so on, so test recordings differ only in their
// magnitudes.
Spectrum spectrumOf(const std::vector<float>& magnitudes) {
  std::vector<float> freqs;
  for (std::size_t i = 0; i < magnitudes.size(); ++i) freqs.push_back(static_cast<float>(i));
  return Spectrum(freqs, magnitudes);
}

// A processed recording: primary phased magnitudes 0.5, 0.25, 1.0 and two J-coupling pairs.
PipelineData syntheticRecording(const std::string& sourcePath) {
  PipelineData data;
  data.primaryPhasedSpectrum = spectrumOf({0.5f, 0.25f, 1.0f});
  data.originalSpectrum = spectrumOf({0.1f, 0.4f, 1.0f, 0.4f, 0.1f});
  data.jCouplings = {{12.5f, -3.25f}, {2.0f, 4.5f}};
  data.sourcePath = sourcePath;
  return data;
}

// Fixture for tests that print: the print stubs, a scratch folder and a database opened in it,
// with global settings reset around each test.
class ReportsTest : public ::testing::Test {
 protected:
  // Fills a fresh database with Acetone at (-20, 15) and Benzene at (-7, 4). These are the two
  // titles the matching tests below expect to get back.
  ReportsTest() {
    ProcessingSettings = Settings();
    db.openOrCreateDB(folder.file("molecules.db3"));
    db.addMolecule("Acetone", withPairs({{-20.0f, 15.0f}}));
    db.addMolecule("Benzene", withPairs({{-7.0f, 4.0f}}));
  }
  // Drains the queued jobs before the members are destroyed, and restores the default settings so
  // none of them carry into the next test.
  ~ReportsTest() override {
    Jobs::finishPendingJobs();
    ProcessingSettings = Settings();
  }

  // The one text that `print` (a report's printing) hands to the print dialog.
  std::string printedBy(const std::function<void()>& print) {
    // Clearing first makes the count checked below refer to this call only.
    stubs.printed.clear();
    print();
    // Printing runs through queued jobs, so nothing reaches the stub until they are drained.
    Jobs::finishPendingJobs();
    // When no text or too many texts are printed, the first alert's text is added to the failure
    // message to show why.
    EXPECT_EQ(stubs.printed.size(), 1u) << (stubs.alerts.empty() ? "" : stubs.alerts.front().informativeText);
    return stubs.printed.empty() ? "" : stubs.printed.front();
  }

  // A recording holding only J-coupling pairs. It serves both as a database entry and as a query.
  static PipelineData withPairs(JCouplingList pairs) {
    PipelineData data;
    data.jCouplings = std::move(pairs);
    return data;
  }

  // The User and Date lines of a generated report, checked and replaced by fixed texts.
  static std::string withFixedUserAndDate(const std::string& report) {
    std::vector<std::string> all = lines(report);
    EXPECT_GT(all.size(), 3u);
    // A report too short to have these lines would make the indices below invalid, so it is
    // returned unchanged after the failed expectation.
    if (all.size() <= 3) return report;
    EXPECT_EQ(all[2], "User: " + UI::loginName());
    EXPECT_TRUE(std::regex_match(all[3], std::regex(R"(Date: \d\d-\d\d-\d{4} \d\d:\d\d)"))) << all[3];
    all[2] = "User: name";
    all[3] = "Date: 05-03-2024 09:07";
    std::string out;
    // Rejoined with a newline after every line, which restores the formatter's trailing "\n\n",
    // because lines() kept one final empty line.
    for (const auto& line : all) out += line + "\n";
    return out;
  }

  // Declared first, so the stubs are built before, and destroyed after, the folder and the
  // database.
  PrintStubs stubs;
  TestSupport::ScratchFolder folder;
  DBManager db;
};

TEST(RecordingHashTest, MatchesKnownValues) {
  struct Case {
    std::vector<float> magnitudes;
    std::uint64_t hash;
  };
  // Pinned hash values. An empty spectrum hashes to 0, and the three-magnitude value reappears in
  // the report tests below.
  const std::vector<Case> cases{{{}, 0u}, {{1.0f}, 2654435932u}, {{0.5f, 0.25f, 1.0f}, 11093831972230u}};
  for (const Case& c : cases) {
    EXPECT_EQ(UI::recordingHash(spectrumOf(c.magnitudes)), c.hash) << c.magnitudes.size() << " magnitudes";
  }
}

TEST(RecordingHashTest, NonFiniteMagnitudesHashWithoutOverflow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN magnitude hashes the same as 0.
  EXPECT_EQ(UI::recordingHash(spectrumOf({nan})), UI::recordingHash(spectrumOf({0.0f})));
  // A very large magnitude hashes the same as the fixed value on the right, so values out of range
  // are bounded instead of overflowing.
  EXPECT_EQ(UI::recordingHash(spectrumOf({1e30f})), UI::recordingHash(spectrumOf({2147483647.0f / 100.0f * 2.0f})));
}

TEST(ShownReadPathTest, StartsAfterTheFirstLoginNameOrShowsThePathAsItIs) {
  struct Case {
    std::string path, login, shown;
  };
  // The path after the first login-name segment is shown under "~", even when the name appears
  // again later. A "-", a path without the name, and an empty login all leave the path unchanged.
  const std::vector<Case> cases{
      {"/Users/name/data/run1", "name", "~/data/run1"},
      {"/home/name/runs/name/run1", "name", "~/runs/name/run1"},
      {"-", "name", "-"},
      {"/mnt/data/run1", "name", "/mnt/data/run1"},
      {"/home/name/data", "", "/home/name/data"},
  };
  for (const Case& c : cases) EXPECT_EQ(UI::shownReadPath(c.path, c.login), c.shown) << c.path;
}

// Entries returned by the lookup stubs: one whose name is null and one named "ada". pw_name is a
// non-const char pointer, hence the const_cast on a literal.
passwd withoutName{};
passwd withName = [] {
  passwd entry{};
  entry.pw_name = const_cast<char*>("ada");
  return entry;
}();

// A user id without an entry in the user database is usual in containers: the report is still
// made, with the session's login name or none.
TEST(LoginNameTest, TheUserEntrysNameElseTheSessionsLoginElseNone) {
  using Entry = passwd* (*)(uid_t);
  using Session = char* (*)();
  // Stubs for the user-entry lookup and the session lookup. Capture-free lambdas convert to the
  // plain function pointers that LoginLookups holds.
  const Entry named = [](uid_t) { return &withName; };
  const Entry nameless = [](uid_t) { return &withoutName; };
  const Entry none = [](uid_t) -> passwd* { return nullptr; };
  const Session bob = [] { return const_cast<char*>("bob"); };
  const Session noSession = []() -> char* { return nullptr; };
  const struct {
    const char* name;
    UI::LoginLookups lookups;
    std::string login;
  } cases[] = {
      {"an entry", {named, bob}, "ada"},
      {"no entry", {none, bob}, "bob"},
      {"an entry without a name", {nameless, bob}, "bob"},
      {"neither", {none, noSession}, ""},
      {"a nameless entry and no session", {nameless, noSession}, ""},
  };
  for (const auto& c : cases) {
    // Preset so that a throwing call leaves a text that cannot equal any expected login.
    std::string login = "not looked up";
    EXPECT_NO_THROW(login = UI::loginName(c.lookups)) << c.name;
    EXPECT_EQ(login, c.login) << c.name;
  }
}

TEST(ReportDateTest, IsDayMonthYearHoursMinutes) {
  // Only the digit shape is checked, because the value depends on the clock.
  EXPECT_TRUE(std::regex_match(UI::reportDate(), std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d)"))) << UI::reportDate();
}

TEST(BaseReportTest, SyntheticRecordingGivesTheReportLineByLine) {
  PipelineData data = syntheticRecording("/Users/name/data/run1");
  data.svmMatch = "Acetone";
  data.euclidMatch = "Benzene";

  // Login and date are passed in, so the whole text is fixed.
  const std::string report = UI::formatBaseReport(data, "name", "05-03-2024 09:07");

  // Each distance is the sum of the pair's magnitudes: 12.5 + 3.25 = 15.75 and 2 + 4.5 = 6.5. The
  // path loses its "/Users/name" prefix, and the Euclidean title is marked preferred.
  const std::vector<std::string> expected{
      kTitleLine,
      "",
      "User: name",
      "Date: 05-03-2024 09:07",
      "",
      kDashes,
      "",
      "Recording read path: ~/data/run1",
      "",
      "Recoding hash: 11093831972230",
      "",
      "Number of J-Coupling peaks: 2",
      "\t\u2022  12.5, -3.25  --> Distance = 15.75",
      "\t\u2022  2, 4.5  --> Distance = 6.5",
      "",
      kDashes,
      "",
      "Detected molecule:",
      "\t\u2022  SVM --> Acetone",
      "\t\u2022  Euclidean --> Benzene (preferred)",
      "",
  };
  EXPECT_EQ(lines(report), expected);
  // The report ends in a blank line, which lines() shows only as one final empty element.
  EXPECT_EQ(report.substr(report.size() - 2), "\n\n");
}

TEST_F(ReportsTest, BaseReportRefreshesTheMatchTitles) {
  PipelineData data = syntheticRecording("-");
  // The pair (-19, 14.5) lies next to Acetone (-20, 15) and far from Benzene (-7, 4). Both methods
  // must therefore replace the stale titles with Acetone, written back into data.
  data.jCouplings = {{-19.0f, 14.5f}};
  data.svmMatch = "stale";
  data.euclidMatch = "stale";

  const std::string report = withFixedUserAndDate(printedBy([&] { UI::printDefaultReport(data, db); }));

  EXPECT_EQ(data.svmMatch, "Acetone");
  EXPECT_EQ(data.euclidMatch, "Acetone");
  // Formatting the refreshed data with the fixed user and date must reproduce the printed text
  // exactly.
  EXPECT_EQ(report, UI::formatBaseReport(data, "name", "05-03-2024 09:07"));
}

TEST_F(ReportsTest, EmptyRecordingReportsNoPairsAndNeedsMoreData) {
  PipelineData data;

  const std::vector<std::string> all =
      lines(withFixedUserAndDate(printedBy([&] { UI::printDefaultReport(data, db); })));

  // Nineteen lines: the base report's twenty-one minus the two pair bullets. Index 12 is therefore
  // the blank line right after the count.
  ASSERT_EQ(all.size(), 19u);
  EXPECT_EQ(all[7], "Recording read path: -");
  EXPECT_EQ(all[9], "Recoding hash: 0");
  EXPECT_EQ(all[11], "Number of J-Coupling peaks: 0");
  EXPECT_EQ(all[12], "");
  EXPECT_EQ(all[16], "\t\u2022  SVM --> <need more data>");
  EXPECT_EQ(all[17], "\t\u2022  Euclidean --> <need more data> (preferred)");
}

TEST(MatchSectionTest, ShowsTheRateInShortestFormOrUndefined) {
  PipelineData second = syntheticRecording("/Users/name/data/run2");
  // The section starts with a newline and the dashed rule, and names the second recording by its
  // shown path and hash.
  const std::string head = "\n" + kDashes + "\n\nMatching read path: ~/data/run2\n\nMatching hash: 11093831972230\n\n";

  using Kind = UI::MatchRate::Kind;
  // Rates are printed in shortest form: 87.5 keeps its fraction, while 0.0 prints as 0.
  EXPECT_EQ(UI::formatMatchSection(second, "name", {Kind::Rate, 87.5}), head + "Match rate: 87.5%\n\n");
  EXPECT_EQ(UI::formatMatchSection(second, "name", {Kind::Rate, 0.0}), head + "Match rate: 0%\n\n");
  EXPECT_EQ(UI::formatMatchSection(second, "name", {Kind::Undefined}),
            head + "Match rate: undefined (neither recording has J-Coupling peaks)\n\n");
}

TEST_F(ReportsTest, MatchReportOfTwoRecordingsLineByLine) {
  PipelineData base = syntheticRecording("/Users/name/data/run1");
  PipelineData second = syntheticRecording("/Users/name/data/run2");
  // second keeps the same pairs but gets a one-value phased spectrum. Its hash changes, while the
  // match rate stays 100%.
  second.primaryPhasedSpectrum = spectrumOf({1.0f});

  const std::string report = withFixedUserAndDate(printedBy([&] { UI::printMatchReport(base, second, db); }));

  std::vector<std::string> expected = lines(UI::formatBaseReport(base, "name", "05-03-2024 09:07"));
  for (const char* line : {"", kDashes.c_str(), "", "Matching read path: ~/data/run2", "", "Matching hash: 2654435932",
                           "", "Match rate: 100%", ""}) {
    expected.push_back(line);
  }
  // The login name of the test machine decides how both paths are shown.
  const std::string login = UI::loginName();
  // Index 7 is the recording path in the base part. Index 24 is the matching path: 21 base lines
  // plus the "", rule and "" that open the section.
  expected[7] = "Recording read path: " + UI::shownReadPath(base.sourcePath, login);
  expected[24] = "Matching read path: " + UI::shownReadPath(second.sourcePath, login);
  EXPECT_EQ(lines(report), expected);
}

TEST_F(ReportsTest, MatchReportWithoutPairsIsStillMade) {
  PipelineData base = syntheticRecording("-");
  PipelineData second = syntheticRecording("-");
  base.jCouplings.clear();
  second.jCouplings.clear();

  const std::vector<std::string> all = lines(printedBy([&] { UI::printMatchReport(base, second, db); }));

  ASSERT_GE(all.size(), 2u);
  // The last line is empty, so the rate line is second to last.
  EXPECT_EQ(all[all.size() - 2], "Match rate: undefined (neither recording has J-Coupling peaks)");
}

// A processed-data file keeps no original spectrum, so with a recording loaded from one, on either
// side, the printed match report gives no rate and says why.
TEST_F(ReportsTest, PrintedMatchReportWithALoadedRecordingGivesNoRateAndTheReason) {
  const std::string expected =
      "\nMatch rate: none. A processed file (.qnmr) holds no original spectrum, so the rate needs both "
      "recordings opened from their folders (\"As Raw\").\n\n";
  PipelineData read = syntheticRecording("-");
  PipelineData loaded = syntheticRecording("-");
  // An empty original spectrum stands for a recording that was read back from a processed file.
  loaded.originalSpectrum = Spectrum();
  struct Case {
    const char* name;
    PipelineData& base;
    PipelineData& second;
  };
  // Case holds references, so both orders reuse the same two recordings.
  for (const Case& c : {Case{"second loaded", read, loaded}, Case{"base loaded", loaded, read}}) {
    SCOPED_TRACE(c.name);
    stubs.printed.clear();
    UI::printMatchReport(c.base, c.second, db);
    Jobs::finishPendingJobs();

    ASSERT_EQ(stubs.printed.size(), 1u);
    const std::string& report = stubs.printed[0];
    // The reason must close the report, with no '%' anywhere and no alert raised.
    EXPECT_EQ(report.substr(report.size() - expected.size()), expected) << report;
    EXPECT_EQ(report.find('%'), std::string::npos) << report;
    EXPECT_TRUE(stubs.alerts.empty());
  }
}

// A recording loaded from a processed-data file is named by that file in both reports.
TEST_F(ReportsTest, ARecordingLoadedFromAProcessedFileIsNamedByTheFile) {
  const std::string file = folder.file("second.qnmr");
  // The saved file records a source path that differs from both recordings. A shown path equal to
  // the file itself therefore proves the report names the file.
  syntheticRecording("/elsewhere/run2").save(file);
  PipelineData base = syntheticRecording("-");
  PipelineData second = syntheticRecording("/elsewhere/run1");
  // The file dialog stub answers Okay with that file.
  stubs.fileChoice = {Platform::DialogResult::Okay, file, ""};
  Event loaded;
  UI::loadProcessedDialog(second, &loaded);
  Jobs::finishPendingJobs();
  // loaded is signalled once the queued loading job has finished.
  ASSERT_TRUE(loaded.check());

  UI::printMatchReport(base, second, db);
  Jobs::finishPendingJobs();
  UI::printDefaultReport(second, db);
  Jobs::finishPendingJobs();

  const std::string shown = UI::shownReadPath(file, UI::loginName());
  ASSERT_EQ(stubs.printed.size(), 2u);
  EXPECT_NE(stubs.printed[0].find("\nMatching read path: " + shown + "\n"), std::string::npos) << stubs.printed[0];
  EXPECT_NE(stubs.printed[1].find("\nRecording read path: " + shown + "\n"), std::string::npos) << stubs.printed[1];
}

// A database file that start-up could not open is tried again by the report: the report is refused
// with the reason while the file cannot be opened, and matches against it once it can.
TEST_F(ReportsTest, TheReportTriesADatabaseThatCouldNotBeOpenedAgain) {
  // A text file at the path makes opening fail; openOrRetryLater keeps the path so a later report
  // can try again.
  const std::string file = folder.write("later.db3", "not a database yet");
  DBManager unopened;
  unopened.openOrRetryLater(file);
  PipelineData data = withPairs({{-7.0f, 4.0f}});

  UI::printDefaultReport(data, unopened);
  Jobs::finishPendingJobs();
  ASSERT_EQ(stubs.alerts.size(), 1u);
  // rfind(..., 0) == 0 is a prefix check: the alert must begin with this text.
  EXPECT_EQ(stubs.alerts[0].informativeText.rfind("An error occured while making the report: Cannot open the molecule "
                                                   "database",
                                                   0),
            0u)
      << stubs.alerts[0].informativeText;
  EXPECT_NE(stubs.alerts[0].informativeText.find(file), std::string::npos) << stubs.alerts[0].informativeText;
  EXPECT_TRUE(stubs.printed.empty());

  // Copying the fixture's database over the file makes it openable. The next report opens it,
  // matches the pair (-7, 4) to Benzene and raises no further alert.
  std::filesystem::copy_file(folder.file("molecules.db3"), file, std::filesystem::copy_options::overwrite_existing);
  UI::printDefaultReport(data, unopened);
  Jobs::finishPendingJobs();
  ASSERT_EQ(stubs.printed.size(), 1u);
  EXPECT_EQ(data.euclidMatch, "Benzene");
  EXPECT_EQ(stubs.alerts.size(), 1u);
}

// Another program changed the database file since it was opened: the report matches against what
// is there now or, when that does not open, is refused with the reason.
TEST_F(ReportsTest, TheReportMatchesAgainstTheFileAtThePathNow) {
  // Each case names a change made to the file after it was opened, the titles expected at the path
  // afterwards, and, when opening must fail, the reason.
  for (const TestSupport::FoundInPlace& found : TestSupport::kFoundInPlace) {
    SCOPED_TRACE(TestSupport::nameOf(found.change));
    stubs.printed.clear();
    stubs.alerts.clear();
    TestSupport::ChangedDatabase changed(found.change, withPairs({{-20.0f, 15.0f}}));
    const std::string& file = changed.path;

    PipelineData data = withPairs({{-20.0f, 15.0f}});
    UI::printDefaultReport(data, changed.db);
    Jobs::finishPendingJobs();
    // An empty reason means the changed file still opens. The nearest title, or the placeholder
    // when there are no titles, must then appear in the report and in svmMatch.
    if (found.reason.empty()) {
      const std::string nearest = found.titles.empty() ? "<need more data>" : found.titles.front();
      ASSERT_EQ(stubs.printed.size(), 1u);
      EXPECT_NE(stubs.printed[0].find("Euclidean --> " + nearest + " (preferred)"), std::string::npos)
          << stubs.printed[0];
      EXPECT_EQ(data.svmMatch, nearest);
      EXPECT_TRUE(stubs.alerts.empty());
      continue;
    }
    EXPECT_TRUE(stubs.printed.empty());
    ASSERT_EQ(stubs.alerts.size(), 1u);
    // A refused report's alert must name the failure, the file and the case's reason.
    for (const std::string& part : {std::string("Cannot open the molecule database"), file, found.reason}) {
      EXPECT_NE(stubs.alerts[0].informativeText.find(part), std::string::npos) << stubs.alerts[0].informativeText;
    }
  }
}

TEST_F(ReportsTest, PrintingHandsTheReportsToThePrintDialog) {
  PipelineData base = syntheticRecording("-");
  PipelineData second = syntheticRecording("-");

  UI::printDefaultReport(base, db);
  Jobs::finishPendingJobs();
  UI::printMatchReport(base, second, db);
  Jobs::finishPendingJobs();

  ASSERT_EQ(stubs.printed.size(), 2u);
  EXPECT_EQ(lines(stubs.printed[0]).front(), kTitleLine);
  EXPECT_NE(stubs.printed[1].find("\nMatch rate: 100%\n\n"), std::string::npos) << stubs.printed[1];
  EXPECT_TRUE(stubs.alerts.empty());
}

TEST_F(ReportsTest, FailuresAreShownInAnAlert) {
  PipelineData data = syntheticRecording("-");
  // The print stub fails with an error, yet the text still counts as printed.
  stubs.printOutcome = {Platform::PrintResult::Error, "printer on fire"};
  UI::printDefaultReport(data, db);
  Jobs::finishPendingJobs();

  // Swaps in an empty in-memory database, so making the match report fails before anything is
  // printed.
  db.db = std::make_shared<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE);  // no molecule table
  UI::printMatchReport(data, data, db);
  Jobs::finishPendingJobs();

  ASSERT_EQ(stubs.alerts.size(), 2u);
  EXPECT_EQ(stubs.alerts[0].message, "Error");
  EXPECT_EQ(stubs.alerts[0].informativeText, "An error occured while printing: printer on fire");
  EXPECT_EQ(stubs.alerts[1].informativeText.rfind("An error occured while making the report: ", 0), 0u)
      << stubs.alerts[1].informativeText;
  EXPECT_EQ(stubs.printed.size(), 1u);  // the failed print only
}

// However long the classifiers take (their training grows with the database), the main thread
// stays free: the match runs on the worker while the loading window says "Matching", and the
// print dialog follows with the titles found, which the recording keeps.
TEST_F(ReportsTest, TheMatchOfAReportRunsOnTheWorkerWhileTheLoadingWindowShows) {
  PipelineData data = syntheticRecording("-");
  SlowReportMatcher slow;
  // Starts the report while the slow matcher holds the match open.
  UI::printDefaultReport(data, db);

  // Waits for the match to begin. It must run off the main thread while the loading window shows
  // the Matching stage, with nothing printed yet.
  ASSERT_TRUE(slow.serveUntilStarted());
  EXPECT_NE(slow.thread(), std::this_thread::get_id()) << "the match ran on the main thread";
  EXPECT_EQ(UI::mode, UI::Loading);
  EXPECT_EQ(progressBar.snapshot().stage, "Matching");
  EXPECT_TRUE(stubs.printed.empty());

  // Letting the match end and draining the jobs returns the UI to the main view, stores both
  // titles in data and prints exactly once.
  slow.open();
  Jobs::finishPendingJobs();
  EXPECT_EQ(UI::mode, UI::MainView);
  EXPECT_EQ(data.svmMatch, "Slow SVM");
  EXPECT_EQ(data.euclidMatch, "Slow Euclid");
  ASSERT_EQ(stubs.printed.size(), 1u);
  EXPECT_EQ(withFixedUserAndDate(stubs.printed[0]), UI::formatBaseReport(data, "name", "05-03-2024 09:07"));
}

TEST_F(ReportsTest, CancelledPrintDialogIsNoError) {
  PipelineData data = syntheticRecording("-");
  // A cancelled dialog must raise no alert.
  stubs.printOutcome = {Platform::PrintResult::Cancelled, ""};

  UI::printDefaultReport(data, db);
  Jobs::finishPendingJobs();

  EXPECT_TRUE(stubs.alerts.empty());
}

}  // namespace
