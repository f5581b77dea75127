#include "analysis/stoppable_connection.h"

#include <utility>

#include <sqlite3.h>

namespace {

// Steps of SQLite's machine between two questions: a few microseconds of work.
constexpr int kStepsBetweenQuestions = 4000;

// The connection with the question its queries ask, which must outlive it: destroyed in reverse
// order, the connection closes first.
struct StoppableConnection {
  StopRequest stop;
  SQLite::Database connection;

  StoppableConnection(StopRequest stopRequest, const std::string& path, int flags, int busyTimeoutMs)
      : stop(std::move(stopRequest)), connection(path, flags, busyTimeoutMs) {}
};

int askToStop(void* stop) { return (*static_cast<const StopRequest*>(stop))() ? 1 : 0; }

}  // namespace

std::shared_ptr<SQLite::Database> openStoppable(const std::string& path, int flags, int busyTimeoutMs,
                                                StopRequest stop) {
  auto owner = std::make_shared<StoppableConnection>(std::move(stop), path, flags, busyTimeoutMs);
  if (owner->stop) {
    sqlite3_progress_handler(owner->connection.getHandle(), kStepsBetweenQuestions, askToStop, &owner->stop);
  }
  // Shares the ownership of the pair, so `stop` lives while any holder of the connection does.
  return {owner, &owner->connection};
}
