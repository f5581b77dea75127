#pragma once

#include <atomic>

#include <sqlite3.h>

namespace TestSupport {

// While alive, SQLite's default file layer is a copy of the previous one that counts how often SQLite
// sleeps: a connection waiting for a lock held elsewhere sleeps between its tries, so a count of 0
// shows that nothing waited. Every connection opened meanwhile uses it. One at a time.
class CountedSqliteSleeps {
 public:
  CountedSqliteSleeps() : vfs_(*sqlite3_vfs_find(nullptr)) {
    original_ = vfs_.xSleep;
    sleeps_ = 0;
    vfs_.zName = "counted-sleeps";
    vfs_.pNext = nullptr;
    vfs_.xSleep = &countedSleep;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~CountedSqliteSleeps() { sqlite3_vfs_unregister(&vfs_); }
  CountedSqliteSleeps(const CountedSqliteSleeps&) = delete;
  CountedSqliteSleeps& operator=(const CountedSqliteSleeps&) = delete;

  int count() const { return sleeps_; }

 private:
  static int countedSleep(sqlite3_vfs* vfs, int microseconds) {
    ++sleeps_;
    return original_(vfs, microseconds);
  }

  sqlite3_vfs vfs_;
  static inline int (*original_)(sqlite3_vfs*, int) = nullptr;
  static inline std::atomic<int> sleeps_{0};
};

}  // namespace TestSupport
