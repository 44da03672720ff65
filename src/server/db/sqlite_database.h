#pragma once

#include <string>

#include "server/db/database.h"

namespace vondalix::server {

// An SQLite file in WAL mode, synced at every commit, never reached through a symlink. A
// writer that finds the file busy waits for it up to `busyMillis`.
OpenedDatabase OpenSqlite(const std::string& path, int busyMillis = 10'000);

}  // namespace vondalix::server
