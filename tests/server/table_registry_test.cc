// Tables shared by two servers of one database, on a fake wall clock and one SQLite file: the
// round's checkpoint, the lease that lapses, the link that either server answers, and the
// table resumed from its checkpoint by the host's link on the other server.

#include "server/table_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "e2e/scratch_dir.h"
#include "posix/posix_file_system.h"
#include "posix/system_clock.h"
#include "server/db/migrations.h"
#include "server/grid_view.h"
#include "server/server_lobby.h"
#include "store/saved_game.h"

namespace vondalix::server::testing {
namespace {

constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kStart = 1'790'000'000 * kSecond;

GameSession TwoSeatsInRound(int round, Money annsMoney) {
  GameSession session;
  session.kind = GameKind::MultiPlayer;
  session.playerCount = 2;
  session.round = round;
  session.bank = 150;
  session.ante = 12;
  session.Seat(1) = {"Ann", annsMoney};
  session.Seat(2) = {"Bob", 80};
  return session;
}

std::vector<Link> SomeLinks(const std::string& prefix) {
  std::vector<Link> links;
  links.push_back({Place::Host, 1, "Host", prefix + "host", prefix + "HOST", ""});
  links.push_back({Place::Watcher, 0, "Watch", prefix + "watch", prefix + "WATC", ""});
  for (int seat = 2; seat <= 6; ++seat) {
    links.push_back({Place::Seat, seat, "Seat " + std::to_string(seat),
                     prefix + "seat" + std::to_string(seat), prefix + "SEA" + std::to_string(seat),
                     ""});
  }
  return links;
}

class NoAttachment final : public Attachment {
 public:
  void Press(Key) override {}
  void Leave() override { ++left; }
  int left = 0;
};

// Servers "one" and "two" on one SQLite file, each with its own connection, on one fake clock.
class TableRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = (scratch.path() / "shared.sqlite3").string();
    OpenedDatabase db = OpenDatabase(file, "");
    ASSERT_TRUE(db.status.ok) << db.status.error;
    ASSERT_TRUE(Migrate(*db.db, SchemaMigrations()).status.ok);
    one = Open("one");
    two = Open("two");
  }
  std::unique_ptr<TableRegistry> Open(const std::string& id,
                                      std::int64_t keepLapsed = RegistrySetup().keepLapsed) {
    RegistrySetup setup;
    setup.serverId = id;
    setup.keepLapsed = keepLapsed;
    setup.serverPage = "http://" + id + ".example/";
    setup.serverSsh = "ssh -p 2222 play@" + id + ".example";
    setup.wallClock = [this] { return now.load(); };
    setup.tell = [this, id](const std::string& line) {
      std::lock_guard lock(mutex);
      told.push_back(id + ": " + line);
    };
    return std::make_unique<TableRegistry>(OpenDatabase(file, "").db, std::move(setup));
  }
  std::vector<std::string> TakeTold() {
    std::lock_guard lock(mutex);
    return std::exchange(told, {});
  }
  // The table's watch told of a wait within a game, after `event` when one is given.
  static void AtWait(TableWatch& watch, const GameSession& game, bool rollPrompt) {
    if (rollPrompt) watch.Told(event::RollPrompt{"Ann! Roll dice.", 1, 1, event::Roller::Person});
    watch.Hold({{kSavedGameFile, EncodeSavedGame(game)}});
  }
  std::vector<ListedTable> Listing() {
    OpenedDatabase db = OpenDatabase(file, "");
    return ListTables(*db.db, now.load());
  }

  e2e::ScratchDir scratch;
  std::string file;
  std::atomic<std::int64_t> now{kStart};
  std::mutex mutex;
  std::vector<std::string> told;
  std::unique_ptr<TableRegistry> one;
  std::unique_ptr<TableRegistry> two;
};

TEST_F(TableRegistryTest, ARoundIsCheckpointedAtItsFirstRollPromptOnly) {
  const std::vector<Link> links = SomeLinks("a");
  ASSERT_TRUE(one->Register("t", links, false).ok);
  std::shared_ptr<TableWatch> watch = one->Watch("t");
  // (wait, roll prompt before it, round and Ann's money, the checkpoint's round afterwards)
  struct Step {
    const char* what;
    bool rollPrompt;
    int round;
    Money ann;
    int checkpointRound;
  };
  const Step steps[] = {
      {"the board drawn, before any roll", false, 1, 100, 0},
      {"round 1's first roll prompt", true, 1, 100, 1},
      {"round 1's later rolls", true, 1, 100, 1},
      {"round 1 settled and the ante announced: round 2 counted on", false, 2, 130, 1},
      {"a loan asked before round 2's turns, and taken", false, 2, 150, 1},
      {"round 2's first roll prompt", true, 2, 150, 2},
  };
  for (const Step& step : steps) {
    AtWait(*watch, TwoSeatsInRound(step.round, step.ann), step.rollPrompt);
    const TableRecord record = TableLeases(*OpenDatabase(file, "").db, "x").Find("t", now);
    EXPECT_EQ(record.checkpointRound, step.checkpointRound) << step.what;
    if (step.checkpointRound == step.round) {
      ASSERT_TRUE(record.checkpoint) << step.what;
      EXPECT_EQ(*record.checkpoint, EncodeSavedGame(TwoSeatsInRound(step.round, step.ann)))
          << step.what;
    }
  }
  // A new game at the same table (Play Again) starts its checkpoints again from round 1.
  watch->Hold({});
  AtWait(*watch, TwoSeatsInRound(1, 100), true);
  EXPECT_EQ(TableLeases(*OpenDatabase(file, "").db, "x").Find("t", now).checkpointRound, 1);
}

TEST_F(TableRegistryTest, ALeaseNotRenewedLapsesAndTheOtherServerTakesTheTableOnce) {
  const std::vector<Link> links = SomeLinks("a");
  ASSERT_TRUE(one->Register("t", links, false).ok);
  AtWait(*one->Watch("t"), TwoSeatsInRound(3, 100), true);

  // Either server answers the link: "two" knows where the table is played.
  SharedLink found = two->FindLink("aseat2");
  EXPECT_EQ(found.state, LinkState::HeldElsewhere);
  EXPECT_EQ(found.serverPage, "http://one.example/");
  EXPECT_EQ(found.place, Place::Seat);
  EXPECT_EQ(found.seat, 2);
  EXPECT_EQ(one->FindLink("aSEA2").state, LinkState::Held);
  EXPECT_EQ(two->FindLink("nowhere").state, LinkState::Unknown);

  // Renewed at 10 s; then "one" dies, and its lease runs to 25 s.
  now = kStart + 10 * kSecond;
  one->Renew();
  two->Renew();
  EXPECT_TRUE(TakeTold().empty());
  now = kStart + 25 * kSecond - 1;
  two->Renew();
  EXPECT_EQ(two->FindLink("ahost").state, LinkState::HeldElsewhere);
  EXPECT_FALSE(two->TakeOver("t"));
  now = kStart + 25 * kSecond;
  two->Renew();
  two->Renew();  // told once
  EXPECT_EQ(TakeTold(), std::vector<std::string>{
                            "two: the table t of server one has lapsed: its host's link resumes "
                            "it here"});
  found = two->FindLink("ahost");
  EXPECT_EQ(found.state, LinkState::Resumable);
  ASSERT_EQ(found.links.size(), links.size());
  for (std::size_t i = 0; i < links.size(); ++i) {
    EXPECT_EQ(found.links[i].label, links[i].label);
    EXPECT_EQ(found.links[i].token, links[i].token);
    EXPECT_EQ(found.links[i].code, links[i].code);
  }

  const std::optional<TableRecord> taken = two->TakeOver("t");
  ASSERT_TRUE(taken);
  ASSERT_TRUE(taken->checkpoint);
  EXPECT_EQ(*taken->checkpoint, EncodeSavedGame(TwoSeatsInRound(3, 100)));
  EXPECT_FALSE(one->TakeOver("t"));
  EXPECT_EQ(one->FindLink("ahost").state, LinkState::HeldElsewhere);
  EXPECT_EQ(one->FindLink("ahost").serverPage, "http://two.example/");

  // "one" comes back: it learns that it lost the table, and its checkpoints are refused.
  std::vector<std::string> lost;
  one->OnLost([&lost](const std::string& table) { lost.push_back(table); });
  one->Renew();
  EXPECT_EQ(lost, std::vector<std::string>{"t"});
  EXPECT_FALSE(one->Checkpoint("t", 4, EncodeSavedGame(TwoSeatsInRound(4, 100))));
  EXPECT_TRUE(two->Checkpoint("t", 4, EncodeSavedGame(TwoSeatsInRound(4, 100))));
  one->OnLost(nullptr);
}

// Cut off from the database (here: its tables gone), a server gives its tables up once a
// whole lease has passed without a renewal, since another server may have them by then.
TEST_F(TableRegistryTest, AServerThatCannotRenewForAWholeLeaseStopsItsTables) {
  ASSERT_TRUE(one->Register("t", SomeLinks("a"), false).ok);
  std::vector<std::string> lost;
  one->OnLost([&lost](const std::string& table) { lost.push_back(table); });
  now = kStart + 5 * kSecond;
  one->Renew();
  ASSERT_TRUE(OpenDatabase(file, "").db->RunScript("ALTER TABLE game_tables RENAME TO gone").ok);
  now = kStart + 5 * kSecond + kLeaseLength - 1;
  one->Renew();
  EXPECT_TRUE(lost.empty());
  now = kStart + 5 * kSecond + kLeaseLength;
  one->Renew();
  one->Renew();
  EXPECT_EQ(lost, std::vector<std::string>{"t"});
  one->OnLost(nullptr);
}

TEST_F(TableRegistryTest, AStoppedServersSavedGameIsResumableAtOnceAndAnEndedTablesLinksAreUsedUp) {
  ASSERT_TRUE(one->Register("t", SomeLinks("a"), false).ok);
  AtWait(*one->Watch("t"), TwoSeatsInRound(2, 100), true);
  const Bytes saved = EncodeSavedGame(TwoSeatsInRound(2, 90));  // saved mid-round, as stopped
  one->Release("t", saved);
  EXPECT_EQ(two->FindLink("ahost").state, LinkState::Resumable);
  const std::optional<TableRecord> taken = two->TakeOver("t");
  ASSERT_TRUE(taken && taken->checkpoint);
  EXPECT_EQ(*taken->checkpoint, saved);

  two->End("t");
  EXPECT_EQ(one->FindLink("ahost").state, LinkState::Ended);
  EXPECT_EQ(one->FindLink("aseat3").state, LinkState::Ended);
  // The short codes are free again for other tables.
  EXPECT_EQ(one->FindLink("aSEA3").state, LinkState::Unknown);
  ASSERT_TRUE(one->Register("u", {{Place::Seat, 2, "Seat 2", "bseat2", "aSEA3", ""}}, false).ok);
  EXPECT_EQ(two->FindLink("aSEA3").tableId, "u");
}

TEST_F(TableRegistryTest, TheListingOfEveryServersTablesComesFromTheDatabase) {
  ASSERT_TRUE(one->Register("a", SomeLinks("a"), false, {std::nullopt, "Ann"}).ok);
  now = kStart + 1;
  ASSERT_TRUE(two->Register("b", SomeLinks("b"), true).ok);
  std::shared_ptr<TableWatch> watch = one->Watch("a");
  const auto listedA = [&] {
    for (const ListedTable& table : Listing())
      if (table.tableId == "a") return table;
    return ListedTable{};
  };
  // Each join is listed before the table shows it anything.
  const auto join = [&](Place place, int seat, JoinError error = JoinError::None) {
    return watch->Attend(place, seat, {}, [&] {
      const ListedTable listed = listedA();
      if (place == Place::Watcher) {
        EXPECT_GE(listed.watchers, 1);
      } else {
        EXPECT_EQ(std::count(listed.openSeats.begin(), listed.openSeats.end(), seat), 0) << seat;
      }
      JoinResult joined;
      joined.error = error;
      if (error == JoinError::None) joined.attachment = std::make_shared<NoAttachment>();
      joined.place = place;
      joined.seat = seat;
      return joined;
    });
  };
  JoinResult host = join(Place::Host, 1);
  JoinResult watcher = join(Place::Watcher, 0);
  JoinResult other = join(Place::Watcher, 0);
  // Refused joins are taken back: no seat of theirs, no watcher.
  EXPECT_EQ(join(Place::Seat, 3, JoinError::NoSuchSeat).attachment, nullptr);
  EXPECT_EQ(join(Place::Watcher, 0, JoinError::TableFull).attachment, nullptr);
  GameSession game = TwoSeatsInRound(1, 100);
  game.playerCount = 3;
  game.Seat(3) = {"Cy", 100};
  AtWait(*watch, game, false);
  other.attachment->Leave();
  other.attachment.reset();  // left once, counted once

  ListedTable a;
  a.tableId = "a";
  a.seats = 3;
  a.freeSeats = 2;
  a.seated = {"Ann"};
  a.watchers = 1;
  a.serverId = "one";
  a.hostName = "Ann";
  a.openSeats = {2, 3};
  a.serverPage = "http://one.example/";
  a.serverSsh = "ssh -p 2222 play@one.example";
  ListedTable b;
  b.tableId = "b";
  b.isPublic = true;
  b.freeSeats = 5;
  b.serverId = "two";
  b.openSeats = {2, 3, 4, 5, 6};
  b.serverPage = "http://two.example/";
  b.serverSsh = "ssh -p 2222 play@two.example";
  EXPECT_EQ(Listing(), (std::vector<ListedTable>{b, a}));

  // Bob takes seat 2; the host's connection drops, and the host's seat stays the host's; the
  // host opens the table to everyone.
  JoinResult bob = join(Place::Seat, 2);
  host.attachment->Leave();
  one->SetPublic("a", true);
  two->SetPublic("a", false);  // not two's to change
  a.freeSeats = 1;
  a.openSeats = {3};
  a.seated = {"Ann", "Bob"};
  a.isPublic = true;
  EXPECT_EQ(Listing(), (std::vector<ListedTable>{b, a}));

  // Past both leases: "a" reached a round and is offered, "b" never did and is not.
  AtWait(*watch, game, true);
  now = kStart + kLeaseLength + 1;
  a.resumable = true;
  EXPECT_EQ(Listing(), std::vector<ListedTable>{a});
}

// Tables kept for eight leases once lapsed or ended, on a clock that moves half a lease at
// each renewal of the second server (the first has died): what lapsed long enough ago goes
// with its links and its checkpoint; what is held, resumed, or lapsed lately stays; results
// stay whatever becomes of their table.
TEST_F(TableRegistryTest, ATableLapsedOrEndedLongerThanKeptIsRemovedWithItsLinksAndNotItsResults) {
  constexpr std::int64_t kKeep = 8 * kLeaseLength;
  one = Open("one", kKeep);
  two = Open("two", kKeep);
  ASSERT_TRUE(one->Register("lapsed", SomeLinks("l"), true).ok);
  AtWait(*one->Watch("lapsed"), TwoSeatsInRound(2, 100), true);
  ASSERT_TRUE(one->Register("resumed", SomeLinks("r"), false).ok);
  AtWait(*one->Watch("resumed"), TwoSeatsInRound(3, 100), true);
  ASSERT_TRUE(two->Register("ended", SomeLinks("e"), false).ok);
  two->End("ended");
  ASSERT_TRUE(two->Register("held", SomeLinks("h"), true).ok);
  {
    OpenedDatabase db = OpenDatabase(file, "");
    const DbValue row[] = {std::string("ended:1"), kStart,          std::string("ended"),
                           std::int64_t{4},        std::int64_t{2}, Bytes{'A', 'n', 'n'}};
    ASSERT_TRUE(db.db
                    ->Run("INSERT INTO results (result_key, finished_at, table_id, round, "
                          "players, winner) VALUES ($1, $2, $3, $4, $5, $6)",
                          row)
                    .status.ok);
  }
  const std::int64_t end = kStart + kKeep + 2 * kLeaseLength;
  for (std::int64_t at = kStart; at <= end; at += kLeaseLength / 2) {
    now = at;
    if (at == kStart + kLeaseLength) {
      ASSERT_TRUE(two->TakeOver("resumed"));
    }
    // The first server, gone, hosted one more table just before it died.
    if (at == kStart + kKeep / 2) {
      ASSERT_TRUE(one->Register("recent", SomeLinks("n"), true).ok);
    }
    two->Renew();
  }

  std::vector<std::string> listed;
  for (const ListedTable& table : Listing()) listed.push_back(table.tableId);
  EXPECT_EQ(listed, (std::vector<std::string>{"held", "resumed"}));
  struct Link {
    const char* token;
    LinkState state;
  };
  const Link links[] = {{"lhost", LinkState::Unknown}, {"lseat2", LinkState::Unknown},
                        {"ehost", LinkState::Unknown}, {"rhost", LinkState::Held},
                        {"hwatch", LinkState::Held},   {"nhost", LinkState::Resumable}};
  for (const Link& link : links)
    EXPECT_EQ(two->FindLink(link.token).state, link.state) << link.token;
  OpenedDatabase db = OpenDatabase(file, "");
  DbRows tables = db.db->Run("SELECT table_id FROM game_tables ORDER BY table_id");
  ASSERT_EQ(tables.rows.size(), 3u);
  EXPECT_EQ(AsText(tables.rows[2][0]), "resumed");
  EXPECT_EQ(
      db.db->Run("SELECT token FROM table_links WHERE table_id IN ('lapsed', 'ended')").rows.size(),
      0u);
  DbRows results = db.db->Run("SELECT table_id FROM results");
  ASSERT_EQ(results.rows.size(), 1u);
  EXPECT_EQ(AsText(results.rows[0][0]), "ended");
  // Each at the first look past its time: the ended table, then the lapsed one.
  const std::vector<std::string> told = TakeTold();
  EXPECT_EQ(std::count(told.begin(), told.end(),
                       "two: 1 table lapsed or ended long ago removed, with their links and "
                       "checkpoints"),
            2);
}

// The data folder's tables/ with a removal that fails, as a full or read-only disk fails it.
class UnremovableFolders final : public TableFolders {
 public:
  explicit UnremovableFolders(std::string folder) : files_(std::move(folder)) {}
  std::vector<std::string> List() override { return files_.List(); }
  IoStatus Remove(const std::string&) override { return IoStatus::Fail("Read-only file system"); }

 private:
  PosixTableFolders files_;
};

// A table's host folder goes once its row has gone from the database, on every server that
// keeps one, whichever server removed the row; never while its table runs here or its row
// stays, and never a folder that is not a shared table's.
TEST_F(TableRegistryTest, ATablesFolderGoesOnEveryServerOnceItsRowIsRemovedAndNotBefore) {
  constexpr std::int64_t kKeep = 8 * kLeaseLength;
  one = Open("one", kKeep);
  two = Open("two", kKeep);
  SystemClock clock;
  const auto lobbyOf = [&](TableRegistry& registry, std::shared_ptr<TableFolders> folders) {
    const std::filesystem::path data = scratch.path() / registry.serverId();
    std::filesystem::create_directories(data);
    LobbySetup setup;
    setup.dataFolder = data.string();
    setup.clock = &clock;
    setup.timeScale = 100;
    setup.registry = &registry;
    setup.folders = std::move(folders);
    return std::make_unique<ServerLobby>(setup);
  };
  const std::filesystem::path tablesOne = scratch.path() / "one" / "tables";
  const std::filesystem::path tablesTwo = scratch.path() / "two" / "tables";
  const auto idOf = [&](const HostedTable& hosted) {
    return one->FindLink(hosted.links.at(0).token).tableId;
  };
  // The first run of "one" hosts two tables and stops: one ended, the other let go to be resumed.
  std::unique_ptr<ServerLobby> first = lobbyOf(*one, nullptr);
  const HostedTable lapsed = first->HostTable();
  const HostedTable resumed = first->HostTable();
  const std::string lapsedId = idOf(lapsed);
  const std::string resumedId = idOf(resumed);
  ASSERT_TRUE(std::filesystem::is_directory(tablesOne / lapsedId));
  // The game saved in its folder as its server stopped; the other table had not begun.
  ASSERT_TRUE(PosixFileSystem((tablesOne / resumedId).string())
                  .Replace(kSavedGameFile, EncodeSavedGame(TwoSeatsInRound(2, 100)))
                  .ok);
  first.reset();
  std::filesystem::create_directory(tablesOne / "0123456789abcdef");  // a table not shared
  // Its next run hosts one more table, which runs on and is never renewed (only "two" renews).
  first = lobbyOf(*one, nullptr);
  std::unique_ptr<ServerLobby> second =
      lobbyOf(*two, std::make_shared<UnremovableFolders>(tablesTwo.string()));
  std::filesystem::create_directory(tablesTwo / lapsedId);  // "two" once kept it too
  JoinResult resuming =
      second->Join(resumed.links.at(0).token, std::make_shared<GridView>(), View::Grid);
  ASSERT_EQ(resuming.error, JoinError::None) << resuming.message;
  std::string runningId;
  const std::int64_t end = kStart + 2 * kKeep;
  for (std::int64_t at = kStart; at <= end; at += kLeaseLength / 2) {
    now = at;
    if (at == kStart + kKeep / 2) runningId = idOf(first->HostTable());
    two->Renew();
  }
  ASSERT_FALSE(runningId.empty());
  EXPECT_EQ(TableLeases(*OpenDatabase(file, "").db, "x").Find(runningId, now).state,
            TableState::Unknown);
  one->Renew();  // the first server looks for old tables, then learns its table is lost

  struct Folder {
    std::filesystem::path path;
    bool kept;
    const char* why;
  };
  const Folder folders[] = {
      {tablesOne / lapsedId, false, "lapsed long ago, its row removed by the other server"},
      {tablesOne / resumedId, true, "its row stays while the other server plays it"},
      {tablesTwo / resumedId, true, "it runs there"},
      {tablesOne / runningId, true, "its row is gone, and it still runs here"},
      {tablesOne / "0123456789abcdef", true, "not a shared table's"},
      {tablesTwo / lapsedId, true, "its removal fails"},
  };
  for (const Folder& folder : folders)
    EXPECT_EQ(std::filesystem::exists(folder.path), folder.kept) << folder.why;
  const std::vector<std::string> told = TakeTold();
  EXPECT_NE(std::find(told.begin(), told.end(),
                      "two: the folder of the table " + lapsedId +
                          " cannot be removed: Read-only file system"),
            told.end());
  resuming.attachment->Leave();
}

// Two lobbies on one database: the second lists the first's tables with their seats, names
// and watchers, and the links that reach them where they are played; a private table only
// for its host, and once its server stopped, as the host's to resume.
TEST_F(TableRegistryTest, AnotherServersLobbyListsItsTablesAndWhereTheyArePlayed) {
  SystemClock clock;
  std::vector<std::unique_ptr<ServerLobby>> lobbies;
  for (TableRegistry* registry : {one.get(), two.get()}) {
    const std::filesystem::path data = scratch.path() / registry->serverId();
    std::filesystem::create_directory(data);
    LobbySetup setup;
    setup.dataFolder = data.string();
    setup.clock = &clock;
    setup.timeScale = 100;
    setup.registry = registry;
    lobbies.push_back(std::make_unique<ServerLobby>(setup));
  }
  ServerLobby& first = *lobbies[0];
  ServerLobby& second = *lobbies[1];
  OpenedDatabase db = OpenDatabase(file, "");
  const auto account = [&](const std::string& user) {
    const DbValue row[] = {user, Bytes(user.begin(), user.end())};
    DbRows made = db.db->Run(
        "INSERT INTO accounts (user_name, display_name, password_hash, created_at) "
        "VALUES ($1, $2, 'x', 0) RETURNING id",
        row);
    return AsInt(made.rows.at(0).at(0));
  };
  const std::int64_t ann = account("Ann");
  const std::int64_t bob = account("Bob");
  const HostedTable open = first.HostTable({Visibility::Public, {ann, "Ann"}});
  const HostedTable own = first.HostTable({Visibility::Private, {bob, "Bob"}});
  ASSERT_EQ(open.links.size(), 7u);
  auto host = std::make_shared<GridView>();
  JoinResult hosting = first.Join(open.links[0].token, host, View::Grid, {ann, "Ann"});
  ASSERT_EQ(hosting.error, JoinError::None);
  // The table's own listing follows the join on its thread, before the host's first status.
  ASSERT_TRUE(host->WaitForStatus("to press a key"));
  const std::string openId = one->FindLink(open.links[0].token).tableId;
  const std::string ownId = one->FindLink(own.links[0].token).tableId;

  const auto find = [](const std::vector<TableListing>& tables, const std::string& id) {
    for (const TableListing& table : tables)
      if (table.tableId == id) return std::optional(table);
    return std::optional<TableListing>();
  };
  // Anyone sees the open table as the first server lists it, with a free seat's link.
  const std::optional<TableListing> seen = find(second.ListTables(std::nullopt), openId);
  ASSERT_TRUE(seen);
  const std::optional<TableListing> atHome = find(first.ListTables(std::nullopt), openId);
  ASSERT_TRUE(atHome);
  EXPECT_EQ(seen->hostName, "Ann");
  EXPECT_EQ(seen->seated, atHome->seated);
  EXPECT_EQ(seen->seated, std::vector<std::string>{"Ann"});
  EXPECT_EQ(seen->seatsFree, 5);
  EXPECT_EQ(seen->seatsFree, atHome->seatsFree);
  EXPECT_EQ(seen->joinToken, open.links[2].token);  // seat 2's
  EXPECT_EQ(seen->joinCode, open.links[2].code);
  EXPECT_EQ(seen->watchToken, open.links[1].token);
  EXPECT_EQ(seen->elsewhere, "http://one.example/");
  EXPECT_EQ(seen->elsewhereSsh, "ssh -p 2222 play@one.example");
  EXPECT_TRUE(atHome->elsewhere.empty());
  EXPECT_FALSE(seen->mine);
  EXPECT_FALSE(find(second.ListTables(std::nullopt), ownId));
  EXPECT_FALSE(find(second.ListTables(ann), ownId));

  // A watcher by the listed link, on the server it names, is counted on the other.
  auto watcher = std::make_shared<GridView>();
  JoinResult watching = first.Join(seen->watchToken, watcher);
  ASSERT_EQ(watching.error, JoinError::None);
  EXPECT_EQ(find(second.ListTables(std::nullopt), openId)->watchers, 1);
  const JoinResult there = second.Join(seen->watchToken, std::make_shared<GridView>());
  EXPECT_EQ(there.error, JoinError::Elsewhere);
  EXPECT_EQ(there.message,
            "This table is played on another server (http://one.example/, or ssh -p 2222 "
            "play@one.example): its link works there, and here once that server stops.");

  // Bob's own private table is his to see, and to resume once its server stopped.
  const std::optional<TableListing> bobs = find(second.ListTables(bob), ownId);
  ASSERT_TRUE(bobs);
  EXPECT_TRUE(bobs->mine);
  EXPECT_EQ(bobs->joinToken, own.links[0].token);
  EXPECT_FALSE(bobs->resumable);
  ASSERT_TRUE(one->Checkpoint(ownId, 2, EncodeSavedGame(TwoSeatsInRound(2, 100))));
  ASSERT_TRUE(one->Checkpoint(openId, 2, EncodeSavedGame(TwoSeatsInRound(2, 100))));
  now = kStart + kLeaseLength;  // "one" renewed nothing
  const std::optional<TableListing> waiting = find(second.ListTables(bob), ownId);
  ASSERT_TRUE(waiting);
  EXPECT_TRUE(waiting->resumable);
  EXPECT_EQ(waiting->joinToken, own.links[0].token);
  EXPECT_TRUE(waiting->watchToken.empty());
  EXPECT_TRUE(waiting->elsewhere.empty());
  EXPECT_FALSE(find(second.ListTables(std::nullopt), openId));  // Ann's now, not anyone's
  EXPECT_TRUE(find(second.ListTables(ann), openId));
  watching.attachment->Leave();
  hosting.attachment->Leave();
}

// Two lobbies, each a server with its own data folder and registry: the host's link reaches
// the second once the first's lease has lapsed, and "C" continues the checkpoint there.
TEST_F(TableRegistryTest, TheHostsLinkResumesALapsedTableOnTheOtherServerFromItsCheckpoint) {
  SystemClock clock;
  const auto lobbyOf = [&](TableRegistry& registry, const std::string& name) {
    const std::filesystem::path data = scratch.path() / name;
    std::filesystem::create_directory(data);
    LobbySetup setup;
    setup.dataFolder = data.string();
    setup.clock = &clock;
    setup.timeScale = 100;
    setup.registry = &registry;
    return std::make_unique<ServerLobby>(setup);
  };
  std::unique_ptr<ServerLobby> first = lobbyOf(*one, "one");
  std::unique_ptr<ServerLobby> second = lobbyOf(*two, "two");
  const HostedTable hosted = first->HostTable();
  const std::string hostToken = hosted.links[0].token;
  const std::string seat2 = hosted.links[2].token;
  const std::string tableId = one->FindLink(hostToken).tableId;
  ASSERT_TRUE(one->Checkpoint(tableId, 3, EncodeSavedGame(TwoSeatsInRound(3, 123))));

  JoinResult early = second->Join(hostToken, std::make_shared<GridView>());
  EXPECT_EQ(early.error, JoinError::Elsewhere);
  EXPECT_NE(early.message.find("http://one.example/"), std::string::npos) << early.message;

  now = kStart + kLeaseLength;  // "one" renewed nothing since it hosted the table
  JoinResult seatFirst = second->Join(seat2, std::make_shared<GridView>());
  EXPECT_EQ(seatFirst.error, JoinError::TableEnded);
  EXPECT_EQ(seatFirst.message,
            "This table's server has stopped: its host's link resumes it on any server.");

  auto host = std::make_shared<GridView>();
  JoinResult resumed = second->Join(hostToken, host);
  ASSERT_EQ(resumed.error, JoinError::None) << resumed.message;
  ASSERT_TRUE(host->WaitForStatus("to press a key"));
  resumed.attachment->Press(Key::Char(' '));
  // The display setting is the host folder's, which this server has not had.
  ASSERT_TRUE(host->WaitForStatus("to answer the colour question"));
  resumed.attachment->Press(Key::Char('y'));
  ASSERT_TRUE(host->WaitForStatus("to choose from the menu"));
  resumed.attachment->Press(Key::Char('C'));
  ASSERT_TRUE(host->WaitForRow(7, "Ann"));
  EXPECT_NE(host->Row(4).find(" 3 "), std::string::npos) << host->Row(4);
  EXPECT_NE(host->Row(4).find("150"), std::string::npos) << host->Row(4);
  EXPECT_NE(host->Row(5).find("12"), std::string::npos) << host->Row(5);
  EXPECT_NE(host->Row(7).find("123"), std::string::npos) << host->Row(7);
  EXPECT_NE(host->Row(8).find("Bob"), std::string::npos) << host->Row(8);
  EXPECT_NE(host->Row(8).find("80"), std::string::npos) << host->Row(8);

  // The seat's link joins it there too; on the first server the link says where it went.
  auto bob = std::make_shared<GridView>();
  JoinResult seated = second->Join(seat2, bob);
  EXPECT_EQ(seated.error, JoinError::None) << seated.message;
  EXPECT_EQ(seated.place, Place::Seat);
  ASSERT_TRUE(bob->WaitForRow(8, "Bob"));

  one->Renew();  // the first server learns it lost the table and stops its own copy
  JoinResult stale = first->Join(hostToken, std::make_shared<GridView>());
  EXPECT_EQ(stale.error, JoinError::Elsewhere) << stale.message;
  EXPECT_NE(stale.message.find("http://two.example/"), std::string::npos) << stale.message;
  resumed.attachment->Leave();
  seated.attachment->Leave();
}

}  // namespace
}  // namespace vondalix::server::testing
