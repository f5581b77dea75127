#pragma once

#include <string>

#include "analysis/db_manager.h"
#include "analysis/progress_data.h"
#include "core/events.h"
#include "core/pipeline_data.h"

// The user-level jobs: opening and processing a recording and re-analysing it run on the serial
// worker queue (one pipeline at a time); dialogs, saving, loading and alerts run on the main
// thread, outside a frame. A job works on copies of the record and the settings, taken on the main
// thread when it starts, and hands them back on the main thread when it succeeds. The record's
// signals are never copied: an opening reads new ones, a re-analysis reads the shown ones where
// they are. Nothing writes the shown records while a job runs (the main view is not drawn in the
// loading mode; saving, loading and the reports wait behind the jobs), so a job reads them on the
// worker. A molecule database file that could not be opened is tried again when a job starts;
// while it still cannot be, the matches read "<match failed>" and the alert says why.
enum INPUT_DATA_TYPE { RAW = 0, PROPRIETARY = 1 };

namespace UI {

// Folder picker, then reading and the main pipeline. `path` is a 2048-byte buffer that receives the
// chosen folder once its recording has been read and processed. `finished` (may be null) is raised
// after that success only; a failed job leaves the record, `path` and the settings as they were.
void openAndLoadData(char* path, INPUT_DATA_TYPE type, PipelineData& data, DBManager& db, ProgressData& progress,
                     Event* finished);
// The main pipeline without phase correction on the record as it stands; a failure leaves the
// record as it was.
void startReAnalize(PipelineData& data, DBManager& db, ProgressData& progress);
// Save and open dialogs for processed-data files (".qnmr"); `finished` is raised after a
// successful save or load only. A record that holds no recording is not saved: the user is told,
// without being asked for a file. A successful load makes the file the record's source path (the
// read path of the reports), and names it in `path` (a 2048-byte buffer, may be null) when `data`
// is the recording the path field shows.
void saveProcessedDialog(const PipelineData& data, Event* finished);
void loadProcessedDialog(PipelineData& data, Event* finished, char* path = nullptr);
// The frame's error check: shows a waiting job error as a modal alert, outside the frame.
void handleProcessingEcxeption();
// The error alert "An error occured while opening: " with `message`, on the main thread outside a
// frame.
void showOpeningError(const std::string& message);

}  // namespace UI
