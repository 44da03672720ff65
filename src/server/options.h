#pragma once

#include <optional>
#include <string>

#include "server/limits/limits.h"
#include "server/web_server.h"

namespace vondalix::server {

enum class ServerAction { kRun, kHelp, kVersion, kUsageError };

// What the server's command line asks for.
struct ServerOptions {
  ServerAction action = ServerAction::kRun;
  std::string error;  // for a usage error
  std::string listen = "127.0.0.1";
  unsigned short httpPort = 8080;
  unsigned short sshPort = 2222;
  std::optional<std::string> data;  // --data; else the data home's vondalix-server
  std::string database;             // --database; empty: vondalix.sqlite3 in the data folder
  std::string site;                 // --site; else the build's
  double awayMinutes = 10;
  Limits limits;                  // every limit, each its own option
  std::string trustedProxy;       // --trusted-proxy: whose X-Forwarded-For names the client
  bool tlsProxy = false;          // --tls-proxy: the page is served over TLS by a proxy in front
  double spoolRetrySeconds = 30;  // while results wait in the spool, between two tries
  // The recordings kept: none begun longer ago, and the oldest beyond the size go (0: no bound).
  double keepRecordingsDays = 90;
  double maxRecordingsMb = 4096;
  double timeScale = 1;       // the game's clock runs this many times faster (for tests)
  double leaseSeconds = 15;   // a shared table's lease, unless its server renews it
  double keepLapsedDays = 7;  // a shared table lapsed or ended this long ago is removed
};

// Reads the arguments (argv[0] is the program's name); prints nothing. `site` is the default
// of --site.
ServerOptions ParseServerOptions(int argc, char** argv, const std::string& site);

// What --help prints.
std::string ServerHelpText();

// The data folder without --data: ${XDG_DATA_HOME:-$HOME/.local/share}/vondalix-server, or why
// there is none.
struct DataFolder {
  std::optional<std::string> folder;
  std::string error;
};
DataFolder DefaultDataFolder(const char* dataHome, const char* home);

}  // namespace vondalix::server
