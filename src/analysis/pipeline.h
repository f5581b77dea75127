#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "analysis/db_manager.h"
#include "analysis/progress_data.h"
#include "core/pipeline_data.h"
#include "core/settings.h"

// The analysis spine: reads a recording folder into a record and runs the processing stages on
// it in a fixed order, reporting progress; also the similarity rate of two recordings. Only one
// pipeline may run at a time in the process (the jobs run them on one serial queue): they share
// useProprietaryDevice and the phase correction's state.
class Pipeline {
 public:
  // Which kind of signal file the last read pipeline read: false for text tables, true for the
  // proprietary device. The main pipeline hands it to the preprocessing.
  static std::atomic<bool> useProprietaryDevice;

  // Replaces `signals` by the text signal files of `folder` and sets `sourcePath` to it. Returns
  // what the user is to be told about the files left out (see leftOutNotice), empty when every
  // file read was used. When no file is valid, throws std::runtime_error "No valid files found!"
  // with `signals` empty and `sourcePath` and useProprietaryDevice as they were.
  static std::string startReadRawPipeline(const std::string& folder, PipelineData& data, ProgressData& progress,
                                          const Settings& settings);
  // The same with the proprietary signal files.
  static std::string startReadProprietaryPipeline(const std::string& folder, PipelineData& data,
                                                  ProgressData& progress, const Settings& settings);

  // Runs every processing stage on `data` in place, then classifies it against `database` (read
  // only). skipPhase keeps the phase-corrected spectra already in the record (re-analysis). The
  // preprocessing rewrites settings.timeUnits and settings.meanStdThreshold; a search that finds
  // no J-coupling at all triples settings.maxPeakDiff once and searches again. Throws
  // std::runtime_error when the record holds nothing to process; every stage error reaches the
  // caller with the stages run so far written. Returns what the caller is to show the user about
  // a run that ended all the same, one line each, empty when there is nothing: a J-coupling search
  // whose pairs the original spectrum had no place for ends without a pair and says why and what
  // to change; a failed match (the database, or a training that does not fit in memory) leaves its
  // svmMatch or euclidMatch reading "<match failed>" and gives the failure's text, which names the
  // database file; rows of the table that the match left out (see RowsLeftOut) are told once, when
  // the table is read.
  static std::string startMainPipeline(PipelineData& data, DBManager& database, ProgressData& progress, bool skipPhase,
                                Settings& settings);
  // The same on a record whose signals are held apart: `signals` (only read) take the place of the
  // record's own, so that a re-analysis reads the shown recording's signals where they are instead
  // of copying them. The record's own signals are emptied unless settings.keepSignals.
  static std::string startMainPipeline(PipelineData& data, const std::vector<Signal>& signals, DBManager& database,
                                       ProgressData& progress, bool skipPhase, Settings& settings);

  // Similarity of the two recordings in percent, or 0.0 when either holds no processed recording.
  // Otherwise the errors of Processor::calcSimilarityRate reach the caller: NoOriginalSpectrum
  // when either was loaded from a processed-data file, std::out_of_range when neither has a pair.
  static double getMatchRate(const PipelineData& a, const PipelineData& b);
};
