#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#include "analysis/db_manager.h"
#include "core/pipeline_data.h"
#include "core/settings.h"
#include "core/spectrum.h"
#include "ui/match_rate.h"

// The plain-text reports ("Quor NMR Report") of one recording and of a comparison of two, and
// their printing. A report is prepared on the worker queue, behind any running job, while the
// loading window shows "Matching" and the window keeps drawing: the classifiers, whose training
// may take long with a large database, and the match rate run there. The report is then made and
// its print dialog shown on the main thread, unless the application was asked to close
// meanwhile: then the report is dropped.
namespace UI {

// Display checksum of a recording: a hash of the magnitudes of its primary phased spectrum (0 for
// an empty spectrum).
std::uint64_t recordingHash(const Spectrum& primaryPhased);

// Where the name of the user running the application is looked up: the user database's entry
// for the user id (none for a user id without an entry, as is usual in containers), then the
// login name of the session (none without one). Either answers null when it knows none.
struct LoginLookups {
  passwd* (*userEntry)(uid_t) = &getpwuid;
  char* (*sessionLogin)() = &getlogin;
};

// The name of the user running the application ("" when the system knows none).
std::string loginName(const LoginLookups& lookups = {});
// The current local date and time as "dd-mm-yyyy HH:MM".
std::string reportDate();

// A read path shown relative to the user's folder: "~" followed by what comes after the first
// occurrence of `login`. A path without the login name (or an empty name) is shown as it is.
std::string shownReadPath(const std::string& sourcePath, const std::string& login);

// The base report of `data` as it stands (match titles included), for the given user and date.
std::string formatBaseReport(const PipelineData& data, const std::string& login, const std::string& date);
// The section that the match report adds after the base report, with the rate or why there is none.
std::string formatMatchSection(const PipelineData& second, const std::string& login, const MatchRate& rate);

// The molecule titles a report names: the SVM's and the Euclidean vote's.
struct ReportTitles {
  std::string svm;
  std::string euclid;
};
// How a report names the molecule of a recording, on the worker queue: both classifiers of `db`
// with `settings`; database failures raise SQLite::Exception. Tests install a slower one; an empty
// function restores it.
using ReportMatcher = std::function<ReportTitles(const PipelineData& data, DBManager& db, const Settings& settings)>;
void setReportMatcher(ReportMatcher replacement);

// Shows the print dialog for `text`; failures are logged and shown in an alert.
void printReport(std::string text);
// Prints the base report of `data` (menu "Print report"), with its match titles refreshed from the
// database, which is tried again first when its file could not be opened; the titles are stored in
// `data` as well. A failure is shown in an alert and prints nothing.
void printDefaultReport(PipelineData& data, DBManager& db);
// Prints the base report of `base` followed by the section on `second` and the match rate of both
// (window "Matching analysis").
void printMatchReport(PipelineData& base, PipelineData& second, DBManager& db);

}  // namespace UI
