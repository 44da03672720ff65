#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/db/result_spool.h"
#include "server/lobby.h"
#include "server/table.h"
#include "server/table_folders.h"
#include "server/table_registry.h"
#include "ui/clock.h"

namespace vondalix::server {

// Where the server's randomness comes from: the system's entropy in the program, given bytes in
// tests.
using EntropySource = std::function<void(std::uint8_t* bytes, std::size_t count)>;
// getrandom(2), which blocks only until the system's pool is first seeded.
void SystemEntropy(std::uint8_t* bytes, std::size_t count);

struct LobbySetup {
  std::string dataFolder;  // the tables' files, one folder a host, and the Hall of Fame
  Clock* clock = nullptr;
  double timeScale = 1;
  Micros awayLimit = Micros{10} * 60 * 1'000'000;
  Micros unjoinedLimit = Micros{60} * 60 * 1'000'000;  // a table nobody joins
  EntropySource entropy = SystemEntropy;
  // The database's Hall of Fame and results; without it, the data folder's kwfame.rdb alone.
  ResultSpool* results = nullptr;
  int maxWatchers = 100;  // of one table at once
  // What one more is told.
  std::string watchersFull = "No more watchers for this table; try again later.";
  // The caps that need an account: tables open at once per account, and seats per person at
  // one table, each with the line that tells one who hits it.
  int tablesPerAccount = 5;
  std::string tablesCapMessage = "You have 5 tables open, the most allowed; end one first.";
  int seatsPerPerson = 1;
  std::string seatCapMessage = "You already hold a seat at this table.";
  // The tables shared with the other servers of a shared database (table_registry.h): their
  // links and games live there, and the host folders of a former run are not restored.
  TableRegistry* registry = nullptr;
  // The hosts' folders in the data folder's tables/, as the lobby removes them; those of the
  // file system without it. A shared table's folder is named by its id in the registry, and
  // goes once the registry has removed the table.
  std::shared_ptr<TableFolders> folders;
  // Each table's recorder, made for the table's host; none without it.
  std::function<std::shared_ptr<TableRecorder>(const std::string& hostToken)> recorder;
  // Where the tables' games run (TableSetup::io); it outlives the lobby.
  boost::asio::io_context* tableIo = nullptr;
};

// The lobby of the server: its tables, their links and their files. A host's folder
// (tables/<id>/ in the data folder) keeps its display setting, its saved game and its host
// token, so that a saved table is offered again through the host's link after a restart.
class ServerLobby final : public Lobby {
 public:
  explicit ServerLobby(LobbySetup setup);
  ~ServerLobby() override;

  HostedTable HostTable(const HostRequest& request = {}) override;
  JoinResult Join(std::string_view tokenOrCode, std::shared_ptr<Participant> participant,
                  View view = View::Grid, const Person& person = {}) override;
  std::optional<HostedTable> LinksOf(std::string_view hostToken) override;
  std::vector<TableListing> ListTables(std::optional<std::int64_t> viewer) override;

  // Reads the hosts' folders that a former run left: each becomes a host link again.
  void Restore();
  // Ends every table as a hang-up ends a game (each game in progress saved), and waits.
  void StopAll();
  // How many tables run now.
  int TableCount();

 private:
  struct Host {
    std::string folder;
    std::vector<Link> links;       // of its latest table
    std::shared_ptr<Table> table;  // none while it has no table running
    Visibility visibility = Visibility::Private;
    Person person;         // who hosted it
    std::string sharedId;  // its table's in the registry
    std::shared_ptr<TableWatch> watch;
  };
  struct Ticket {
    std::string hostToken;
    Place place = Place::Watcher;
    int seat = 0;
    bool usedUp = false;
  };

  std::string RandomHex(std::size_t count) const;
  std::string RandomCode();
  std::vector<Link> NewLinks(const std::string& hostToken);
  // Starts a table for `host` (under the lock), with new links unless `links` are given.
  void StartTable(const std::string& hostToken, Host& host, std::vector<Link> links = {});
  // A link that the registry knows and this server runs no table for (table_registry.h).
  JoinResult JoinShared(const std::string& key, std::shared_ptr<Participant> participant, View view,
                        const Person& person);
  // This server's tables that `viewer` may see (under the lock).
  std::vector<TableListing> ListOwnTables(std::optional<std::int64_t> viewer);
  // The registry's tables that run elsewhere (not `here`), and the viewer's that can be
  // resumed.
  std::vector<TableListing> ListSharedTables(std::optional<std::int64_t> viewer,
                                             const std::set<std::string>& here) const;
  // Removes the folders of shared tables that are gone from the registry and not run here,
  // and gives the lines that tell the operator of a folder that cannot be removed.
  std::vector<std::string> SweepFolders();
  // Stops the table of a lease that this server lost.
  void StopShared(const std::string& tableId);
  // A shared table's end (under the lock): its lease let go, or its links used up.
  void SharedTableEnded(Host& host, TableEnd end);
  void TableEnded(const std::string& hostToken, TableEnd end);

  LobbySetup setup_;
  std::mutex mutex_;
  std::map<std::string, Host> hosts_;             // by host token
  std::map<std::string, Ticket> tickets_;         // by token and by code
  std::vector<std::shared_ptr<Table>> finished_;  // threads to join
  bool stopping_ = false;
};

}  // namespace vondalix::server
