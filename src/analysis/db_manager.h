#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "analysis/kept_classifiers.h"
#include "analysis/molecule_table.h"
#include "analysis/stoppable_connection.h"
#include "core/pipeline_data.h"
#include "core/settings.h"

// The molecule database: one table `molecules` of up to three J-coupling pairs and a title per
// row. Copies share the connections, which close when the last copy goes. A lock held by another
// connection (a second instance of the application) is waited for up to kBusyTimeoutMs by the
// matchers and the title list, which run in the background; everything the main thread calls
// (reopening, adding) waits up to kFrameBusyTimeoutMs, so that the window keeps drawing, and the
// opening at start-up does not wait at all. Database failures raise SQLite::Exception (a std::runtime_error)
// whose text names the file and says what to do when the database is busy, the path names nothing
// SQLite can open or the file is damaged.
//
// The file open is the one its path named when it was opened: a file replaced or removed since
// (another program's copy renamed over it, `rm`) is still open under no name. reopenUnopened, at
// each action that uses the database, opens what the path names now in its place; the matchers
// refuse to answer from a file that is no longer at its path, and an add that SQLite refuses
// because the file moved opens what is there now and adds to it.
//
// Every query on the table asks `stopRequested` (given at construction, kept by copies) as it runs
// and ends at once, raising, when it answers true: a close request ends a match that reads an
// endless view or a huge table, and the worker and the exit are not held by it. Every read and
// every write of the table first checks, in its own snapshot, that `molecules` is still a table
// (another program may swap a view in while the file is open, which keeps its device and inode)
// and refuses it at once as a damaged file when it is not.
//
// The matchers keep their classifiers, trained on the table, while it holds the same rows (see
// KeptClassifiers); copies share them. A DBManager is used by one thread at a time; the matchers
// of copies may run on several threads at once (a background job, a report) while the main
// thread reopens the file in its own copy: the copies keep the connection they hold. A match that
// finds another training the same table waits for it and then answers from it.
class DBManager {
 public:
  // Where a file lies: the same device and inode are the same file, whatever path reaches it.
  struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
  };

  static constexpr int kBusyTimeoutMs = 5000;
  static constexpr int kFrameBusyTimeoutMs = 100;

  // The connection of the matchers.
  std::shared_ptr<SQLite::Database> db;
  std::string selectAll;
  std::string insertPrefix;
  // The same file for adding, with the short wait; for a private database, which a second
  // connection would not reach, the connection `db` itself.
  std::shared_ptr<SQLite::Database> frameDb;
  // The file that openOrRetryLater could not open, and why; both empty while the database in use
  // is the one asked for.
  std::string unopenedPath;
  std::string openError;
  // The memory available, in bytes, that the reads of the table and the training plan against.
  MemoryFor memoryAvailable;

  // Holds a private temporary database until openOrCreateDB replaces it. `stopRequested`, when
  // given, ends the running query of every connection this database opens once it answers true.
  explicit DBManager(StopRequest stopRequested = {});

  // Opens `path` read-write, creating it when missing, with the table `molecules`. A file that is
  // not an SQLite database, fails SQLite's quick check (a damaged file), holds a `molecules` that
  // is not a plain table (a view, a virtual table: a damaged file for this system) or a table of
  // another shape raises and is left as it was; on any failure the previous connections stay in
  // place.
  void openOrCreateDB(std::string path);

  // Opens `path` as openOrCreateDB does, without waiting for a lock held elsewhere. When that
  // fails, keeps the file and the error in unopenedPath and openError: until reopenUnopened opens
  // the file, adding, the titles and the matchers raise openError, so nothing is stored in or
  // matched against a stand-in.
  void openOrRetryLater(std::string path);

  // Tries unopenedPath again, on the main thread at the start of each action that uses the
  // database: a lock held elsewhere is waited for up to kFrameBusyTimeoutMs. True when the file
  // opens, and at once when no file is waiting; on a new failure openError is updated. When the
  // file open is no longer the one at its path (its device and inode), the path is opened again
  // as at start-up: a missing file is made anew, and a damaged file or a folder in its place
  // waits in unopenedPath with the reason.
  bool reopenUnopened();

  // Stores the J-coupling pairs of `data` under `title`. The row holds the first three pairs;
  // absent pairs are stored as -1 and `Nj` is the recording's number of pairs. When SQLite refuses
  // the write because the file was replaced or removed, what the path names now is opened as
  // reopenUnopened does and the row goes there.
  void addMolecule(std::string title, const PipelineData& data);

  // Every distinct title in ascending byte order, without NULL and blank ones. Read through the
  // matchers' connection (it waits up to kBusyTimeoutMs for a lock and may read a large table), so
  // the window calls it off the frame loop. Like the matchers, it refuses a file no longer at its
  // path, a `molecules` that is no longer a table (a damaged file) and a list that does not fit in
  // memoryAvailable (TrainingTooLarge), the last before any row is read.
  std::vector<std::string> getMoleculesTitles();

  // The rows that take part in matching, read as the matchers read them.
  TrainData extractTrainData();

  // The title that the SVM (kernel settings.svmKernelType) or the Euclidean vote (k =
  // settings.knnK) chooses for the recording, or "<need more data>" when the recording has no
  // pair or the table no row. The classifier kept for the table's rows answers; it is trained
  // first when there is none. A file that is no longer at its path, before or after the match,
  // raises instead of answering, and so does a table whose reading or training does not fit in
  // memoryAvailable (TrainingTooLarge).
  std::string finBestMatchSVM(const PipelineData& data, const Settings& settings);
  std::string finBestMatchEuclid(const PipelineData& data, const Settings& settings);

  // How many times the matchers of this database and its copies read the rows or trained the SVM.
  std::size_t trainings() const;

  // What the last reading of the rows by the matchers of this database or its copies left out
  // (rows that are not numbers, lie outside the band of a recording's pairs, or have no title),
  // said for the user once; empty when none was left out or it was taken already.
  std::string takeLeftOutNotice();

 private:
  // openOrCreateDB, waiting up to lockWaitMs for a lock held elsewhere while the file is checked.
  void open(const std::string& path, int lockWaitMs);
  bool openUnopened(int lockWaitMs);
  // Raises openError while unopenedPath waits to be opened.
  void requireOpened() const;
  // False when the file open is no longer the one its path names.
  bool isAtItsPath() const;
  // Raises when the file open is no longer the one its path names.
  void requireAtItsPath() const;
  // Opens what the path of a file that was replaced or removed names now, as reopenUnopened does.
  bool openWhatIsThereNow();
  // Adds the row through frameDb; false when SQLite refuses because the file moved.
  bool insertRow(const std::string& title, const PipelineData& data);
  // What `read` reads through db, from a file opened and still at its path before and after it.
  template <typename Read>
  auto answerFromItsPath(Read read);

  // The path of the file open and where that file lies; none for a private database.
  std::string openedPath_;
  std::optional<FileIdentity> openedFile_;
  std::shared_ptr<KeptClassifiers> kept_;
  StopRequest stopRequested_;
};
