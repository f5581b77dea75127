#pragma once

#include <memory>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "core/pipeline_data.h"
#include "core/settings.h"

// The training rows of the molecule table: one {J1_1, J1_2} row and one title per stored molecule.
struct TrainData {
  std::vector<std::vector<float>> features;
  std::vector<std::string> labels;
};

// The molecule database: one table `molecules` of up to three J-coupling pairs and a title per
// row. Copies share the connections, which close when the last copy goes. A lock held by another
// connection (a second instance of the application) is waited for up to kBusyTimeoutMs by the
// matchers, which run in the background; everything the main thread calls (reopening, the titles,
// adding) waits up to kFrameBusyTimeoutMs, so that the window keeps drawing, and the opening at
// start-up does not wait at all. Database failures raise SQLite::Exception (a std::runtime_error) whose text names
// the file and says what to do when the database is busy or the file damaged.
class DBManager {
 public:
  static constexpr int kBusyTimeoutMs = 5000;
  static constexpr int kFrameBusyTimeoutMs = 100;

  // The connection of the matchers.
  std::shared_ptr<SQLite::Database> db;
  std::string selectAll;
  std::string insertPrefix;
  // The same file for the titles and adding, with the short wait; for a private database, which a
  // second connection would not reach, the connection `db` itself.
  std::shared_ptr<SQLite::Database> frameDb;
  // The file that openOrRetryLater could not open, and why; both empty while the database in use
  // is the one asked for.
  std::string unopenedPath;
  std::string openError;

  // Holds a private temporary database until openOrCreateDB replaces it.
  DBManager();

  // Opens `path` read-write, creating it when missing, with the table `molecules`. A file that is
  // not an SQLite database, fails SQLite's quick check (a damaged file) or holds a `molecules`
  // table of another shape raises and is left as it was; on any failure the previous connections
  // stay in place.
  void openOrCreateDB(std::string path);

  // Opens `path` as openOrCreateDB does, without waiting for a lock held elsewhere. When that
  // fails, keeps the file and the error in unopenedPath and openError: until reopenUnopened opens
  // the file, adding, the titles and the matchers raise openError, so nothing is stored in or
  // matched against a stand-in.
  void openOrRetryLater(std::string path);

  // Tries unopenedPath again, on the main thread at the start of each action that uses the
  // database: a lock held elsewhere is waited for up to kFrameBusyTimeoutMs. True when the file
  // opens, and at once when no file is waiting; on a new failure openError is updated.
  bool reopenUnopened();

  // Stores the J-coupling pairs of `data` under `title`. The row holds the first three pairs;
  // absent pairs are stored as -1 and `Nj` is the recording's number of pairs.
  void addMolecule(std::string title, const PipelineData& data);

  // Every distinct title in ascending byte order.
  std::vector<std::string> getMoleculesTitles();

  TrainData extractTrainData();

  // The title that the SVM (kernel settings.svmKernelType) or the Euclidean vote (k =
  // settings.knnK) chooses for the recording, or "<need more data>" when the recording has no
  // pair or the table no row.
  std::string finBestMatchSVM(const PipelineData& data, const Settings& settings);
  std::string finBestMatchEuclid(const PipelineData& data, const Settings& settings);

 private:
  // openOrCreateDB, waiting up to lockWaitMs for a lock held elsewhere while the file is checked.
  void open(const std::string& path, int lockWaitMs);
  bool openUnopened(int lockWaitMs);
  // Raises openError while unopenedPath waits to be opened.
  void requireOpened() const;
};
