#pragma once

// Tables shared by the servers of one database: each table is held by one server on a lease
// that its timer renews, checkpointed at every round as the game's own saved-game record, with
// its links in the database, so that either server answers a link, and the host's link resumes
// on any server a table whose server stopped or died.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/end_keeper.h"
#include "server/db/database.h"
#include "server/db/table_leases.h"
#include "server/lobby.h"
#include "server/participant.h"
#include "ui/console_watcher.h"

namespace vondalix::server {

// What a lobby lists of a table, as the database has it for every server.
struct ListedTable {
  std::string tableId;
  bool isPublic = false;
  int seats = 0;      // the people's seats of the game; 0 until its host has chosen them
  int freeSeats = 0;  // of seats 2 on, those that nobody has joined (openSeats)
  std::vector<std::string> seated;  // the names of the seats joined, as UTF-8
  int watchers = 0;
  std::string serverId;        // the server that holds it, or held it last
  bool resumable = false;      // that server stopped: the host's link resumes it on any server
  std::string hostName;        // UTF-8: the host's name, "" before it is known
  std::vector<int> openSeats;  // seats 2 to 6 (to the game's last, once chosen) nobody joined
  std::optional<std::int64_t> hostAccount;
  std::string serverPage;  // the page of the server that holds it
  std::string serverSsh;   // the command that reaches its SSH lobby
  bool operator==(const ListedTable&) const = default;
};

// The open tables of every server, newest first: those held, and those that can be resumed.
std::vector<ListedTable> ListTables(Database& db, std::int64_t now);

// What a link's token or code names in the database.
enum class LinkState { Unknown, Held, HeldElsewhere, Resumable, Ended };
struct SharedLink {
  LinkState state = LinkState::Unknown;
  std::string tableId;
  Place place = Place::Watcher;
  int seat = 0;
  std::string serverPage;   // where a table held elsewhere is played
  std::string serverSsh;    // and the command that reaches that server's SSH lobby
  std::vector<Link> links;  // the table's: Host, Watch, Seat 2 to Seat 6
};

// A listed table with its links (Host, Watch, Seat 2 to Seat 6), for a lobby to give out.
struct SharedTable {
  ListedTable table;
  std::vector<Link> links;
};

struct RegistrySetup {
  std::string serverId;    // this run of this server, unique among the servers
  std::string serverPage;  // its page's address, for the messages of the others
  std::string serverSsh;   // the command that reaches its SSH lobby, as well
  std::int64_t leaseLength = kLeaseLength;
  // A table that lapsed and was never resumed, or ended, this long ago is removed with its
  // links and its checkpoint (its results stay).
  std::int64_t keepLapsed = std::int64_t{7} * 24 * 3600 * 1'000'000;
  // The wall clock, in microseconds since 1970 (the servers' clocks kept in step by NTP).
  std::function<std::int64_t()> wallClock;
  // Lines for the operator (a table that lapsed on another server, a lease lost).
  std::function<void(const std::string&)> tell;
};

class TableRegistry;

// One table's part in the registry, made by TableRegistry::Watch and given to the table: the
// core's EndKeeper, told at every wait of a game what its saved game would be, and a watcher
// of its console. At a round's first roll prompt the saved game is the round's checkpoint.
// Joins and leaves through Attend keep the listing's seats, names and watchers, which the
// registry writes to the database when they change (never at a key).
class TableWatch final : public EndKeeper,
                         public ConsoleWatcher,
                         public std::enable_shared_from_this<TableWatch> {
 public:
  TableWatch(TableRegistry& registry, std::string tableId)
      : registry_(registry), tableId_(std::move(tableId)) {}
  const std::string& tableId() const { return tableId_; }

  // On the table's thread.
  void Hold(std::vector<HeldFile> files) override;
  void Told(const GameEvent& event) override;

  // Attaches `person` at `place` (seat 1 for the host, 0 for a watcher) by `attach`, counted
  // until it leaves. The listing is in the database before `attach` runs, so that anyone the
  // table shows the game to can find it listed; a refused join is taken back.
  JoinResult Attend(Place place, int seat, const Person& person,
                    const std::function<JoinResult()>& attach);
  // The table's files, through which the host's display setting is also kept in the
  // database, for the server that resumes the table.
  std::shared_ptr<FileSystem> Files(std::shared_ptr<FileSystem> files);
  // What the lobby lists of it now (its id, seats, names, watchers and free seats).
  ListedTable Listing();

 private:
  friend class TableRegistry;
  class Attendance;
  enum class Write { Now, Later };
  void Left(Place place, int seat);
  void SendListing(Write when);

  TableRegistry& registry_;
  std::string tableId_;
  // The table's thread's own.
  bool rollDue_ = false;
  int checkpointRound_ = 0;
  // Shared with the network's threads.
  std::mutex mutex_;
  std::map<std::pair<Place, int>, int> present_;  // connections by place and seat
  std::set<int> joined_;                          // the seats ever joined (1: the host)
  std::map<int, std::string> accountNames_;       // UTF-8, of the seats joined by an account
  int seats_ = 0;
  std::vector<std::string> names_;  // the game's names of its seats, UTF-8
  // The registry's, under its lock: what was written last.
  std::optional<ListedTable> written_;
};

// The registry of one server. Thread-safe: its database connection is its own, used under a
// lock; its timer renews the leases on a thread of its own, an Asio timer every fifth of a
// lease, and tells the operator of each table that lapsed on another server.
class TableRegistry {
 public:
  TableRegistry(std::unique_ptr<Database> db, RegistrySetup setup);
  ~TableRegistry();
  TableRegistry(const TableRegistry&) = delete;
  TableRegistry& operator=(const TableRegistry&) = delete;

  // Called, off the lock, with each table that this server held and has lost (its lease
  // lapsed, as when the database was out of reach): its game must stop here. Set it to
  // nothing before what it calls goes.
  void OnLost(std::function<void(const std::string& tableId)> lost);
  // Called, off the lock, after each look for old tables to remove: removes what this server
  // keeps of the tables that are gone from the database (whichever server removed them), and
  // gives the lines to tell the operator. Set it to nothing before what it calls goes.
  void OnExpiry(std::function<std::vector<std::string>()> sweep);
  // The ids of every table in the database (held, resumable or ended); none when it cannot
  // be read.
  std::optional<std::set<std::string>> KnownTables();
  // The page's address and the SSH lobby's command, once the server listens.
  void SetServerPage(std::string page, std::string sshCommand = {});
  // Starts the renewal timer's thread (at once a first renewal, then every fifth of a lease).
  void Start();
  // One renewal: every lease of this server, then the tables that lapsed since the last, and
  // once an hour (or ten times within a shorter keep) the removal of the tables kept long
  // enough.
  void Renew();

  // A new table held here, with its links, hosted by `host`.
  IoStatus Register(const std::string& tableId, const std::vector<Link>& links, bool isPublic,
                    const Person& host = {});
  SharedLink FindLink(std::string_view tokenOrCode);
  // Takes a lapsed table over for this server: its checkpoint, or nothing when another server
  // was first (or it is held, or ended).
  std::optional<TableRecord> TakeOver(const std::string& tableId);
  // The game at a round's start; false once this server no longer holds the table.
  bool Checkpoint(const std::string& tableId, int round, const Bytes& savedGame);
  // The table's game was saved as its server stopped (or its owner stayed away): it can be
  // resumed at once, from `savedGame` (without it, from its last round's checkpoint).
  void Release(const std::string& tableId, const std::optional<Bytes>& savedGame);
  // Whether a lobby lists the table as public (open to anyone) or private (by link).
  void SetPublic(const std::string& tableId, bool isPublic);
  // The host's display setting, kept for a server that resumes the table.
  void KeepDisplaySetting(const std::string& tableId, const Bytes& setting);
  std::optional<Bytes> DisplaySetting(const std::string& tableId);
  // The game is over: its links are used up.
  void End(const std::string& tableId);
  // Every server's open tables, with their links: those held, and those that can be resumed.
  std::vector<SharedTable> Listed();

  std::shared_ptr<TableWatch> Watch(const std::string& tableId) {
    return std::make_shared<TableWatch>(*this, tableId);
  }
  const std::string& serverId() const { return setup_.serverId; }

 private:
  void Tell(const std::string& line) const {
    if (setup_.tell) setup_.tell(line);
  }
  void ScheduleRenewal();
  IoStatus RegisterLocked(const std::string& tableId, const std::vector<Link>& links, bool isPublic,
                          const Person& host);
  friend class TableWatch;
  // The watch's listing, written when it changed (under the lock, so that the latest wins).
  void WriteListing(TableWatch& watch);
  // The same on the timer's thread, off the table's and the network's; at once before it runs.
  void PostListing(std::weak_ptr<TableWatch> watch);

  RegistrySetup setup_;
  std::mutex mutex_;
  std::unique_ptr<Database> db_;
  TableLeases leases_;
  std::int64_t lastRenewal_ = 0;            // the time of the last look for lapsed tables
  std::int64_t lastRenewed_ = 0;            // the time of the last renewal the database took
  std::optional<std::int64_t> lastExpiry_;  // the time of the last removal of old tables
  std::set<std::string> held_;              // the tables that run here
  std::mutex lostMutex_;                    // held while `lost_` is called or changed
  std::function<void(const std::string&)> lost_;
  std::mutex expiryMutex_;  // held while `sweep_` is called or changed
  std::function<std::vector<std::string>()> sweep_;
  struct Timer;
  std::unique_ptr<Timer> timer_;
  std::thread thread_;
};

// The registry of a server whose database is shared (a postgresql:// URI), on a connection of
// its own; none (and status ok) for an SQLite file, which one server alone uses.
struct OpenedRegistry {
  IoStatus status;
  std::unique_ptr<TableRegistry> registry;
};
OpenedRegistry OpenTableRegistry(const std::string& uri, const std::string& dataFolder,
                                 RegistrySetup setup);

}  // namespace vondalix::server
