#pragma once

#include <functional>
#include <memory>
#include <string>

#include <SQLiteCpp/Database.h>

// Asked, from the thread of a running query, whether the query is to end at once (the application
// is closing).
using StopRequest = std::function<bool()>;

// Opens `path` as SQLite::Database(path, flags, busyTimeoutMs) does. While a statement runs through
// the connection, `stop` (when given) is asked every few thousand steps of SQLite's machine; once
// it answers true the statement ends with SQLite's "interrupted" (SQLITE_INTERRUPT), so that no
// query, however long the table or endless the view it reads, holds its thread past a close
// request. `stop` lives as long as the connection.
std::shared_ptr<SQLite::Database> openStoppable(const std::string& path, int flags, int busyTimeoutMs,
                                                StopRequest stop);
