#include "ui/jobs.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "analysis/pipeline.h"
#include "core/freed_memory.h"
#include "core/globals.h"
#include "core/settings_rewrites.h"
#include "platform/dialogs.h"
#include "platform/job_queues.h"
#include "ui/frame_notice.h"
#include "ui/recording_presence.h"
#include "ui/settings_saving.h"
#include "ui/ui_state.h"

namespace UI {
namespace {

constexpr std::size_t kPathCapacity = 2048;
const std::string kOpeningError = "An error occured while opening: ";
const std::string kNothingToSave =
    "There is no recording to save: open a recording (Open Raw, Open Proprietary or Load Preprocessed) first, "
    "then save it.";
const std::vector<Platform::DialogFilter> kProcessedFileFilter{{"Quor NMR", "qnmr"}};

// The work of a job; it returns the text of a failure that did not cost the recording (the molecule
// match), or an empty text.
using PipelineWork = std::function<std::string(PipelineData& record, Settings& settings, DBManager& database)>;

// What a job does with the signals of the recording that is shown.
enum class ShownSignals {
  Replaced,  // an opening reads new ones into its record
  Read,      // a re-analysis reads them where they are; they stay with the record it hands back
             // unless the settings keep no signals
};

// A pipeline job, on the worker thread. The settings are copied on the main thread when the job
// starts (after every earlier job has handed its results back), and the record without its signals
// on the worker right after: the main thread copies no record, and no copy of the signals is made
// at all (tens of thousands of them would stall the window for seconds and double the memory they
// take). The pipeline works on the copies; a re-analysis reads the shown signals where they are.
// The worker may read the shown record because nothing writes it while a job runs: the main view,
// whose pair editor does, is not drawn in the loading mode, and saving, loading and the reports
// wait behind the job. The database that start-up or an earlier action could not open is tried
// again on the main thread first, and the job matches on a copy of `db` (which shares its
// connections), so the main thread may retry the file again while the job runs. Work that
// succeeds hands back, on the main thread, the record, the settings it rewrote, `succeeded` and
// `finished`; the record it replaces is freed on the worker. Work that fails hands nothing back:
// the record, the settings and the device kind of the last read stay those of the recording that
// is shown, and the error is left for the frame's alert. Either way the loading window ends. A
// failure that did not cost the recording is shown by the same alert once the record has been
// handed back.
void runPipelineJob(PipelineData& data, DBManager& db, Event* finished, ShownSignals shownSignals,
                    const PipelineWork& work, const std::function<void()>& succeeded = [] {}) {
  struct Input {
    PipelineData record;
    Settings settings;
    DBManager database;
  };
  Input input = Jobs::runOnMainThread([&db] {
    mode = Loading;
    plotWasFit.clear();
    db.reopenUnopened();
    return Input{{}, ProcessingSettings, db};
  });
  input.record = withoutSignals(data);
  const Settings before = input.settings;
  const bool shownDevice = Pipeline::useProprietaryDevice;
  bool failed = true;
  std::string warning;
  try {
    warning = work(input.record, input.settings, input.database);
    failed = false;
  } catch (const std::runtime_error& e) {
    ProcessingExceptions.throwError(e);
  } catch (const std::exception& e) {
    ProcessingExceptions.throwError(std::runtime_error(e.what()));
  }
  if (failed) Pipeline::useProprietaryDevice = shownDevice;
  {
    PipelineData replaced;  // freed on this thread, at the end of this block
    Jobs::runOnMainThread([&] {
      if (!failed) {
        replaced = std::exchange(data, std::move(input.record));
        if (shownSignals == ShownSignals::Read && input.settings.keepSignals) data.signals = std::move(replaced.signals);
        ++recordGeneration;
        if (applyRewrites(ProcessingSettings, collectRewrites(before, input.settings))) saveSettings();
        succeeded();
      }
      mode = MainView;
      if (!warning.empty()) ProcessingExceptions.throwError(std::runtime_error(warning));
      if (!failed && finished != nullptr) finished->trig();
    });
  }
  input.record = PipelineData();  // what a failed job made
  // The record it replaced is gone too: what the next job will not reuse goes back to the system.
  giveBackFreedMemory();
}

void showError(const std::string& informativeText) {
  Platform::dialogs().alert("Error", "Ok", "Cancel", informativeText);
}

// One save or load of a processed-data file, on the main thread: the dialog, then `access` on the
// chosen path. A dialog error is logged; a failed access is logged and shown, and `done` runs, with
// the path, only after success.
void processedFileStep(const std::function<Platform::PathChoice()>& ask,
                       const std::function<void(const std::string&)>& access, const std::string& failureText,
                       const std::function<void(const std::string&)>& done) {
  const Platform::PathChoice choice = ask();
  if (choice.result == Platform::DialogResult::Error) {
    spdlog::error("Error: {}", choice.error);
    return;
  }
  if (choice.result != Platform::DialogResult::Okay) return;
  try {
    access(choice.path);
  } catch (const std::exception& e) {
    spdlog::error("{}: {}", choice.path, e.what());
    showError(failureText + e.what());
    return;
  }
  done(choice.path);
}

// An error of an opening names the folder it was opening: the message as it stands when it names
// the folder already (the reader's errors name it or its files), else after "<folder>: ".
std::string namingTheFolder(const std::string& folder, const std::string& message) {
  return message.find(folder) != std::string::npos ? message : folder + ": " + message;
}

// Saving and loading must not touch a record while a pipeline job works on it: the dialog step
// waits on the worker queue behind any running job, then runs on the main thread.
void afterRunningJobs(Jobs::Job mainThreadStep) {
  Jobs::workerQueue().post([step = std::move(mainThreadStep)] { Jobs::mainQueue().post(step); });
}

}  // namespace

void openAndLoadData(char* path, INPUT_DATA_TYPE type, PipelineData& data, DBManager& db, ProgressData& progress,
                     Event* finished) {
  Jobs::mainQueue().post([path, type, &data, &db, &progress, finished] {
    const Platform::PathChoice choice = Platform::dialogs().pickFolder();
    if (choice.result == Platform::DialogResult::Error) {
      std::printf("Error: %s\n", choice.error.c_str());
      return;
    }
    if (choice.result != Platform::DialogResult::Okay || choice.path.empty()) return;
    if (choice.path.size() >= kPathCapacity) {
      spdlog::error("Error: the folder path is longer than {} bytes", kPathCapacity - 1);
      return;
    }
    Jobs::workerQueue().post([path, folder = choice.path, type, &data, &db, &progress, finished] {
      std::string leftOut;
      runPipelineJob(
          data, db, finished, ShownSignals::Replaced,
          [&](PipelineData& record, Settings& settings, DBManager& database) {
            try {
              if (type == PROPRIETARY) {
                leftOut = Pipeline::startReadProprietaryPipeline(folder, record, progress, settings);
              } else if (type == RAW) {
                leftOut = Pipeline::startReadRawPipeline(folder, record, progress, settings);
              }
              return Pipeline::startMainPipeline(record, database, progress, false, settings);
            } catch (const std::exception& e) {
              throw std::runtime_error(namingTheFolder(folder, e.what()));
            }
          },
          // The path field names the folder once its recording is the one handed back; the files
          // the reading left out are told on whatever tab is open, over the result.
          [path, &folder, &leftOut] {
            std::memcpy(path, folder.c_str(), folder.size() + 1);
            if (!leftOut.empty()) noticeAtNextFrame(leftOut);
          });
    });
  });
}

void startReAnalize(PipelineData& data, DBManager& db, ProgressData& progress) {
  Jobs::workerQueue().post([&data, &db, &progress] {
    runPipelineJob(data, db, nullptr, ShownSignals::Read,
                   [&](PipelineData& record, Settings& settings, DBManager& database) {
                     return Pipeline::startMainPipeline(record, data.signals, database, progress, true, settings);
                   });
  });
}

void saveProcessedDialog(const PipelineData& data, Event* finished) {
  afterRunningJobs([&data, finished] {
    if (!holdsRecording(data)) {
      showError(kNothingToSave);
      return;
    }
    processedFileStep(
        [] { return Platform::dialogs().saveFile(kProcessedFileFilter, "unnamed.qnmr"); },
        [&data](const std::string& path) { data.save(path); }, "An error occured while saving: ",
        [finished](const std::string&) {
          if (finished != nullptr) finished->trig();
        });
  });
}

void loadProcessedDialog(PipelineData& data, Event* finished, char* path) {
  afterRunningJobs([&data, finished, path] {
    processedFileStep([] { return Platform::dialogs().openFile(kProcessedFileFilter); },
                      [&data](const std::string& file) {
                        data.load(file);
                        data.sourcePath = file;  // the report's read path names the file
                      },
                      kOpeningError,
                      [finished, path](const std::string& file) {
                        plotWasFit.clear();
                        ++recordGeneration;
                        if (path != nullptr && file.size() < kPathCapacity) {
                          std::memcpy(path, file.c_str(), file.size() + 1);
                        }
                        if (finished != nullptr) finished->trig();
                      });
  });
}

void showOpeningError(const std::string& message) { showError(kOpeningError + message); }

void handleProcessingEcxeption() {
  if (!ProcessingExceptions.raised.exchange(false)) return;
  Jobs::mainQueue().post([] { showOpeningError(ProcessingExceptions.msg()); });
}

}  // namespace UI
