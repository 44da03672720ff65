/*
 * Shares tables between servers through a database: who holds each by a lease, the links into it,
 * its last checkpoint and its line in the lobby. TableWatch gathers one table's seats, names and
 * attendance under its own mutex and hands them to TableRegistry, which does its database work
 * under another. WriteListing takes the registry's mutex first and the watch's second, so a watch
 * must let go of its own before it calls the registry. Start begins a thread that renews the
 * leases and writes the posted listings; the destructor drains and joins it.
 */
#include "server/table_registry.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <exception>
#include <utility>

#include "common/cp437.h"
#include "game/game_session.h"
#include "store/display_setting.h"
#include "store/saved_game.h"

namespace vondalix::server {
namespace {

// The tables kept long enough are looked for once an hour, or ten times within a shorter keep.
std::int64_t ExpiryPeriod(std::int64_t keep) {
  // Times are in microseconds: a keep of one hour is looked at every 6 minutes, and one of ten
  // hours or more once an hour. The inner max keeps the period above zero for a tiny keep.
  return std::min<std::int64_t>(std::int64_t{3600} * 1'000'000,
                                std::max<std::int64_t>(keep / 10, 1));
}

// How a link's place is stored.
std::int64_t PlaceNumber(Place place) {
  // These numbers are stored in table_links and read back by PlaceOf, so changing one would
  // misread the rows already written.
  switch (place) {
    case Place::Host:
      return 0;
    case Place::Seat:
      return 1;
    case Place::Watcher:
      return 2;
  }
  return 2;
}

Place PlaceOf(std::int64_t number) {
  if (number == 0) return Place::Host;
  if (number == 1) return Place::Seat;
  return Place::Watcher;
}

// The order of a table's links: Host, Watch, then the seats.
int LinkRank(const Link& link) {
  // Seat 2 ranks 3 and seat 6 ranks 7, so the seats follow the Watch link in their own order.
  if (link.place == Place::Host) return 0;
  if (link.place == Place::Watcher) return 1;
  return 1 + link.seat;
}

std::string Utf8(std::string_view cp437) {
  std::string text;
  // Without the cast, a byte above 127 would turn negative where char is signed and miss its
  // character.
  for (char ch : cp437) AppendUtf8(text, Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return text;
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string text;
  // The newline goes in only once the text has something in it, so empty names at the front would
  // vanish. Listing() avoids that by giving a nameless seat a text such as "seat 3".
  for (const std::string& name : names) text += (text.empty() ? "" : "\n") + name;
  return text;
}

std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  // Without this, an empty text would come back as one empty name instead of no names.
  if (text.empty()) return names;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find('\n', from);
    // For "Ann\nBob" the first pass takes 3 characters from 0 and goes on from 4. In the last pass
    // end is npos, and substr cuts the huge length down to what remains.
    names.push_back(text.substr(from, end - from));
    if (end == std::string::npos) return names;
    from = end + 1;
  }
}

// The seats free to join, stored as their numbers in one text: "2 3 5".
std::string SeatText(const std::vector<int>& seats) {
  std::string text;
  for (int seat : seats) text += (text.empty() ? "" : " ") + std::to_string(seat);
  return text;
}

// Reads character by character, which works because a seat is a single digit: "2 3 5" gives 2, 3
// and 5, and the spaces are skipped. A seat of two digits would need another format.
std::vector<int> SeatNumbers(const std::string& text) {
  std::vector<int> seats;
  for (char ch : text)
    if (ch >= '2' && ch <= '6') seats.push_back(ch - '0');
  return seats;
}

// A new table's: no game yet, so each of seats 2 to 6 may still be chosen.
const std::vector<int> kEverySeat = {2, 3, 4, 5, 6};

}  // namespace

std::vector<ListedTable> ListTables(Database& db, std::int64_t now) {
  DbRows rows = db.Run(
      "SELECT table_id, public, server_id, lease_until, checkpoint IS NOT NULL, seats, "
      "free_seats, seated, watchers, host_name, open_seats, host_account, server_page, "
      "server_ssh "
      "FROM game_tables WHERE ended_at IS NULL ORDER BY created_at DESC, table_id");
  std::vector<ListedTable> tables;
  for (const std::vector<DbValue>& row : rows.rows) {
    ListedTable table;
    table.tableId = AsText(row[0]);
    table.isPublic = AsInt(row[1]) != 0;
    table.serverId = AsText(row[2]);
    // A lease that ends exactly now has lapsed, as in the query for lapsed tables in Renew.
    table.resumable = AsInt(row[3]) <= now;
    // A table that lapsed before its first round has no game to offer.
    if (table.resumable && AsInt(row[4]) == 0) continue;
    table.seats = static_cast<int>(AsInt(row[5]));
    table.freeSeats = static_cast<int>(AsInt(row[6]));
    table.seated = SplitNames(AsText(row[7]));
    table.watchers = static_cast<int>(AsInt(row[8]));
    table.hostName = AsText(row[9]);
    table.openSeats = SeatNumbers(AsText(row[10]));
    // A null account leaves hostAccount unset, so a table without a known host account is not
    // mistaken for one of account 0.
    if (!std::holds_alternative<std::monostate>(row[11])) table.hostAccount = AsInt(row[11]);
    table.serverPage = AsText(row[12]);
    table.serverSsh = AsText(row[13]);
    tables.push_back(std::move(table));
  }
  return tables;
}

// One participant's hold on its place, counted for the listing until it leaves.
class TableWatch::Attendance final : public Attachment {
 public:
  // The watch is held weakly, so a participant who stays on does not keep the table's watch alive.
  Attendance(std::shared_ptr<Attachment> inner, std::weak_ptr<TableWatch> watch, Place place,
             int seat)
      : inner_(std::move(inner)), watch_(std::move(watch)), place_(place), seat_(seat) {}
  // Counts out a participant who was dropped without Leave(). An exception must not escape a
  // destructor, or the program would end.
  ~Attendance() override {
    try {
      Gone();
    } catch (...) {
      // Out of memory for the listing's update: the listing is a count, never the game.
    }
  }
  Attendance(const Attendance&) = delete;
  Attendance& operator=(const Attendance&) = delete;
  void Press(Key key) override { inner_->Press(key); }
  void Leave() override {
    // The place itself is left first, so the listing does not show it free of a participant who is
    // still attached.
    inner_->Leave();
    Gone();
  }

 private:
  void Gone() {
    std::shared_ptr<TableWatch> watch;
    {
      // Leave() and the destructor both come here, and left_ lets only the first of them lower the
      // count. The watch is called after the lock is released.
      std::lock_guard lock(mutex_);
      if (left_) return;
      left_ = true;
      watch = watch_.lock();
    }
    if (watch) watch->Left(place_, seat_);
  }
  std::shared_ptr<Attachment> inner_;
  std::weak_ptr<TableWatch> watch_;
  Place place_;
  int seat_;
  std::mutex mutex_;
  bool left_ = false;
};

namespace {

// A table's files, forwarded, with each display setting written also kept in the registry.
class SettingKeeper final : public FileSystem {
 public:
  // The registry is kept by reference, so it must outlive every file system made here.
  SettingKeeper(std::shared_ptr<FileSystem> files, TableRegistry& registry, std::string tableId)
      : files_(std::move(files)), registry_(registry), tableId_(std::move(tableId)) {}
  ReadResult Read(const std::string& name) override { return files_->Read(name); }
  IoStatus CreateIfMissing(const std::string& name) override {
    return files_->CreateIfMissing(name);
  }
  IoStatus Replace(const std::string& name, const Bytes& bytes) override {
    IoStatus replaced = files_->Replace(name, bytes);
    // Only a setting that the table's own files accepted is passed on. Whether the database took
    // it does not change the result the game sees.
    if (replaced.ok && name == kDisplaySettingFile) registry_.KeepDisplaySetting(tableId_, bytes);
    return replaced;
  }
  IoStatus Remove(const std::string& name) override { return files_->Remove(name); }
  LockResult TryLockExclusive(const std::string& name) override {
    return files_->TryLockExclusive(name);
  }
  IoStatus ProbeWritable() override { return files_->ProbeWritable(); }
  std::string PlaceOf(const std::string& name) const override { return files_->PlaceOf(name); }

 private:
  std::shared_ptr<FileSystem> files_;
  TableRegistry& registry_;
  std::string tableId_;
};

}  // namespace

std::shared_ptr<FileSystem> TableWatch::Files(std::shared_ptr<FileSystem> files) {
  return std::make_shared<SettingKeeper>(std::move(files), registry_, tableId_);
}

// Takes the table's files as held and draws two things from the saved game among them: the seats
// and names for the listing, and, after a roll prompt, the round's checkpoint.
void TableWatch::Hold(std::vector<HeldFile> files) {
  const auto saved = std::find_if(files.begin(), files.end(),
                                  [](const HeldFile& file) { return file.name == kSavedGameFile; });
  if (saved == files.end()) {
    // No game on: the next game's rounds start again from its first.
    if (files.empty()) checkpointRound_ = 0;
    // A prompt left over from a game that is gone must not cause a checkpoint of the next one.
    rollDue_ = false;
    return;
  }
  GameSession game;
  // rollDue_ stays set here, so the checkpoint is made from the next save that can be decoded.
  if (!DecodeSavedGame(saved->bytes, game)) return;
  // Against the computer only seat 1 is a person's. With seats_ at 1, Listing() offers no open
  // seat.
  const int seats = game.kind == GameKind::VersusComputer ? 1 : game.playerCount;
  std::vector<std::string> names;
  for (int seat = 1; seat <= seats; ++seat) names.push_back(Utf8(game.Seat(seat).name));
  bool changed = false;
  {
    // The lock ends with this block because SendListing leads back to Listing(), which takes the
    // same mutex.
    std::lock_guard lock(mutex_);
    changed = seats != seats_ || names != names_;
    seats_ = seats;
    names_ = std::move(names);
  }
  // Rare (the game's seats are chosen, or named), and written before the game goes on, as
  // its checkpoints are.
  if (changed) SendListing(Write::Now);
  // The round's checkpoint: its first roll prompt, where a save would write what it began with.
  if (!rollDue_) return;
  // Cleared before the round is compared, so a later prompt in the same round is used up too. If
  // round 3 is already checkpointed, its second prompt sets the flag again and the next line
  // returns without writing.
  rollDue_ = false;
  if (game.round == checkpointRound_) return;
  // Noted before the write, so a refused checkpoint is not tried again in this round; the next
  // round makes its own.
  checkpointRound_ = game.round;
  // A refusal is told to the operator; the table is stopped once its lease is found lost.
  (void)registry_.Checkpoint(tableId_, game.round, saved->bytes);
}

void TableWatch::Told(const GameEvent& event) {
  // Only notes the prompt, as an event carries no saved bytes; the next Hold() that has a saved
  // game makes the checkpoint.
  if (std::holds_alternative<event::RollPrompt>(event)) rollDue_ = true;
}

// Counts the participant and writes the listing before attaching, then undoes the count if the
// attach is refused. On success the returned attachment is wrapped so that leaving lowers the
// count again.
JoinResult TableWatch::Attend(Place place, int seat, const Person& person,
                              const std::function<JoinResult()>& attach) {
  // All watchers share the one key {Watcher, 0}, which Listing() looks up for their number.
  if (place == Place::Watcher) seat = 0;
  bool newSeat = false;
  std::optional<std::string> formerName;
  {
    std::lock_guard lock(mutex_);
    ++present_[{place, seat}];
    if (place != Place::Watcher) {
      // True only for a seat that nobody had joined. Someone coming back to seat 3 gets false, so
      // a refusal further down does not free a seat that was already theirs.
      newSeat = joined_.insert(seat).second;
      if (person.accountId) {
        // The name there before is kept aside, to be put back if this person does not get in.
        if (auto found = accountNames_.find(seat); found != accountNames_.end())
          formerName = found->second;
        accountNames_[seat] = Utf8(person.displayName);
      }
    }
  }
  // Sent with mutex_ released, since WriteListing locks it again through Listing(). The attach
  // below runs without it as well.
  SendListing(Write::Now);
  JoinResult joined = attach();
  if (joined.error == JoinError::None && joined.attachment) {
    joined.attachment =
        std::make_shared<Attendance>(std::move(joined.attachment), weak_from_this(), place, seat);
    return joined;
  }
  {
    // Undoes just what this call added: one from the count, the seat if it was new, and the
    // account's name, which goes back to the former one if there was one.
    std::lock_guard lock(mutex_);
    auto found = present_.find({place, seat});
    if (found != present_.end() && --found->second <= 0) present_.erase(found);
    if (newSeat) joined_.erase(seat);
    if (place != Place::Watcher && person.accountId) {
      if (formerName) {
        accountNames_[seat] = *formerName;
      } else {
        accountNames_.erase(seat);
      }
    }
  }
  SendListing(Write::Later);
  return joined;
}

// Lowers the count of those present but leaves joined_ alone, so the seat is not offered to
// others. An entry that reaches zero is erased.
void TableWatch::Left(Place place, int seat) {
  {
    std::lock_guard lock(mutex_);
    auto found = present_.find({place, seat});
    if (found != present_.end() && --found->second <= 0) present_.erase(found);
  }
  SendListing(Write::Later);
}

// Builds the listing afresh from the present state under mutex_. WriteListing calls it with the
// registry's mutex held, so nothing in here may call the registry.
ListedTable TableWatch::Listing() {
  ListedTable listing;
  listing.tableId = tableId_;
  std::lock_guard lock(mutex_);
  listing.seats = seats_;
  // A seat's name in the game, or before it is given its account's name.
  const auto nameOf = [this](int seat) -> std::string {
    // Seat 1 is names_[0]. Before a game is decoded names_ is empty, and the account's name is
    // used.
    if (seat <= static_cast<int>(names_.size()) && !names_[seat - 1].empty())
      return names_[seat - 1];
    if (auto found = accountNames_.find(seat); found != accountNames_.end()) return found->second;
    return "";
  };
  // Empty when neither the game nor an account names seat 1; WriteListing then leaves the stored
  // host name as it is.
  listing.hostName = nameOf(1);
  for (int seat : joined_) {
    const std::string name = nameOf(seat);
    listing.seated.push_back(!name.empty() ? name
                             : seat == 1   ? "the host"
                                           : "seat " + std::to_string(seat));
  }
  // A seat once joined stays its person's, to come back to by its link.
  const int last = seats_ == 0 ? 6 : seats_;
  for (int seat = 2; seat <= last; ++seat)
    if (!joined_.contains(seat)) listing.openSeats.push_back(seat);
  listing.freeSeats = static_cast<int>(listing.openSeats.size());
  auto watching = present_.find({Place::Watcher, 0});
  listing.watchers = watching == present_.end() ? 0 : watching->second;
  return listing;
}

void TableWatch::SendListing(Write when) {
  // Write::Now makes the caller wait for the database; otherwise the write is posted with a weak
  // pointer, which does not keep the watch alive.
  if (when == Write::Now) {
    registry_.WriteListing(*this);
  } else {
    registry_.PostListing(weak_from_this());
  }
}

struct TableRegistry::Timer {
  boost::asio::io_context io;
  // Keeps io.run() from returning while nothing is queued, until the destructor resets it. It and
  // the timer are built from io, so io must be declared before them.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
  boost::asio::steady_timer timer{io};
  std::atomic<bool> started{false};
};

// The leases are built on *db_ and on values in setup_, so the class must declare those two before
// leases_: members are initialised in the order of their declaration.
TableRegistry::TableRegistry(std::unique_ptr<Database> db, RegistrySetup setup)
    : setup_(std::move(setup)),
      db_(std::move(db)),
      leases_(*db_, setup_.serverId, setup_.leaseLength),
      timer_(std::make_unique<Timer>()) {
  if (!setup_.wallClock) {
    // Microseconds since the system clock's epoch. A clock given in the setup must count in the
    // same unit, as the lease length and the keep are compared with it.
    setup_.wallClock = [] {
      return std::chrono::duration_cast<std::chrono::microseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
  // Two fields with similar names: lastRenewed_ is when the leases were last renewed, and
  // lastRenewal_ is the time up to which lapsed tables were looked for. Starting the first at now
  // gives a database that fails from the beginning one whole lease before the tables are given up.
  lastRenewed_ = setup_.wallClock();
  // At the start, the tables that lapsed within the last lease are told; older ones are listed.
  lastRenewal_ = lastRenewed_ - setup_.leaseLength;
}

TableRegistry::~TableRegistry() {
  try {
    // Posted rather than called, because a timer must not be used from two threads at once. The
    // cancelled wait ends with an error, which stops the rescheduling, and run() can return once
    // the work guard is gone and the queue is empty.
    boost::asio::post(timer_->io, [this] { timer_->timer.cancel(); });
    timer_->work.reset();
    // What was posted is written before the connection goes.
    if (thread_.joinable()) {
      thread_.join();
    } else {
      // Start() was never called, so the queue is run out on this thread.
      timer_->io.run();
    }
  } catch (...) {
    std::terminate();  // a timer's thread that cannot be stopped would outlive its registry
  }
}

void TableRegistry::SetServerPage(std::string page, std::string sshCommand) {
  std::lock_guard lock(mutex_);
  // Used by later registrations and takeovers; rows already written keep the page they have.
  setup_.serverPage = std::move(page);
  setup_.serverSsh = std::move(sshCommand);
}

void TableRegistry::Start() {
  // Set first, so that from here on PostListing queues its writes instead of doing them on its
  // caller's thread.
  timer_->started = true;
  // The first renewal runs as soon as the thread does, without waiting out a period.
  boost::asio::post(timer_->io, [this] {
    Renew();
    ScheduleRenewal();
  });
  thread_ = std::thread([this] { timer_->io.run(); });
}

void TableRegistry::ScheduleRenewal() {
  // A lease of 60 seconds is renewed about every 12, which leaves room for several failures before
  // it runs out. The floor of 1000 is one millisecond. The wait is set only after Renew() has
  // returned, so renewals do not overlap.
  const auto period =
      std::chrono::microseconds(std::max<std::int64_t>(setup_.leaseLength / 5, 1000));
  timer_->timer.expires_after(period);
  timer_->timer.async_wait([this](const boost::system::error_code& error) {
    if (error) return;
    Renew();
    ScheduleRenewal();
  });
}

void TableRegistry::OnLost(std::function<void(const std::string& tableId)> lost) {
  // The callback runs under this mutex, so replacing it waits for a call in progress, and the
  // former one is not called after this returns. The callback must not call OnLost itself.
  std::lock_guard lock(lostMutex_);
  lost_ = std::move(lost);
}

void TableRegistry::OnExpiry(std::function<std::vector<std::string>()> sweep) {
  std::lock_guard lock(expiryMutex_);
  sweep_ = std::move(sweep);
}

std::optional<std::set<std::string>> TableRegistry::KnownTables() {
  std::lock_guard lock(mutex_);
  DbRows rows = db_->Run("SELECT table_id FROM game_tables");
  // A failed query gives nullopt, not an empty set, which would read as no table being known at
  // all. Ended tables count as known while their rows remain.
  if (!rows.status.ok) return std::nullopt;
  std::set<std::string> known;
  for (const std::vector<DbValue>& row : rows.rows) known.insert(AsText(row[0]));
  return known;
}

// Does the database work under mutex_ and collects what is to be told; the messages and callbacks
// come after the lock is released, so a callback may call the registry.
void TableRegistry::Renew() {
  std::vector<std::pair<std::string, std::string>> lapsed;
  std::set<std::string> lost;
  std::string expired;  // how many old tables were removed
  std::string expiryError;
  bool expiryLooked = false;
  {
    std::lock_guard lock(mutex_);
    const std::int64_t now = setup_.wallClock();
    const std::optional<std::vector<std::string>> renewed = leases_.Renew(now);
    if (!renewed) {
      Tell("the database: the leases of this server's tables cannot be renewed");
      // Unrenewed for a whole lease, they are another server's to take: none runs twice.
      if (now - lastRenewed_ >= setup_.leaseLength) {
        lost = held_;
        held_.clear();
      }
    } else {
      lastRenewed_ = now;
      // Starts from all held tables and strikes out the renewed ones. With A and B held and B and
      // C renewed, A is lost, and C, not held here, is released.
      lost = held_;
      for (const std::string& table : *renewed) {
        lost.erase(table);
        // Held here in the database and run here no more (its release failed): let it go.
        if (!held_.contains(table)) (void)leases_.Release(table, std::nullopt, now);
      }
      for (const std::string& table : lost) held_.erase(table);
    }
    // Finds other servers' leases that ended after lastRenewal_ and up to now. The windows meet
    // without overlapping, so a lapse is not told again at the next renewal.
    const DbValue params[] = {setup_.serverId, now, lastRenewal_};
    DbRows rows = db_->Run(
        "SELECT table_id, server_id FROM game_tables WHERE ended_at IS NULL AND server_id <> $1 "
        "AND lease_until <= $2 AND lease_until > $3 ORDER BY lease_until, table_id",
        params);
    for (const std::vector<DbValue>& row : rows.rows)
      lapsed.emplace_back(AsText(row[0]), AsText(row[1]));
    // Moved on only if the query worked; after a failure the next window reaches back over this
    // one.
    if (rows.status.ok) lastRenewal_ = now;
    if (!lastExpiry_ || now - *lastExpiry_ >= ExpiryPeriod(setup_.keepLapsed)) {
      // Set before the attempt, so a failed removal waits a whole period too. An unset lastExpiry_
      // makes the first renewal look at once.
      lastExpiry_ = now;
      expiryLooked = true;
      const TableLeases::Expired gone = leases_.Expire(now - setup_.keepLapsed);
      if (!gone.status.ok) expiryError = gone.status.error;
      if (!gone.tables.empty()) expired = std::to_string(gone.tables.size());
    }
  }
  if (!expiryError.empty()) Tell("the database: old tables cannot be removed: " + expiryError);
  if (!expired.empty()) {
    Tell(expired + (expired == "1" ? " table" : " tables") +
         " lapsed or ended long ago removed, with their links and checkpoints");
  }
  if (expiryLooked) {
    // The sweep runs at each look, even if no table was removed. It is called without mutex_,
    // which KnownTables() takes.
    std::lock_guard lock(expiryMutex_);
    if (sweep_) {
      for (const std::string& line : sweep_()) Tell(line);
    }
  }
  for (const std::string& table : lost) {
    Tell("the table " + table + " has lapsed here: another server may resume it");
    // Taken anew for each table, and only around the callback.
    std::lock_guard lock(lostMutex_);
    if (lost_) lost_(table);
  }
  for (const auto& [table, server] : lapsed) {
    std::string line = "the table " + table;
    line += " of server " + server;
    line += " has lapsed: its host's link resumes it here";
    Tell(line);
  }
}

IoStatus TableRegistry::Register(const std::string& tableId, const std::vector<Link>& links,
                                 bool isPublic, const Person& host) {
  // The lock covers only the database work; the message is told after it is released.
  IoStatus registered;
  {
    std::lock_guard lock(mutex_);
    registered = RegisterLocked(tableId, links, isPublic, host);
  }
  if (!registered.ok) {
    Tell("the table " + tableId + " is not shared with the other servers: " + registered.error);
  }
  return registered;
}

// The caller must hold mutex_. The table's row, its page and its links go into one transaction, so
// other servers do not see a table with only some of its links.
IoStatus TableRegistry::RegisterLocked(const std::string& tableId, const std::vector<Link>& links,
                                       bool isPublic, const Person& host) {
  const std::int64_t now = setup_.wallClock();
  WriteTransaction transaction(*db_);
  if (!transaction.begun().ok) return transaction.begun();
  if (IoStatus opened = leases_.Open(tableId, isPublic, host.accountId, now); !opened.ok)
    return opened;
  // The first listing, until WriteListing replaces it: the host's account name and seats 2 to 6
  // open, five in all. The order here is the order of the statement's numbers, with the SSH
  // command as $6.
  const DbValue page[] = {setup_.serverPage,
                          Utf8(host.displayName),
                          SeatText(kEverySeat),
                          std::int64_t{static_cast<std::int64_t>(kEverySeat.size())},
                          tableId,
                          setup_.serverSsh};
  if (DbRows set =
          db_->Run("UPDATE game_tables SET server_page = $1, host_name = $2, open_seats = $3, "
                   "free_seats = $4, server_ssh = $6 WHERE table_id = $5",
                   page);
      !set.status.ok) {
    return set.status;
  }
  held_.insert(tableId);
  for (const Link& link : links) {
    const DbValue row[] = {
        link.token, link.code, tableId, PlaceNumber(link.place), std::int64_t{link.seat},
        link.label};
    DbRows added = db_->Run(
        "INSERT INTO table_links (token, code, table_id, place, seat, label) "
        "VALUES ($1, $2, $3, $4, $5, $6)",
        row);
    if (!added.status.ok) return added.status;
  }
  return transaction.Commit();
}

SharedLink TableRegistry::FindLink(std::string_view tokenOrCode) {
  std::lock_guard lock(mutex_);
  SharedLink found;
  const DbValue key[] = {std::string(tokenOrCode)};
  DbRows rows =
      db_->Run("SELECT table_id, place, seat FROM table_links WHERE token = $1 OR code = $1", key);
  // A failed query and an unknown link both return the result as it was constructed.
  if (!rows.status.ok || rows.rows.empty()) return found;
  found.tableId = AsText(rows.rows[0][0]);
  found.place = PlaceOf(AsInt(rows.rows[0][1]));
  found.seat = static_cast<int>(AsInt(rows.rows[0][2]));
  const TableRecord table = leases_.Find(found.tableId, setup_.wallClock());
  switch (table.state) {
    case TableState::Held:
      // Both are held, but only a table with this server's own id is running here; for another's,
      // the page read below tells where it is.
      found.state = table.serverId == setup_.serverId ? LinkState::Held : LinkState::HeldElsewhere;
      break;
    case TableState::Resumable:
      found.state = LinkState::Resumable;
      break;
    case TableState::Ended:
      // Ended and unknown tables return at once, without a page or links.
      found.state = LinkState::Ended;
      return found;
    case TableState::Unknown:
      found.state = LinkState::Unknown;
      return found;
  }
  const DbValue id[] = {found.tableId};
  DbRows page = db_->Run("SELECT server_page, server_ssh FROM game_tables WHERE table_id = $1", id);
  if (page.status.ok && !page.rows.empty()) {
    found.serverPage = AsText(page.rows[0][0]);
    found.serverSsh = AsText(page.rows[0][1]);
  }
  // Gathers all of the table's links, not just the one asked for, and sorts them by LinkRank.
  DbRows links =
      db_->Run("SELECT place, seat, label, token, code FROM table_links WHERE table_id = $1", id);
  for (const std::vector<DbValue>& row : links.rows) {
    found.links.push_back(Link{PlaceOf(AsInt(row[0])), static_cast<int>(AsInt(row[1])),
                               AsText(row[2]), AsText(row[3]), AsText(row[4]), ""});
  }
  std::sort(found.links.begin(), found.links.end(),
            [](const Link& a, const Link& b) { return LinkRank(a) < LinkRank(b); });
  return found;
}

std::optional<TableRecord> TableRegistry::TakeOver(const std::string& tableId) {
  std::lock_guard lock(mutex_);
  std::optional<TableRecord> taken = leases_.TakeOver(tableId, setup_.wallClock());
  if (taken) {
    // Without this the next Renew() would find the lease renewed but not held here, and would
    // release it. The page is rewritten so that FindLink on other servers points here.
    held_.insert(tableId);
    const DbValue page[] = {setup_.serverPage, tableId, setup_.serverSsh};
    (void)db_->Run("UPDATE game_tables SET server_page = $1, server_ssh = $3 WHERE table_id = $2",
                   page);
  }
  return taken;
}

bool TableRegistry::Checkpoint(const std::string& tableId, int round, const Bytes& savedGame) {
  bool written = false;
  {
    std::lock_guard lock(mutex_);
    written = leases_.Checkpoint(tableId, round, savedGame, setup_.wallClock());
  }
  if (!written) {
    Tell("the table " + tableId + ": its round " + std::to_string(round) +
         " is not checkpointed (the database refused it, or another server holds the table)");
  }
  return written;
}

void TableRegistry::Release(const std::string& tableId, const std::optional<Bytes>& savedGame) {
  std::lock_guard lock(mutex_);
  // Erased whatever the database answers: if the release fails, Renew() finds the table still
  // leased but not held, and releases it again.
  held_.erase(tableId);
  (void)leases_.Release(tableId, savedGame, setup_.wallClock());
}

void TableRegistry::SetPublic(const std::string& tableId, bool isPublic) {
  std::lock_guard lock(mutex_);
  // The server's id in the condition leaves the row alone once another server has taken the table
  // over.
  const DbValue params[] = {std::int64_t{isPublic ? 1 : 0}, tableId, setup_.serverId};
  (void)db_->Run("UPDATE game_tables SET public = $1 WHERE table_id = $2 AND server_id = $3",
                 params);
}

void TableRegistry::KeepDisplaySetting(const std::string& tableId, const Bytes& setting) {
  std::lock_guard lock(mutex_);
  const DbValue params[] = {setting, tableId, setup_.serverId};
  (void)db_->Run(
      "UPDATE game_tables SET display_setting = $1 WHERE table_id = $2 AND server_id = $3", params);
}

std::optional<Bytes> TableRegistry::DisplaySetting(const std::string& tableId) {
  std::lock_guard lock(mutex_);
  const DbValue id[] = {tableId};
  // Not limited to this server's tables, unlike the write. A failed query, a missing row and a
  // null setting all give nullopt.
  DbRows rows = db_->Run("SELECT display_setting FROM game_tables WHERE table_id = $1", id);
  if (!rows.status.ok || rows.rows.empty() ||
      std::holds_alternative<std::monostate>(rows.rows[0][0])) {
    return std::nullopt;
  }
  return AsBytes(rows.rows[0][0]);
}

void TableRegistry::End(const std::string& tableId) {
  std::lock_guard lock(mutex_);
  // Taken out first, so that Renew() does not report the table as lost when later renewals leave
  // it out.
  held_.erase(tableId);
  if (leases_.End(tableId, setup_.wallClock()).ok) {
    // The codes are short: free for other tables once this one's links are used up (and only
    // then: a table that another server holds now goes on with them).
    const DbValue id[] = {tableId};
    (void)db_->Run(
        "UPDATE table_links SET code = NULL WHERE table_id = $1 AND EXISTS (SELECT 1 FROM "
        "game_tables WHERE table_id = $1 AND ended_at IS NOT NULL)",
        id);
  }
}

void TableRegistry::WriteListing(TableWatch& watch) {
  // Held from reading the listing to writing it, so that of two threads the later cannot be
  // overwritten with an older state.
  std::lock_guard lock(mutex_);
  ListedTable listing = watch.Listing();
  // An unchanged listing costs no database write.
  if (watch.written_ == listing) return;
  // The order is that of the numbers in the statement: $6 and $7 belong to its condition, and $8,
  // the host's name, is added only when there is one.
  std::vector<DbValue> params = {std::int64_t{listing.seats},
                                 std::int64_t{listing.freeSeats},
                                 JoinedNames(listing.seated),
                                 std::int64_t{listing.watchers},
                                 SeatText(listing.openSeats),
                                 listing.tableId,
                                 setup_.serverId};
  std::string sql =
      "UPDATE game_tables SET seats = $1, free_seats = $2, seated = $3, watchers = $4, "
      "open_seats = $5";
  // The host's name stays the one it was registered with until the game or an account names it.
  if (!listing.hostName.empty()) {
    sql += ", host_name = $8";
    params.emplace_back(listing.hostName);
  }
  sql += " WHERE table_id = $6 AND server_id = $7 AND ended_at IS NULL";
  DbRows written = db_->Run(sql, params);
  // Written, or not (yet) this server's to write: tried again at the next change.
  if (written.status.ok && written.changes == 1) watch.written_ = std::move(listing);
}

void TableRegistry::PostListing(std::weak_ptr<TableWatch> watch) {
  // The listing is read when the write runs, not when it is posted, so after several quick changes
  // the first write carries them all and the rest find nothing new.
  auto write = [this, watch = std::move(watch)] {
    if (std::shared_ptr<TableWatch> held = watch.lock()) WriteListing(*held);
  };
  // Off the table's and the network's threads, once the timer runs; at once before.
  if (timer_->started) {
    boost::asio::post(timer_->io, std::move(write));
  } else {
    write();
  }
}

std::vector<SharedTable> TableRegistry::Listed() {
  std::lock_guard lock(mutex_);
  std::vector<SharedTable> tables;
  // One query for the tables and one for all links, joined in memory, instead of a query for each
  // table.
  for (ListedTable& table : ListTables(*db_, setup_.wallClock()))
    tables.push_back({std::move(table), {}});
  DbRows links = db_->Run(
      "SELECT l.table_id, l.place, l.seat, l.label, l.token, l.code FROM table_links l "
      "JOIN game_tables t ON t.table_id = l.table_id WHERE t.ended_at IS NULL");
  std::map<std::string, std::vector<Link>> byTable;
  for (const std::vector<DbValue>& row : links.rows) {
    byTable[AsText(row[0])].push_back(Link{PlaceOf(AsInt(row[1])), static_cast<int>(AsInt(row[2])),
                                           AsText(row[3]), AsText(row[4]), AsText(row[5]), ""});
  }
  for (SharedTable& shared : tables) {
    // A table without links gets an empty list here, and links of a table not listed above are
    // dropped.
    shared.links = std::move(byTable[shared.table.tableId]);
    std::sort(shared.links.begin(), shared.links.end(),
              [](const Link& a, const Link& b) { return LinkRank(a) < LinkRank(b); });
  }
  return tables;
}

}  // namespace vondalix::server

namespace vondalix::server {

OpenedRegistry OpenTableRegistry(const std::string& uri, const std::string& dataFolder,
                                 RegistrySetup setup) {
  OpenedRegistry opened;
  // With 0 as its position, rfind matches only at the very start. For any other kind of address no
  // registry is made and no database opened; when opening fails there is no registry either, but
  // the status holds the database's answer.
  if (uri.rfind("postgresql://", 0) != 0 && uri.rfind("postgres://", 0) != 0) return opened;
  OpenedDatabase db = OpenDatabase(uri, dataFolder);
  opened.status = db.status;
  if (db.status.ok)
    opened.registry = std::make_unique<TableRegistry>(std::move(db.db), std::move(setup));
  return opened;
}

}  // namespace vondalix::server
