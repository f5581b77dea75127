/*
 * Measures how long opening one generated text recording takes against each of a series of freshly
 * written molecule databases, printing one Markdown table row per database. runMatching writes the
 * 24-signal recording once and builds the list of table descriptions. For each table it writes a
 * database in its own scratch folder and opens it, then sizes the SVM training from the shape of
 * its training data. It then opens the recording twice through the same DBManager and default
 * Settings, both openings logging into the shared StageLog.
 */
#include "matching.h"

#include <omp.h>

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "analysis/db_manager.h"
#include "analysis/training_memory.h"
#include "core/memory_policy.h"
#include "hostile_open.h"
#include "platform/job_queues.h"
#include "support/molecule_database_files.h"
#include "support/recording_generator.h"
#include "support/scratch_folder.h"

namespace Bench {

namespace {

constexpr int kSignals = 24;

// A molecule table that the recording is matched against.
struct MatchedTable {
  int titles;
  int rowsEach;
  bool spread;  // each title's rows anywhere in the range, not around a centre of their own
};

// Besides one row per title: titles of a few rows each, as when each molecule was added from a few
// recordings, and titles whose rows differ, which the SVM once trained on for minutes.
constexpr MatchedTable kTableOfFewRowsEach{1000, 3, false};
constexpr MatchedTable kSpreadTable{20, 5, true};

std::string describe(const MatchedTable& table) {
  // For {1000, 3, false} this gives "1000 x 3", and for {20, 5, true} "20 x 5 spread".
  return fmt::format("{} x {}{}", table.titles, table.rowsEach, table.spread ? " spread" : "");
}

void writeTable(const std::string& path, const MatchedTable& table) {
  if (table.spread) {
    TestSupport::writeSpreadTitles(path, table.titles, table.rowsEach);
  } else {
    TestSupport::writeScatteredTitles(path, table.titles, table.rowsEach);
  }
}

double matchingMs(const OpenResult& opening) {
  const auto stage = opening.stages.find("Matching [2]");
  // A stage absent from the map reads as 0 ms, so the row is still printed.
  return stage == opening.stages.end() ? 0.0 : stage->second;
}

}  // namespace

void runMatching(const std::vector<int>& titles, StageLog& stageLog) {
  omp_set_num_threads(Jobs::jobThreadCount());
  TestSupport::ScratchFolder recording;
  TestSupport::RecordingParameters parameters;
  parameters.couplings = {9.4};
  TestSupport::writeTextRecording(recording.path().string(), parameters, kSignals);
  fmt::print("\nMatching: a recording of {} text signals opened against databases of titles x rows per title "
             "(around a centre per title, or spread over the range), {} threads; memory available {}\n\n",
             kSignals, Jobs::jobThreadCount(), memoryText(availableMemory()));
  fmt::print("| titles x rows | SVM training planned MiB | first open ms | first matching ms | first peak resident MiB "
             "| repeated open ms | repeated matching ms | trainings |\n"
             "|---|---:|---:|---:|---:|---:|---:|---:|\n");
  std::vector<MatchedTable> tables;
  // Each requested count becomes a table of one row per title, not spread; the two fixed tables
  // always come after them.
  for (const int count : titles) tables.push_back({count, 1, false});
  tables.push_back(kTableOfFewRowsEach);
  tables.push_back(kSpreadTable);
  for (const MatchedTable& table : tables) {
    TestSupport::ScratchFolder folder;
    const std::string path = folder.file("qnmr_molecules.db3");
    writeTable(path, table);
    DBManager database;
    database.openOrCreateDB(path);
    const TableShape shape = shapeOf(database.extractTrainData());
    const Settings settings;
    const OpenResult first = openRecording(recording.path().string(), false, settings, database, stageLog);
    // Same database object as the first opening, so the trainings() printed after both counts the
    // two together.
    const OpenResult repeated = openRecording(recording.path().string(), false, settings, database, stageLog);
    // Bytes divided by 1 << 20 give MiB: 3,145,728 bytes print as 3.
    fmt::print("| {} | {:.0f} | {:.0f} | {:.0f} | {:.0f} | {:.0f} | {:.0f} | {} |\n", describe(table),
               static_cast<double>(svmTrainingMemory(shape)) / (1 << 20), first.openMs(), matchingMs(first),
               first.peakMiB, repeated.openMs(), matchingMs(repeated), database.trainings());
    for (const OpenResult* opening : {&first, &repeated}) {
      if (!opening->refusal.empty()) fmt::print("  refused: {}\n", opening->refusal);
    }
    // Flushed per table so each row shows as soon as its two openings end, also when stdout is a
    // pipe.
    std::fflush(stdout);
  }
}

}  // namespace Bench
