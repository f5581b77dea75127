// Opening a molecule database of arbitrary bytes, then reading it as the application does: every
// failure is the database library's SQLite::Exception.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <SQLiteCpp/Exception.h>

#include "analysis/db_manager.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = writeFuzzInput("qnmr_molecules.db3", data, size);
  // A journal left by an earlier input would be rolled into this one.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  DBManager molecules;
  try {
    molecules.openOrCreateDB(path);
    molecules.getMoleculesTitles();
    molecules.extractTrainData();
  } catch (const SQLite::Exception&) {
  }
  return 0;
}
