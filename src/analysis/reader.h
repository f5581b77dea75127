#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/progress_data.h"
#include "core/settings.h"
#include "core/spectrum.h"

// The most samples one signal file may hold. Earth's-field recordings hold tens of thousands; a
// file beyond this is not a signal, and opening it would cost seconds and gigabytes.
inline constexpr std::size_t kMaxSignalSamples = std::size_t{1} << 21;

// The outcome of reading one signal file. When `ok` is false, `signal` holds whatever was read
// before the failure (often nothing), and `refusal` says why, naming the file; a text table that
// was read whole but holds fewer than 20 rows has no refusal.
struct SignalReadResult {
  bool ok = false;
  Signal signal;
  std::string refusal;
};

// The outcome of reading a recording folder.
struct FolderRead {
  // The valid signals, in listing order.
  std::vector<Signal> signals;
  // How many files were read: the listing after the first-N limit.
  std::size_t filesRead = 0;
  // Why each file left out was left out, each reason naming its file, in listing order.
  std::vector<std::string> leftOut;
};

// What the user is told when a read of `folder` left files out: "<folder>: N of M files were
// used; left out: " with the reasons of the first three, then how many more there were. Empty when
// every file read was used.
std::string leftOutNotice(const std::string& folder, const FolderRead& read);

// Paths ("folder/name") of the folder's entries whose name does not end with '.', in the order the
// directory listing returns them; empty when the folder cannot be opened.
std::vector<std::string> listfiles(const std::string& folder);

// Turns recordings on disk into signals (and line tables into spectra).
class Reader {
 public:
  // Reads every signal file of the folder (at most settings.firstNSignals of them unless that is
  // negative) in parallel, counting progress; files that cannot be read or hold fewer than 21
  // samples are left out, each refusal logged as "Error reading <path>: <reason>". When none is
  // left, logs and throws std::runtime_error "No valid files found!" followed by why, naming the
  // folder: it cannot be opened, 'First N signals' is 0, it holds no file, or the reasons of the
  // first three files left out (each naming its file) and how many more there were.
  // Before any file is read whole, what reading holds is planned (see planReading): a plan that
  // does not fit in half of memoryAvailable (bytes; when not given, the memory available as
  // availableMemoryFor measures it for the plan) is refused with std::runtime_error naming the
  // folder and what it needs. Reading keeps to that half: it counts the room of the samples as
  // it reads them. Running out of memory while reading, or files that hold so many more samples
  // than planned that they would pass that half, is no fault of a file: the read ends with
  // std::runtime_error naming the folder and the cause ("the memory ran out").
  static FolderRead readRaw(const std::string& folder, ProgressData& progress, bool proprietary,
                            const Settings& settings, std::optional<std::size_t> memoryAvailable = std::nullopt);

  // Both readers read regular files only: a FIFO, a device or a folder is refused at once, also
  // behind a link. They read in blocks, so their memory beyond the signal does not grow with a file.

  // A file of more than kMaxSignalSamples samples is refused with a message that names the file
  // and the limit; the reader stops as soon as it knows.

  // One text table with the columns "time", "value" and "copy"; ok when it holds 20 rows or more.
  // A line of 2^20 bytes or more, or a field that is not a finite number, makes it invalid.
  static SignalReadResult readSignal(const std::string& path);

  // One binary file of the proprietary device; ok when every announced sample is present.
  static SignalReadResult readProprietarySignal(const std::string& path);

  // A frequency-domain line table (frequency, real, imaginary), phase-corrected and shifted so
  // that its strongest point lies at 0 Hz.
  static Spectrum readProcessed(const std::string& path, ProgressData& progress);
};
