#pragma once

#include <fstream>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "analysis/db_manager.h"

namespace TestSupport {

constexpr int kDatabasePageBytes = 4096;

// Makes `path` a molecule database of at least `pages` pages of 4 KiB, one row after another.
inline void writeMoleculeDatabase(const std::string& path, int pages) {
  DBManager().openOrCreateDB(path);
  SQLite::Database file(path, SQLite::OPEN_READWRITE);
  SQLite::Transaction transaction(file);
  SQLite::Statement insert(file,
                           "insert into molecules (Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title) "
                           "values (1, -20.5, 15.25, -1, -1, -1, -1, 'Molecule ' || ?);");
  for (int row = 0; file.execAndGet("PRAGMA page_count;").getInt() < pages; ++row) {
    insert.bind(1, row);
    insert.exec();
    insert.reset();
  }
  transaction.commit();
}

// Overwrites page `page` (counted from 1) of the database file with one repeated byte, as a disk
// fault would: the file still opens, but that part of the table cannot be read.
inline void overwritePage(const std::string& path, int page) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(page - 1) * kDatabasePageBytes);
  file << std::string(kDatabasePageBytes, '\xA5');
}

// A 14-page molecule database with a damaged page in its middle.
inline void writeDamagedMoleculeDatabase(const std::string& path) {
  writeMoleculeDatabase(path, 14);
  overwritePage(path, 7);
}

}  // namespace TestSupport
