#pragma once

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "analysis/db_manager.h"
#include "core/pipeline_data.h"
#include "core/spectrum.h"
#include "ui/match_rate.h"

// The plain-text reports ("Quor NMR Report") of one recording and of a comparison of two, and
// their printing. Everything here runs on the main thread.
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

// The base report of `data` for the current user and date. Refreshes the match titles of `data`
// from the database first, trying a database file that could not be opened again; database
// failures raise SQLite::Exception.
std::string generateBaseReport(PipelineData& data, DBManager& db);
// The base report of `base` followed by the section on `second` and the match rate of both.
std::string generateMatchReport(PipelineData& base, PipelineData& second, DBManager& db);

// Shows the print dialog for `text`; failures are logged and shown in an alert.
void printReport(std::string text);
// The base report of `data`, printed (menu "Print report").
void printDefaultReport(PipelineData& data, DBManager& db);
// The match report of `base` and `second`, printed (window "Matching analysis").
void printMatchReport(PipelineData& base, PipelineData& second, DBManager& db);

}  // namespace UI
