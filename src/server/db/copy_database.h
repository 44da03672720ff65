#pragma once

#include "server/db/database.h"

namespace vondalix::server {

// Copies every row of the server's tables (Hall of Fame, results, accounts and their keys)
// from `from` into `to`, as from SQLite to PostgreSQL, in one transaction of `to`: on failure
// `to` is left as it was. Both must have the same schema version, and `to` must hold no rows
// yet, so that nothing is merged by mistake. Ids stay as they were.
IoStatus CopyDatabase(Database& from, Database& to);

}  // namespace vondalix::server
