/*
 * Plays two servers that share one database and checks which of them may write a table at a given
 * moment. Open gives a server the lease, Renew extends it, Checkpoint saves the game under it, and
 * once it has lapsed TakeOver moves the table to another server together with the last checkpoint.
 * Each call is given the time as an argument, so the tests reach a lapse by arithmetic and never
 * sleep.
 */
#include "server/db/table_leases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "server/db/database_fixture.h"
#include "store/saved_game.h"

namespace vondalix::server::testing {
namespace {

// Times here count microseconds, so a bare + 1 is the smallest step there is.
constexpr std::int64_t kSecond = 1'000'000;
constexpr std::int64_t kStart = 1'790'000'000 * kSecond;

// Only the round differs between calls, so a decoded session shows which checkpoint it came from.
GameSession ThreeSeatsInRound(int round) {
  GameSession session;
  session.kind = GameKind::MultiPlayer;
  session.playerCount = 3;
  session.round = round;
  session.bank = 1234;
  session.ante = 55;
  session.Seat(1) = {"Ann", 700};
  session.Seat(2) = {"Bob", 40};
  session.Seat(3) = {"Cy", 100000};  // beyond 16 bits: the record's extension keeps it
  return session;
}

// Two servers on one database: "one" and "two", each with a connection of its own.
class TableLeasesTest : public DatabaseTest {
 protected:
  // A skip or fatal failure in the base SetUp returns only from that function, so it is asked for
  // here before db is used.
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    second = Connect();
    one.emplace(*db, "one");
    two.emplace(*second, "two");
  }
  // Declared before the leases, so it is destroyed after them and the connection outlives `two`.
  std::unique_ptr<Database> second;
  std::optional<TableLeases> one;
  std::optional<TableLeases> two;
};

TEST_P(TableLeasesTest, AServerThatStopsRenewingLosesTheTableToTheOtherAtItsLastCheckpoint) {
  ASSERT_TRUE(one->Open("t1", true, std::nullopt, kStart).ok);
  EXPECT_EQ(two->Find("t1", kStart).state, TableState::Held);
  EXPECT_FALSE(two->TakeOver("t1", kStart + 14 * kSecond));  // not lapsed yet

  // Saving does not extend the lease. The renewal at 10 s moves its end to 25 s, and the
  // checkpoint at 20 s leaves it there.
  ASSERT_TRUE(one->Checkpoint("t1", 3, EncodeSavedGame(ThreeSeatsInRound(3)), kStart + kSecond));
  ASSERT_EQ(one->Renew(kStart + 10 * kSecond), std::vector<std::string>{"t1"});
  ASSERT_TRUE(
      one->Checkpoint("t1", 4, EncodeSavedGame(ThreeSeatsInRound(4)), kStart + 20 * kSecond));
  // Server one dies here: no renewal after kStart + 10 s, so its lease ends at 25 s.
  const std::int64_t lapsed = kStart + 25 * kSecond;
  // The end itself is already outside the lease: one microsecond before it the table is held, at
  // 25 s exactly it can be resumed.
  EXPECT_EQ(two->Find("t1", lapsed - 1).state, TableState::Held);
  EXPECT_EQ(two->Find("t1", lapsed).state, TableState::Resumable);
  EXPECT_FALSE(two->Checkpoint("t1", 5, {}, lapsed));  // not two's

  std::optional<TableRecord> taken = two->TakeOver("t1", lapsed);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->serverId, "two");
  EXPECT_EQ(taken->checkpointRound, 4);
  GameSession resumed;
  // Decoding the bytes shows that the game itself came over, not just the round number stored
  // beside it.
  ASSERT_TRUE(DecodeSavedGame(*taken->checkpoint, resumed));
  const GameSession expected = ThreeSeatsInRound(4);
  EXPECT_EQ(resumed.round, expected.round);
  EXPECT_EQ(resumed.bank, expected.bank);
  EXPECT_EQ(resumed.ante, expected.ante);
  EXPECT_EQ(resumed.playerCount, expected.playerCount);
  for (int seat = 1; seat <= 3; ++seat) {
    EXPECT_EQ(resumed.Seat(seat).name, expected.Seat(seat).name);
    EXPECT_EQ(resumed.Seat(seat).money, expected.Seat(seat).money);
  }

  // One comes back: its lease is gone, its writes are refused, and it must stop the table.
  EXPECT_EQ(one->Renew(lapsed + kSecond), std::vector<std::string>{});
  // Refused although round 5 is newer than the saved 4: who holds the lease decides, not the
  // round.
  EXPECT_FALSE(one->Checkpoint("t1", 5, {}, lapsed + kSecond));
  EXPECT_EQ(one->Find("t1", lapsed + kSecond).serverId, "two");
  EXPECT_TRUE(two->Checkpoint("t1", 5, EncodeSavedGame(ThreeSeatsInRound(5)), lapsed + kSecond));
}

TEST_P(TableLeasesTest, BothServersListTheSameTablesAndAnEndedOneIsGone) {
  ASSERT_TRUE(one->Open("a", true, std::nullopt, kStart).ok);
  ASSERT_TRUE(two->Open("b", false, std::nullopt, kStart + 1).ok);
  ASSERT_TRUE(one->Open("c", true, std::nullopt, kStart + 2).ok);
  ASSERT_TRUE(one->Checkpoint("c", 2, Bytes{1}, kStart + 3));
  auto ids = [](const std::vector<TableRecord>& tables) {
    std::vector<std::string> out;
    out.reserve(tables.size());
    for (const TableRecord& t : tables) out.push_back(t.tableId);
    return out;
  };
  // The table opened last comes first: c at + 2, b at + 1, a at + 0.
  EXPECT_EQ(ids(one->Listed(kStart + 5)), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(ids(two->Listed(kStart + 5)), ids(one->Listed(kStart + 5)));
  ASSERT_TRUE(one->End("a", kStart + 6).ok);
  EXPECT_EQ(two->Find("a", kStart + 6).state, TableState::Ended);
  // An ended table stays ended; the lapse of its old lease does not open it to another server.
  EXPECT_FALSE(two->TakeOver("a", kStart + kLeaseLength * 2));
  // Past every lease: "c" can be resumed from its checkpoint, "b" never reached a round.
  const std::vector<TableRecord> later = two->Listed(kStart + kLeaseLength * 2);
  ASSERT_EQ(ids(later), std::vector<std::string>{"c"});
  EXPECT_EQ(later[0].state, TableState::Resumable);
  EXPECT_EQ(two->Find("nowhere", kStart).state, TableState::Unknown);
}

TEST_P(TableLeasesTest, TwoServersTakingOverAtOnceGetItOnce) {
  std::atomic<int> winners{0};
  // Each round uses a new id, so a table won in one round cannot affect the next.
  for (int i = 0; i < 10; ++i) {
    const std::string id = "race" + std::to_string(i);
    // No checkpoint is saved, yet the takeover must succeed; the list, in contrast, leaves out a
    // lapsed table without one.
    ASSERT_TRUE(one->Open(id, true, std::nullopt, kStart).ok);
    std::unique_ptr<Database> third = Connect();
    TableLeases three(*third, "three");
    std::barrier start(2);
    // The first moment at which the lease is over, given to both servers, so time favours neither.
    const std::int64_t lapsed = kStart + kLeaseLength;
    std::thread other([&] {
      start.arrive_and_wait();
      if (three.TakeOver(id, lapsed)) ++winners;
    });
    start.arrive_and_wait();
    if (two->TakeOver(id, lapsed)) ++winners;
    other.join();
    // Either server may win, but exactly one must. The exchange also sets the count back to zero
    // for the next round.
    EXPECT_EQ(winners.exchange(0), 1) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, TableLeasesTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
}  // namespace vondalix::server::testing
