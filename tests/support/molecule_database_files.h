#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "analysis/db_manager.h"
#include "support/scratch_folder.h"

namespace TestSupport {

constexpr int kDatabasePageBytes = 4096;

// Makes `path` a molecule database and fills it in one transaction: `fill` gets the statement that
// inserts the eight stored columns from `values` (its VALUES clause) and the open file.
template <typename Fill>
void fillMoleculeDatabase(const std::string& path, const std::string& values, Fill fill) {
  DBManager().openOrCreateDB(path);
  SQLite::Database file(path, SQLite::OPEN_READWRITE);
  SQLite::Transaction transaction(file);
  SQLite::Statement insert(
      file, "insert into molecules (Nj, J1_1, J1_2, J2_1, J2_2, J3_1, J3_2, title) values " + values + ";");
  fill(insert, file);
  transaction.commit();
}

// Inserts one row with the values bound to `insert`, and makes it ready for the next.
inline void insertBound(SQLite::Statement& insert) {
  insert.exec();
  insert.reset();
}

// Makes `path` a molecule database of at least `pages` pages of 4 KiB, one row after another.
inline void writeMoleculeDatabase(const std::string& path, int pages) {
  fillMoleculeDatabase(path, "(1, -20.5, 15.25, -1, -1, -1, -1, 'Molecule ' || ?)",
                       [pages](SQLite::Statement& insert, SQLite::Database& file) {
                         for (int row = 0; file.execAndGet("PRAGMA page_count;").getInt() < pages; ++row) {
                           insert.bind(1, row);
                           insertBound(insert);
                         }
                       });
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

// Makes `path` a molecule database of one row per title, the title of index i with the pair
// (-20 - i / 64, 15 + i % 64) (in whole hertz): (-20, 15), (-20, 16), ..., (-21, 15), ...
inline void writeMoleculeTitles(const std::string& path, const std::vector<std::string>& titles) {
  constexpr int64_t kRowOfPairs = 64;
  fillMoleculeDatabase(path, "(1, -20 - ?, 15 + ?, -1, -1, -1, -1, ?)", [&titles](SQLite::Statement& insert, auto&) {
    for (std::size_t i = 0; i < titles.size(); ++i) {
      insert.bind(1, static_cast<int64_t>(i) / kRowOfPairs);
      insert.bind(2, static_cast<int64_t>(i) % kRowOfPairs);
      insert.bind(3, titles[i]);
      insertBound(insert);
    }
  });
}

// Makes `path` a molecule database of `titles` titles of `rowsEach` rows each, named "Molecule 0",
// "Molecule 1", ...: `rowsOf(random, rowsEach)` gives the pairs of each title in turn (a fixed seed).
template <typename RowsOf>
void writeTitleRows(const std::string& path, int titles, int rowsEach, RowsOf rowsOf) {
  fillMoleculeDatabase(path, "(1, ?, ?, -1, -1, -1, -1, ?)", [&](SQLite::Statement& insert, auto&) {
    std::mt19937 random(7);
    for (int t = 0; t < titles; ++t) {
      for (const auto& [x, y] : rowsOf(random, rowsEach)) {
        insert.bind(1, x);
        insert.bind(2, y);
        insert.bind(3, "Molecule " + std::to_string(t));
        insertBound(insert);
      }
    }
  });
}

using Pairs = std::vector<std::pair<double, double>>;

// The usual range of a J-coupling pair's values, in Hz.
constexpr double kPairLow = -25.0;
constexpr double kPairHigh = 25.0;

// Makes `path` a molecule database of `titles` titles of `rowsEach` rows each, scattered around a
// centre of their own within the usual range of J-coupling pairs, as repeated recordings of one
// molecule are (a fixed seed).
inline void writeScatteredTitles(const std::string& path, int titles, int rowsEach) {
  std::uniform_real_distribution<double> centre(kPairLow, kPairHigh);
  std::normal_distribution<double> scatter(0.0, 0.3);
  writeTitleRows(path, titles, rowsEach, [&](std::mt19937& random, int rows) {
    const double x = centre(random);
    const double y = centre(random);
    Pairs pairs;
    for (int r = 0; r < rows; ++r) {
      const double first = x + scatter(random);
      pairs.emplace_back(first, y + scatter(random));
    }
    return pairs;
  });
}

// Makes `path` a molecule database of `titles` titles of `rowsEach` rows each lying anywhere in the
// usual range, as when one title is given to recordings whose pairs differ (spurious pairs, an
// empty title used for several).
inline void writeSpreadTitles(const std::string& path, int titles, int rowsEach) {
  std::uniform_real_distribution<double> anywhere(kPairLow, kPairHigh);
  writeTitleRows(path, titles, rowsEach, [&](std::mt19937& random, int rows) {
    Pairs pairs;
    for (int r = 0; r < rows; ++r) {
      const double first = anywhere(random);
      pairs.emplace_back(first, anywhere(random));
    }
    return pairs;
  });
}

// Makes `molecules` of the file at `path` a view over an endless recursive query, with the eight
// stored columns, in place of the table if there is one, as another program might leave it.
inline void makeEndlessView(const std::string& path) {
  SQLite::Database(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
      .exec("drop table if exists molecules; create view molecules as with recursive n(i) as (select 1 union all "
            "select i + 1 from n) select i as id, 1 as Nj, -20.0 as J1_1, 15.0 as J1_2, -1.0 as J2_1, -1.0 as J2_2, "
            "-1.0 as J3_1, -1.0 as J3_2, 'Endless' as title from n;");
}

// What another program may leave at the path of a database that the application holds open.
enum class InPlace {
  Replaced,  // another database, holding the one title "Other", written aside and renamed over it
  Removed,   // nothing
  Damaged,   // a damaged database, renamed over it
  Folder,    // a folder
};

inline const char* nameOf(InPlace change) {
  switch (change) {
    case InPlace::Replaced:
      return "replaced";
    case InPlace::Removed:
      return "removed";
    case InPlace::Damaged:
      return "damaged";
    case InPlace::Folder:
      return "a folder";
  }
  return "";
}

// What the application finds at the path after each change: the titles of a file that opens, or
// the reason why it does not.
struct FoundInPlace {
  InPlace change;
  std::vector<std::string> titles;
  std::string reason;  // empty when the file there now opens
};

inline const std::vector<FoundInPlace> kFoundInPlace = {
    {InPlace::Replaced, {"Other"}, ""},
    {InPlace::Removed, {}, ""},  // made anew
    {InPlace::Damaged, {}, "the file is damaged"},
    {InPlace::Folder, {}, "unable to open database file; the path must name a file, not a folder"},
};

inline void changeInPlace(const std::string& path, InPlace change) {
  const std::string aside = path + ".new";
  switch (change) {
    case InPlace::Replaced:
      writeMoleculeTitles(aside, {"Other"});
      std::filesystem::rename(aside, path);
      break;
    case InPlace::Removed:
      std::filesystem::remove(path);
      break;
    case InPlace::Damaged:
      writeDamagedMoleculeDatabase(aside);
      std::filesystem::rename(aside, path);
      break;
    case InPlace::Folder:
      std::filesystem::remove(path);
      std::filesystem::create_directory(path);
      break;
  }
}

// A molecule database opened as at start-up and holding the title "Mine" (the pairs of `mine`),
// whose file another program then changed in place.
struct ChangedDatabase {
  ScratchFolder folder;
  std::string path = folder.file("qnmr_molecules.db3");
  DBManager db;

  ChangedDatabase(InPlace change, const PipelineData& mine) {
    db.openOrRetryLater(path);
    db.addMolecule("Mine", mine);
    changeInPlace(path, change);
  }
};

}  // namespace TestSupport
