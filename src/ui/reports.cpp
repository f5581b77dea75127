/*
 * Makes and prints the plain-text recording reports. prepareAndPrint posts one job to the worker
 * queue. A first main-thread step switches to the loading view, retries the database and builds a
 * DBManager and Settings held by the job from db and ProcessingSettings. The worker then runs
 * matchForReport on them. A second main-thread step restores the main view, stores the titles in
 * the base recording and assembles the text. A last task on the main queue shows the print dialog
 * or the failure. The classifier comes from reportMatcher, which setReportMatcher replaces.
 */
#include "ui/reports.h"

#include <cmath>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/globals.h"
#include "platform/app_window.h"
#include "platform/dialogs.h"
#include "platform/job_queues.h"
#include "platform/printing.h"
#include "ui/app_state.h"
#include "ui/frame_notice.h"
#include "ui/ui_state.h"

namespace UI {
namespace {

constexpr const char* kReportTitle = "Quor NMR Report";

// Magnitude x 100 as a signed 32-bit integer, truncated toward zero; values beyond the range
// saturate and NaN counts as 0, so every spectrum has a defined hash.
std::int32_t hashStep(float magnitude) {
  // Example: 1.239 gives 123.9, cut to 123; -0.5 gives -50.
  const float scaled = magnitude * 100.0f;
  if (std::isnan(scaled)) return 0;
  // 2147483648 is 2^31 and is exact in float. Every float below it in magnitude fits the 32-bit
  // range, so the cast below is defined.
  if (scaled >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (scaled <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(scaled);
}

// What the match report prints after "Match rate: ".
std::string matchRateReportText(const MatchRate& rate) {
  // An enum value outside the three kinds falls through to the empty text.
  switch (rate.kind) {
    case MatchRate::Kind::Rate:
      return fmt::format("{}%", rate.percent);
    case MatchRate::Kind::Undefined:
      return "undefined (neither recording has J-Coupling peaks)";
    case MatchRate::Kind::NoOriginalSpectrum:
      return std::string("none. ") + kNoOriginalSpectrumReason;
  }
  return "";
}

void showFailure(const std::string& what, const std::string& message) {
  spdlog::error("{}: {}", what, message);
  Platform::dialogs().alert("Error", "Ok", "Cancel", "An error occured while " + what + ": " + message);
}

ReportTitles classify(const PipelineData& data, DBManager& db, const Settings& settings) {
  // The SVM title is looked up before the Euclidean one; a database exception from either leaves
  // the function.
  return {db.finBestMatchSVM(data, settings), db.finBestMatchEuclid(data, settings)};
}

ReportMatcher& reportMatcher() {
  // Initialised on first use with classify; setReportMatcher assigns through this reference.
  static ReportMatcher matcher = classify;
  return matcher;
}

// What the worker found for a report: the match titles of the base recording and, for a match
// report, the match rate; or the failure's text.
struct ReportMatch {
  ReportTitles titles;
  std::optional<MatchRate> rate;
  std::string failure;
};

// On the worker queue. The shown recordings are read where they are: nothing writes them while
// the loading window is shown (see ui/jobs.h).
ReportMatch matchForReport(const PipelineData& base, const PipelineData* second, DBManager& db,
                           const Settings& settings) {
  ReportMatch match;
  try {
    // The rate comes first: if it throws, no titles are looked up and the whole report fails.
    if (second != nullptr) match.rate = matchRate(base, *second);
    match.titles = reportMatcher()(base, db, settings);
  } catch (const std::exception& e) {
    match.failure = e.what();
  }
  return match;
}

// The report of `base` (and of `second`, for a match report), prepared on the worker queue and
// printed on the main thread; see reports.h.
void prepareAndPrint(PipelineData& base, const PipelineData* second, DBManager& db) {
  // base and db are captured by reference, so both must outlive the job.
  Jobs::workerQueue().post([&base, second, &db] {
    struct Input {
      DBManager database;
      Settings settings;
    };
    // Runs on the main thread and hands back a database and settings held by this job, so the
    // worker does not use db or ProcessingSettings while the interface keeps running.
    Input input = Jobs::runOnMainThread([&db] {
      mode = Loading;
      progressBar.setIndeterminateStage("Matching");  // a training's end cannot be foreseen
      db.reopenUnopened();
      return Input{db, ProcessingSettings};
    });
    const ReportMatch match = matchForReport(base, second, input.database, input.settings);
    Jobs::runOnMainThread([&] {
      mode = MainView;
      // Any notice the job's database holds is shown at the next frame, whether or not matching
      // failed.
      const std::string leftOut = input.database.takeLeftOutNotice();
      if (!leftOut.empty()) noticeAtNextFrame(leftOut);
      std::string report;
      if (match.failure.empty()) {
        // Titles are stored in base only on success, so a failure leaves its previous titles in
        // place.
        base.svmMatch = match.titles.svm;
        base.euclidMatch = match.titles.euclid;
        // One login serves both sections, so both read paths are shortened the same way.
        const std::string login = loginName();
        report = formatBaseReport(base, login, reportDate());
        if (second != nullptr) report += formatMatchSection(*second, login, *match.rate);
      }
      // The dialogs run outside this step, so the worker goes on meanwhile.
      Jobs::mainQueue().post([report = std::move(report), failure = match.failure] {
        // If a close was requested while the report was prepared, the report is dropped unprinted.
        if (Platform::AppWindow::closeRequested()) return;
        if (!failure.empty()) {
          showFailure("making the report", failure);
        } else {
          printReport(report);
        }
      });
    });
  });
}

}  // namespace

std::uint64_t recordingHash(const Spectrum& primaryPhased) {
  const std::vector<float> magnitudes = primaryPhased.getAbsValues();
  // Seeded with the count, so an empty spectrum hashes to 0. Each step is mixed in with shifts, so
  // the order of the magnitudes matters, and the unsigned arithmetic wraps.
  std::uint64_t h = magnitudes.size();
  for (const float m : magnitudes) {
    const std::uint32_t k = static_cast<std::uint32_t>(hashStep(m)) + 0x9E3779B9u;
    h ^= static_cast<std::uint64_t>(k) + (h << 6) + (h >> 2);
  }
  return h;
}

std::string loginName(const LoginLookups& lookups) {
  // The passwd name is copied into the returned string before any other lookup runs.
  if (const passwd* user = lookups.userEntry(geteuid()); user != nullptr && user->pw_name != nullptr) {
    return user->pw_name;
  }
  if (const char* login = lookups.sessionLogin(); login != nullptr) return login;
  return "";
}

std::string reportDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // The format yields 16 characters, within the 32-byte buffer; the returned length keeps the text
  // exact.
  const std::size_t length = std::strftime(text, sizeof text, "%d-%m-%Y %H:%M", &local);
  return std::string(text, length);
}

std::string shownReadPath(const std::string& sourcePath, const std::string& login) {
  // Example: "/home/user/data/x.fid" with login "user" finds it at 6 and shows "~/data/x.fid". The
  // first occurrence counts, even inside a longer name.
  const std::size_t at = login.empty() ? std::string::npos : sourcePath.find(login);
  if (at == std::string::npos) return sourcePath;
  return "~" + sourcePath.substr(at + login.size());
}

std::string formatBaseReport(const PipelineData& data, const std::string& login, const std::string& date) {
  // The title is centred in 150 columns; an empty string centred in 25 columns of "-" draws each
  // separator line.
  std::string report = fmt::format(
      "{0:^150}\n\nUser: {1}\nDate: {2}\n\n{3:-^25}\n\nRecording read path: {4}\n\nRecoding hash: {5}\n\n"
      "Number of J-Coupling peaks: {6}\n",
      kReportTitle, login, date, "", shownReadPath(data.sourcePath, login),
      recordingHash(data.primaryPhasedSpectrum), data.jCouplings.size());
  for (const auto& [first, second] : data.jCouplings) {
    // Distance adds the absolute values: (-3.5, 4.0) prints 7.5.
    report += fmt::format("\t\u2022  {}, {}  --> Distance = {}\n", first, second, std::abs(first) + std::abs(second));
  }
  report += fmt::format("\n{0:-^25}\n\nDetected molecule:\n\t\u2022  SVM --> {1}\n\t\u2022  Euclidean --> {2} (preferred)\n\n",
                        "", data.svmMatch, data.euclidMatch);
  return report;
}

std::string formatMatchSection(const PipelineData& second, const std::string& login, const MatchRate& rate) {
  return fmt::format("\n{0:-^25}\n\nMatching read path: {1}\n\nMatching hash: {2}\n\nMatch rate: {3}\n\n", "",
                     shownReadPath(second.sourcePath, login), recordingHash(second.primaryPhasedSpectrum),
                     matchRateReportText(rate));
}

void setReportMatcher(ReportMatcher replacement) {
  reportMatcher() = replacement ? std::move(replacement) : ReportMatcher(classify);
}

void printReport(std::string text) {
  const Platform::PrintOutcome outcome = Platform::printText(text, kReportTitle);
  // Only an error is reported; any other outcome passes silently.
  if (outcome.result == Platform::PrintResult::Error) showFailure("printing", outcome.error);
}

void printDefaultReport(PipelineData& data, DBManager& db) { prepareAndPrint(data, nullptr, db); }

void printMatchReport(PipelineData& base, PipelineData& second, DBManager& db) { prepareAndPrint(base, &second, db); }

}  // namespace UI
