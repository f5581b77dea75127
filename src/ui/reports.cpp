#include "ui/reports.h"

#include <cmath>
#include <ctime>
#include <exception>
#include <limits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/globals.h"
#include "platform/dialogs.h"
#include "platform/printing.h"

namespace UI {
namespace {

constexpr const char* kReportTitle = "Quor NMR Report";

// Magnitude x 100 as a signed 32-bit integer, truncated toward zero; values beyond the range
// saturate and NaN counts as 0, so every spectrum has a defined hash.
std::int32_t hashStep(float magnitude) {
  const float scaled = magnitude * 100.0f;
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (scaled <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(scaled);
}

// What the match report prints after "Match rate: ".
std::string matchRateReportText(const MatchRate& rate) {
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

}  // namespace

std::uint64_t recordingHash(const Spectrum& primaryPhased) {
  const std::vector<float> magnitudes = primaryPhased.getAbsValues();
  std::uint64_t h = magnitudes.size();
  for (const float m : magnitudes) {
    const std::uint32_t k = static_cast<std::uint32_t>(hashStep(m)) + 0x9E3779B9u;
    h ^= static_cast<std::uint64_t>(k) + (h << 6) + (h >> 2);
  }
  return h;
}

std::string loginName(const LoginLookups& lookups) {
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
  const std::size_t length = std::strftime(text, sizeof text, "%d-%m-%Y %H:%M", &local);
  return std::string(text, length);
}

std::string shownReadPath(const std::string& sourcePath, const std::string& login) {
  const std::size_t at = login.empty() ? std::string::npos : sourcePath.find(login);
  if (at == std::string::npos) return sourcePath;
  return "~" + sourcePath.substr(at + login.size());
}

std::string formatBaseReport(const PipelineData& data, const std::string& login, const std::string& date) {
  std::string report = fmt::format(
      "{0:^150}\n\nUser: {1}\nDate: {2}\n\n{3:-^25}\n\nRecording read path: {4}\n\nRecoding hash: {5}\n\n"
      "Number of J-Coupling peaks: {6}\n",
      kReportTitle, login, date, "", shownReadPath(data.sourcePath, login),
      recordingHash(data.primaryPhasedSpectrum), data.jCouplings.size());
  for (const auto& [first, second] : data.jCouplings) {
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

std::string generateBaseReport(PipelineData& data, DBManager& db) {
  const std::string date = reportDate();
  db.reopenUnopened();
  data.svmMatch = db.finBestMatchSVM(data, ProcessingSettings);
  data.euclidMatch = db.finBestMatchEuclid(data, ProcessingSettings);
  return formatBaseReport(data, loginName(), date);
}

std::string generateMatchReport(PipelineData& base, PipelineData& second, DBManager& db) {
  const MatchRate rate = matchRate(base, second);
  std::string report = generateBaseReport(base, db);
  report += formatMatchSection(second, loginName(), rate);
  return report;
}

void printReport(std::string text) {
  const Platform::PrintOutcome outcome = Platform::printText(text, kReportTitle);
  if (outcome.result == Platform::PrintResult::Error) showFailure("printing", outcome.error);
}

void printDefaultReport(PipelineData& data, DBManager& db) {
  try {
    printReport(generateBaseReport(data, db));
  } catch (const std::exception& e) {
    showFailure("making the report", e.what());
  }
}

void printMatchReport(PipelineData& base, PipelineData& second, DBManager& db) {
  try {
    printReport(generateMatchReport(base, second, db));
  } catch (const std::exception& e) {
    showFailure("making the report", e.what());
  }
}

}  // namespace UI
