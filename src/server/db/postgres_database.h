#pragma once

#include <string>

#include "server/db/database.h"

namespace vondalix::server {

// A PostgreSQL connection from a postgresql:// URI. A connection that broke is made again
// before the next statement, so that a server that went away is used again once it is back.
OpenedDatabase OpenPostgres(const std::string& uri);

}  // namespace vondalix::server
