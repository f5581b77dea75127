// Times opening a recording: reading its text signal files and running the main pipeline, for
// several recording sizes and thread counts, next to two floors measured in the same run (reading
// the files' bytes, with and without parsing their numbers; FFTW transforming the signals). Prints
// one table row per size and thread count, the peak resident memory, the two phase corrections on
// their own per thread count, each stage of an opening with one and two other threads spinning
// next to it (busy) against none (idle), and the target ratios; last, the opening of the worst
// single file under the readers' sample limit (random bytes) against its target, and a re-analysis
// of a large recording with the time it takes of the main thread. With --open-text, only the
// openings of a given text recording at several "Zero extension power" values, each with its time,
// peak memory and J coupling, or its refusal; with --narrow-line, the same for a generated long
// recording whose main line is narrow. The matching table opens a small recording against molecule
// databases of many titles, first and repeated.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <utility>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "analysis/db_manager.h"
#include "analysis/pipeline.h"
#include "analysis/reader.h"
#include "busy_cores.h"
#include "core/freed_memory.h"
#include "core/memory_policy.h"
#include "core/thread_stacks.h"
#include "floors.h"
#include "hostile_open.h"
#include "matching.h"
#include "measure.h"
#include "reanalysis.h"
#include "platform/job_queues.h"
#include "processing/processor.h"
#include "processing/signal_transform.h"
#include "stage_log.h"
#include "support/recording_generator.h"
#include "support/scratch_folder.h"

namespace {

struct Options {
  std::vector<int> sizes{64, 100, 350, 700, 1400};
  std::vector<int> threads{1, 2, 4, 8};
  std::vector<int> busySizes{64, 700};
  int cores = 0;  // 0: every processor the process may use
  int repeats = 3;
  int hostileSamples = Bench::kDefaultHostileSamples;
  bool onlyHostile = false;
  std::string openFolder;  // a proprietary recording to time on its own
  std::string openTextFolder;  // a text recording to time on its own at each of zeroPowers
  std::vector<int> zeroPowers{6, 7, 8};
  bool zeroPowersGiven = false;
  bool narrowLine = false;  // time a generated long recording with a narrow line instead
  int reanalysisSignals = 10000;
  bool onlyReanalysis = false;
  std::vector<int> matchTitles{100, 1000, 2000};
  bool onlyMatching = false;
};

// The powers at which the narrow-line recording is opened unless --zero-powers says otherwise:
// below, at and above the default.
const std::vector<int> kNarrowLinePowers{4, 5, 6};

constexpr int kPhaseSize = 64;
// Background threads spinning during the busy measurements: the frame loop, then one other program.
constexpr int kMostSpinners = 2;

std::vector<int> parseList(const std::string& text) {
  std::vector<int> values;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    values.push_back(std::stoi(text.substr(start, comma - start)));
    start = comma + 1;
  }
  return values;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&arg](const std::string& name) { return arg.substr(name.size()); };
    if (arg.rfind("--sizes=", 0) == 0) {
      options.sizes = parseList(value("--sizes="));
    } else if (arg.rfind("--threads=", 0) == 0) {
      options.threads = parseList(value("--threads="));
    } else if (arg.rfind("--busy-sizes=", 0) == 0) {
      options.busySizes = parseList(value("--busy-sizes="));
    } else if (arg.rfind("--cores=", 0) == 0) {
      options.cores = std::max(1, std::stoi(value("--cores=")));
    } else if (arg.rfind("--repeats=", 0) == 0) {
      options.repeats = std::max(1, std::stoi(value("--repeats=")));
    } else if (arg.rfind("--hostile-samples=", 0) == 0) {
      options.hostileSamples = std::max(1, std::stoi(value("--hostile-samples=")));
    } else if (arg == "--only-hostile") {
      options.onlyHostile = true;
    } else if (arg.rfind("--open-proprietary=", 0) == 0) {
      options.openFolder = value("--open-proprietary=");
    } else if (arg.rfind("--open-text=", 0) == 0) {
      options.openTextFolder = value("--open-text=");
    } else if (arg.rfind("--zero-powers=", 0) == 0) {
      options.zeroPowers = parseList(value("--zero-powers="));
      options.zeroPowersGiven = true;
    } else if (arg == "--narrow-line") {
      options.narrowLine = true;
    } else if (arg.rfind("--reanalysis-signals=", 0) == 0) {
      options.reanalysisSignals = std::max(1, std::stoi(value("--reanalysis-signals=")));
    } else if (arg == "--only-reanalysis") {
      options.onlyReanalysis = true;
    } else if (arg.rfind("--match-titles=", 0) == 0) {
      options.matchTitles = parseList(value("--match-titles="));
    } else if (arg == "--only-matching") {
      options.onlyMatching = true;
    } else {
      throw std::invalid_argument(
          "usage: qnmr_bench [--sizes=64,100,350,700,1400] [--threads=1,2,4,8] [--busy-sizes=64,700] [--cores=2] "
          "[--repeats=3] [--hostile-samples=1000000] [--only-hostile] [--open-proprietary=FOLDER] "
          "[--open-text=FOLDER [--zero-powers=6,7,8]] [--narrow-line [--zero-powers=4,5,6]] "
          "[--reanalysis-signals=10000] [--only-reanalysis] [--match-titles=100,1000,2000] [--only-matching]");
    }
  }
  std::sort(options.sizes.begin(), options.sizes.end());
  return options;
}

std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return fmt::format("{} {} {}", one, five, fifteen);
}

// The times of one recording size at one thread count, in milliseconds.
struct Row {
  int signals = 0;
  int threads = 0;
  double read = 0, bytesFloor = 0, parseFloor = 0;
  double transform = 0, fftwFloor = 0;
  double preprocess = 0, mainPipeline = 0;
  std::map<std::string, double> stages;
  double open() const { return read + mainPipeline; }
};

// Preprocessing's transform of every signal: apodising, zero-filling, transforming.
double transformAll(const std::vector<Signal>& signals, std::size_t n) {
  double checksum = 0.0;
  const long count = static_cast<long>(signals.size());
#pragma omp parallel reduction(+ : checksum)
  {
    RealTransform transform(n);
    std::vector<float> values;
#pragma omp for schedule(static)
    for (long i = 0; i < count; ++i) {
      apodise(signals[static_cast<std::size_t>(i)], values);
      checksum += transform.run(values.data(), values.size())[1].real();
    }
  }
  return checksum;
}

class Benchmark {
 public:
  Benchmark(const Options& options, std::string folder, std::size_t transformLength)
      : options_(options), folder_(std::move(folder)), n_(transformLength), fftw_(transformLength) {
    // An empty molecule table: the pipeline's classification then has nothing to match.
    database_.openOrCreateDB(databaseFolder_.file("molecules.db3"));
  }

  Row measure(int signals, int threads, const std::vector<std::string>& files, Bench::StageLog& stageLog) {
    omp_set_num_threads(threads);
    Row row;
    row.signals = signals;
    row.threads = threads;
    const int r = options_.repeats;
    const Settings settings = settingsFor(signals);
    PipelineData data;
    row.read = timeRead(data, settings);
    row.bytesFloor = Bench::bestOfMs(r, [&] { Bench::readBytes(files); });
    row.parseFloor = Bench::bestOfMs(r, [&] { Bench::readAndParse(files); });
    row.transform = Bench::bestOfMs(r, [&] { sink_ += transformAll(data.signals, n_); });
    row.fftwFloor = Bench::bestOfMs(r, [&] { sink_ += fftw_.run(data.signals); });
    const int zeroFill = static_cast<int>(std::pow(10.0, settings.zeroExtensionPower));
    row.preprocess = Bench::bestOfMs(r, [&] {
      Settings own = settings;
      std::atomic<int> count{0};
      float mainFrequency = 0.0f;
      bool hasLine = false;
      std::vector<float> peaks;
      Processor::preprocessSignals(data.signals, count, false, zeroFill, mainFrequency, hasLine, &peaks, own);
    });
    row.mainPipeline = timePipeline(data, settings, stageLog, row.stages);
    return row;
  }

  // Reading and the main pipeline alone, each stage included.
  Row measureOpen(int signals, int threads, Bench::StageLog& stageLog) {
    omp_set_num_threads(threads);
    Row row;
    row.signals = signals;
    row.threads = threads;
    const Settings settings = settingsFor(signals);
    PipelineData data;
    row.read = timeRead(data, settings);
    row.mainPipeline = timePipeline(data, settings, stageLog, row.stages);
    return row;
  }

  // The two phase corrections of a recording on their own, as the pipeline calls them, in ms.
  std::pair<double, double> measurePhaseCorrections(int signals, int threads) {
    omp_set_num_threads(threads);
    const Settings settings = settingsFor(signals);
    PipelineData data;
    ProgressData progress;
    Settings own = settings;
    Pipeline::startReadRawPipeline(folder_, data, progress, own);
    std::atomic<int> count{0};
    float mainFrequency = 0.0f;
    bool hasLine = false;
    const Spectrum original = Processor::preprocessSignals(
        data.signals, count, false, static_cast<int>(std::pow(10.0, own.zeroExtensionPower)), mainFrequency, hasLine,
        nullptr, own);
    std::vector<bool> mask;
    Spectrum primary;
    const double acme = Bench::bestOfMs(options_.repeats, [&] { primary = Processor::applyACME(original, &mask); });
    for (std::complex<float>& v : primary.values) v = {v.real() > 0.0f ? v.real() : 0.0f, 0.0f};
    const double custom = Bench::bestOfMs(options_.repeats, [&] { sink_ += Processor::applyCustomPS(primary).size(); });
    return {acme, custom};
  }

 private:
  static Settings settingsFor(int signals) {
    Settings settings;
    settings.firstNSignals = signals;
    return settings;
  }

  // Best read time; leaves the signals in data.
  double timeRead(PipelineData& data, const Settings& settings) {
    ProgressData progress;
    Settings own = settings;
    // A record whose signals were let go after its last run, as the application's are, and the
    // freed memory kept as the application keeps it once an opening has ended.
    return Bench::bestOfMs(
        options_.repeats,
        [&] {
          data.signals.clear();
          giveBackFreedMemory();
        },
        [&] { Pipeline::startReadRawPipeline(folder_, data, progress, own); });
  }

  // Best main-pipeline time on copies of data; stages gets the stage times of the best run.
  double timePipeline(const PipelineData& data, const Settings& settings, Bench::StageLog& stageLog,
                      std::map<std::string, double>& stages) {
    stageLog.take();
    // The application hands the pipeline a copy of the record made before the job starts.
    PipelineData record;
    Settings own;
    ProgressData progress;
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < options_.repeats; ++r) {
      record = data;
      own = settings;
      const double ms = Bench::bestOfMs(1, [&] { Pipeline::startMainPipeline(record, database_, progress, false, own); });
      giveBackFreedMemory();
      std::map<std::string, double> runStages = stageLog.take();
      if (ms < best) {
        best = ms;
        stages = std::move(runStages);
      }
    }
    return best;
  }

 private:
  const Options& options_;
  std::string folder_;
  std::size_t n_;
  Bench::FftwFloor fftw_;
  TestSupport::ScratchFolder databaseFolder_;
  DBManager database_;
  double sink_ = 0.0;
};

void printHeader() {
  fmt::print(
      "| signals | threads | read ms | bytes floor ms | bytes+parse floor ms | read / parse floor | transform us/signal "
      "| FFTW floor us/signal | transform / FFTW | preprocess ms | main pipeline ms | open ms |\n"
      "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
}

void printRow(const Row& row) {
  const double perSignal = 1000.0 / row.signals;
  fmt::print("| {} | {} | {:.1f} | {:.1f} | {:.1f} | {:.2f} | {:.1f} | {:.1f} | {:.2f} | {:.1f} | {:.1f} | {:.1f} |\n",
             row.signals, row.threads, row.read, row.bytesFloor, row.parseFloor, row.read / row.parseFloor,
             row.transform * perSignal, row.fftwFloor * perSignal, row.transform / row.fftwFloor, row.preprocess,
             row.mainPipeline, row.open());
  std::fflush(stdout);
}

void printStages(const std::vector<Row>& rows) {
  fmt::print("\nMain pipeline stages (ms, as the pipeline's timers log them, whole milliseconds):\n");
  for (const Row& row : rows) {
    std::string line = fmt::format("  {} signals, {} threads:", row.signals, row.threads);
    for (const auto& [stage, ms] : row.stages) line += fmt::format(" {} {:.0f};", stage, ms);
    fmt::print("{}\n", line);
  }
}

const Row* find(const std::vector<Row>& rows, int signals, int threads) {
  for (const Row& row : rows) {
    if (row.signals == signals && row.threads == threads) return &row;
  }
  return nullptr;
}

void printTarget(const std::string& what, double value, double limit, bool atMost) {
  const bool met = atMost ? value <= limit : value >= limit;
  fmt::print("  {}: {:.2f} ({} {:.1f}) {}\n", what, value, atMost ? "at most" : "at least", limit, met ? "met" : "MISSED");
}

void printTargets(const std::vector<Row>& rows, const Options& options) {
  fmt::print("\nTargets:\n");
  for (const int threads : options.threads) {
    if (const Row* row = find(rows, 700, threads)) {
      printTarget(fmt::format("700 signals, {} threads: preprocessing transform / FFTW floor", threads),
                  row->transform / row->fftwFloor, 1.5, true);
      printTarget(fmt::format("700 signals, {} threads: read / (bytes + fast_float) floor", threads),
                  row->read / row->parseFloor, 3.0, true);
    }
  }
  const Row* one = find(rows, 700, 1);
  const Row* eight = find(rows, 700, 8);
  if (one != nullptr && eight != nullptr) {
    printTarget("700 signals: open with 1 thread / with 8 threads", one->open() / eight->open(), 5.0, false);
    // What the machine itself gains from eight threads on the two kinds of work an open is made of.
    fmt::print("    for comparison, 1 thread / 8 threads of the floors: FFTW {:.2f}, bytes + fast_float {:.2f}\n",
               one->fftwFloor / eight->fftwFloor, one->parseFloor / eight->parseFloor);
  }
  for (const int threads : options.threads) {
    const Row* small = find(rows, 700, threads);
    const Row* large = find(rows, 1400, threads);
    if (small != nullptr && large != nullptr) {
      printTarget(fmt::format("{} threads: open 1,400 signals / 700 signals", threads), large->open() / small->open(),
                  2.2, true);
    }
  }
}

// The phase corrections of a recording per thread count, in ms: thread count -> (primary, secondary).
using PhaseRows = std::map<int, std::pair<double, double>>;

void printPhaseCorrections(const PhaseRows& rows) {
  fmt::print("\nPhase corrections of {} signals on their own (ms):\n\n| threads | primary | secondary |\n|---:|---:|---:|\n",
             kPhaseSize);
  for (const auto& [threads, ms] : rows) fmt::print("| {} | {:.2f} | {:.2f} |\n", threads, ms.first, ms.second);
}

// The openings of one size at one thread count with 0, 1, ... kMostSpinners threads spinning.
struct BusyRows {
  int signals = 0;
  int threads = 0;
  std::vector<Row> bySpinners;
};

// Every stage (reading included) and the whole opening, idle and busy, with the busy / idle ratios.
void printBusy(const BusyRows& busy) {
  fmt::print("\n{} signals, {} threads (ms; ratio to idle):\n\n| stage | idle |", busy.signals, busy.threads);
  for (int s = 1; s <= kMostSpinners; ++s) fmt::print(" {} busy | ratio |", s);
  std::string separator = "\n|---|---:|";
  for (int s = 1; s <= kMostSpinners; ++s) separator += "---:|---:|";
  fmt::print("{}\n", separator);
  const auto line = [&busy](const std::string& name, const auto& pick) {
    const double idle = pick(busy.bySpinners.front());
    std::string text = fmt::format("| {} | {:.1f} |", name, idle);
    for (std::size_t s = 1; s < busy.bySpinners.size(); ++s) {
      const double ms = pick(busy.bySpinners[s]);
      text += idle > 0.0 ? fmt::format(" {:.1f} | {:.2f} |", ms, ms / idle) : fmt::format(" {:.1f} | - |", ms);
    }
    fmt::print("{}\n", text);
  };
  line("Reading", [](const Row& row) { return row.read; });
  for (const auto& [stage, ms] : busy.bySpinners.front().stages) {
    line(stage, [&stage](const Row& row) {
      const auto it = row.stages.find(stage);
      return it == row.stages.end() ? 0.0 : it->second;
    });
  }
  line("Main pipeline", [](const Row& row) { return row.mainPipeline; });
  line("Open", [](const Row& row) { return row.open(); });
}

void printBusyTargets(const PhaseRows& phase, const std::vector<BusyRows>& busy) {
  fmt::print("\nTargets with the default thread count of a job ({}) and other work running:\n", Jobs::jobThreadCount());
  if (const auto one = phase.find(1); one != phase.end()) {
    printTarget(fmt::format("{} signals, 1 thread: primary phase correction ms", kPhaseSize), one->second.first, 5.0,
                true);
    printTarget(fmt::format("{} signals, 1 thread: secondary phase correction ms", kPhaseSize), one->second.second,
                5.0, true);
  }
  for (const BusyRows& rows : busy) {
    if (rows.threads != Jobs::jobThreadCount()) continue;
    printTarget(fmt::format("{} signals: open with one busy core / idle", rows.signals),
                rows.bySpinners.at(1).open() / rows.bySpinners.at(0).open(), 1.3, true);
    for (const BusyRows& single : busy) {
      if (single.signals != rows.signals || single.threads != 1 || rows.threads == 1) continue;
      // Whole milliseconds as the stage timers log them: stages under 1 ms compare as 0 or 1.
      const Row& mine = rows.bySpinners.at(1);
      const Row& theirs = single.bySpinners.at(1);
      printTarget(fmt::format("{} signals, one busy core: reading with {} threads / with 1", rows.signals, rows.threads),
                  mine.read / theirs.read, 1.0, true);
      for (const auto& [stage, ms] : mine.stages) {
        const auto it = theirs.stages.find(stage);
        if (it == theirs.stages.end() || ms <= 1.0) continue;
        printTarget(fmt::format("{} signals, one busy core: {} with {} threads / with 1", rows.signals, stage,
                                rows.threads),
                    ms / std::max(it->second, 1.0), 1.0, true);
      }
    }
  }
}

// The tables of the synthetic recordings, with their targets.
void runRecordings(const Options& options, Bench::StageLog& stageLog) {
  TestSupport::ScratchFolder scratch;
  TestSupport::RecordingParameters parameters;
  parameters.sampleRate = 10000.0;
  parameters.sampleCount = 4096;
  const int largest = options.sizes.back();
  fmt::print("Writing {} text signals of {} samples at {} Hz to {} ...\n", largest, parameters.sampleCount,
             parameters.sampleRate, scratch.path().string());
  TestSupport::writeTextRecording(scratch.path().string(), parameters, largest);
  const std::vector<std::string> allFiles = listfiles(scratch.path().string());

  const Settings defaults;
  const std::size_t filled = static_cast<std::size_t>(parameters.sampleCount) +
                             static_cast<std::size_t>(std::pow(10.0, defaults.zeroExtensionPower));
  const std::size_t transformLength = defaults.fastZeroExtension ? std::bit_ceil(filled) : filled;
  fmt::print("Transform length {}; best of {} runs; load average at start {}\n\n", transformLength, options.repeats,
             loadAverage());

  Benchmark benchmark(options, scratch.path().string(), transformLength);
  std::vector<Row> rows;
  printHeader();
  std::vector<std::string> peaks;
  for (const int signals : options.sizes) {
    const std::vector<std::string> files(allFiles.begin(), allFiles.begin() + std::min<std::size_t>(signals, allFiles.size()));
    for (const int threads : options.threads) {
      rows.push_back(benchmark.measure(signals, threads, files, stageLog));
      printRow(rows.back());
    }
    peaks.push_back(fmt::format("  after {} signals: {:.0f} MiB", signals, Bench::peakResidentMiB()));
  }
  printStages(rows);
  fmt::print("\nPeak resident memory (the process so far):\n");
  for (const std::string& line : peaks) fmt::print("{}\n", line);

  PhaseRows phase;
  for (const int threads : options.threads) {
    phase[threads] = benchmark.measurePhaseCorrections(std::min(kPhaseSize, largest), threads);
  }
  printPhaseCorrections(phase);

  std::vector<BusyRows> busy;
  for (const int signals : options.busySizes) {
    if (signals > largest) continue;
    for (const int threads : {1, Jobs::jobThreadCount()}) {
      if (!busy.empty() && busy.back().signals == signals && busy.back().threads == threads) continue;
      BusyRows rows{signals, threads, {}};
      for (int spinners = 0; spinners <= kMostSpinners; ++spinners) {
        const Bench::Spinners others(spinners);
        rows.bySpinners.push_back(benchmark.measureOpen(signals, threads, stageLog));
      }
      printBusy(rows);
      busy.push_back(std::move(rows));
    }
  }

  printTargets(rows, options);
  printBusyTargets(phase, busy);
}

// A database of its own for openings outside the Benchmark class.
struct ScratchDatabase {
  TestSupport::ScratchFolder folder;
  DBManager database;
  ScratchDatabase() { database.openOrCreateDB(folder.file("molecules.db3")); }
};

// The worst single file under the readers' sample limit, opened with the default thread count of a
// job: the best of the repeats.
void runHostile(const Options& options, Bench::StageLog& stageLog) {
  omp_set_num_threads(Jobs::jobThreadCount());
  TestSupport::ScratchFolder folder;
  Bench::writeRandomProprietaryFile(folder.path().string(), options.hostileSamples);
  ScratchDatabase scratch;
  Bench::OpenResult best;
  for (int r = 0; r < options.repeats; ++r) {
    Bench::OpenResult result =
        Bench::openRecording(folder.path().string(), true, Settings{}, scratch.database, stageLog);
    if (r == 0 || result.openMs() < best.openMs()) best = std::move(result);
  }
  Bench::printOpen(fmt::format("\nWorst file under the limit (one proprietary file of {} random samples), {} threads, "
                               "best of {}",
                               options.hostileSamples, Jobs::jobThreadCount(), options.repeats),
                   best);
  fmt::print("\nTarget of the worst file:\n");
  printTarget(fmt::format("{} random samples, {} threads: open or refusal s", options.hostileSamples,
                          Jobs::jobThreadCount()),
              best.openMs() / 1000.0, 3.0, true);
}

// One opening of a given proprietary recording with the default thread count of a job.
void runGivenFolder(const Options& options, Bench::StageLog& stageLog) {
  omp_set_num_threads(Jobs::jobThreadCount());
  ScratchDatabase scratch;
  Bench::printOpen(fmt::format("{}, {} threads", options.openFolder, Jobs::jobThreadCount()),
                   Bench::openRecording(options.openFolder, true, Settings{}, scratch.database, stageLog));
}

// Openings of a given text recording with the default thread count of a job, one for each "Zero
// extension power": the time, the peak resident memory and the J coupling of each, or its refusal.
void runZeroPowers(const Options& options, Bench::StageLog& stageLog) {
  omp_set_num_threads(Jobs::jobThreadCount());
  ScratchDatabase scratch;
  fmt::print("{}, {} threads at most, memory available at start {}\n\n", options.openTextFolder,
             Jobs::jobThreadCount(), memoryText(availableMemory()));
  fmt::print("| zero extension power | transforms | open s | peak resident MiB | before the opening MiB | result |\n"
             "|---:|---|---:|---:|---:|---|\n");
  std::vector<std::string> stages;
  for (const int power : options.zeroPowers) {
    Settings settings;
    settings.zeroExtensionPower = power;
    const Bench::OpenResult result = Bench::openRecording(options.openTextFolder, false, settings, scratch.database,
                                                          stageLog);
    const std::string outcome = !result.refusal.empty() ? "refused: " + result.refusal
                                : result.coupling       ? fmt::format("J {:.2f} Hz", *result.coupling)
                                                        : std::string("no J-coupling pair");
    fmt::print("| {} | {} | {:.2f} | {:.0f} | {:.0f} | {} |\n", power, result.transforms, result.openMs() / 1000.0,
               result.peakMiB, result.startMiB, outcome);
    std::fflush(stdout);
    std::string line = fmt::format("  power {} (ms):", power);
    for (const auto& [stage, ms] : result.stages) line += fmt::format(" {} {:.0f};", stage, ms);
    stages.push_back(line);
  }
  fmt::print("\nStages:\n");
  for (const std::string& line : stages) fmt::print("{}\n", line);
}

// A good sample in a long record: 16 text signals of 65,536 samples at 20 kHz (3.3 s) with T2* of
// 2 s and the 9.4 Hz doublet, whose main line is narrower than a smoothing kernel can be at the
// default power. Written to a temporary folder and opened as --open-text opens a folder.
void runNarrowLine(Options options, Bench::StageLog& stageLog) {
  TestSupport::ScratchFolder scratch;
  TestSupport::RecordingParameters parameters;
  parameters.sampleRate = 20000.0;
  parameters.sampleCount = 65536;
  parameters.t2Star = 2.0;
  constexpr int kSignals = 16;
  fmt::print("Writing {} text signals of {} samples at {} Hz, T2* {} s, to {} ...\n", kSignals,
             parameters.sampleCount, parameters.sampleRate, parameters.t2Star, scratch.path().string());
  TestSupport::writeTextRecording(scratch.path().string(), parameters, kSignals);
  options.openTextFolder = scratch.path().string();
  if (!options.zeroPowersGiven) options.zeroPowers = kNarrowLinePowers;
  runZeroPowers(options, stageLog);
}

int run(const Options& options) {
  const std::shared_ptr<Bench::StageLog> stageLog = Bench::collectStageTimes();
  fmt::print("Load average at start {}\n", loadAverage());
  if (options.narrowLine) {
    runNarrowLine(options, *stageLog);
  } else if (!options.openTextFolder.empty()) {
    runZeroPowers(options, *stageLog);
  } else if (!options.openFolder.empty()) {
    runGivenFolder(options, *stageLog);
  } else if (options.onlyReanalysis) {
    Bench::runReanalysis(options.reanalysisSignals, options.repeats);
  } else if (options.onlyMatching) {
    Bench::runMatching(options.matchTitles, *stageLog);
  } else {
    if (!options.onlyHostile) {
      runRecordings(options, *stageLog);
      Bench::runMatching(options.matchTitles, *stageLog);
    }
    runHostile(options, *stageLog);
    if (!options.onlyHostile) Bench::runReanalysis(options.reanalysisSignals, options.repeats);
  }
  fmt::print("\nLoad average at end {}\n", loadAverage());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The same allocator and thread-stack policy as the application.
  keepFreedMemory();
  limitThreadStacks();
  try {
    const Options options = parseOptions(argc, argv);
    if (options.cores > 0) Bench::restrictToCores(options.cores);
    fmt::print("Processors: {}; default thread count of a job: {}\n", omp_get_num_procs(), Jobs::jobThreadCount());
    return run(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qnmr_bench: %s\n", error.what());
    return 1;
  }
}
