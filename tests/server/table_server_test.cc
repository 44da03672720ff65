// The server as people use it: tables hosted, joined and watched over WebSockets of loopback,
// whole games played seat by seat, a seat that reconnects, a stop that saves.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "server/db/database.h"
#include "server/db/migrations.h"
#include "server/db/result_store.h"
#include "server/server_support.h"
#include "server/table_driver.h"

namespace vondalix::server::testing {
namespace {

TEST(TableServerTest, HostingGivesEachLinkItsLabelAndItsOwnToken) {
  ServerProcess server;
  const std::vector<LinkInfo> links = HostTable(server.port());
  std::vector<std::string> labels;
  std::set<std::string> tokens;
  std::set<std::string> codes;
  for (const LinkInfo& link : links) {
    labels.push_back(link.label);
    EXPECT_EQ(link.token.size(), 32u);
    EXPECT_EQ(link.token.find_first_not_of("0123456789abcdef"), std::string::npos);
    tokens.insert(link.token);
    codes.insert(link.code);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Host", "Watch", "Seat 2", "Seat 3", "Seat 4",
                                              "Seat 5", "Seat 6"}));
  EXPECT_EQ(tokens.size(), links.size());
  EXPECT_EQ(codes.size(), links.size());
}

// Whether the server's database takes the game's result, or cannot be written (a table it
// writes each result's seats to is gone, as on a database that broke).
enum class FameDatabase { Writable, Broken };

class TableServerGameTest : public ::testing::TestWithParam<FameDatabase> {};

// Three seats and a watcher, each seat playing its own turns, to the Hall of Fame.
TEST_P(TableServerGameTest, AThreeSeatGameIsPlayedSeatBySeatWithAWatcherInStep) {
  e2e::ScratchDir scratch;
  const std::filesystem::path data = scratch.path() / "data";
  std::filesystem::create_directory(data);
  std::filesystem::permissions(data, std::filesystem::perms::owner_all);
  if (GetParam() == FameDatabase::Broken) {
    OpenedDatabase database = OpenDatabase("", data.string());
    ASSERT_TRUE(database.status.ok) << database.status.error;
    ASSERT_TRUE(Migrate(*database.db, SchemaMigrations()).status.ok);
    ASSERT_TRUE(database.db->RunScript("DROP TABLE result_seats").ok);
  }
  ServerProcess server({}, &data);
  const std::vector<LinkInfo> links = HostTable(server.port());
  TableClient host(server.port(), LinkOf(links, "Host").token);
  TableClient watcher(server.port(), LinkOf(links, "Watch").token);
  TableClient bob(server.port(), LinkOf(links, "Seat 2").token);
  TableClient cy(server.port(), LinkOf(links, "Seat 3").token);
  ASSERT_TRUE(host.WaitFor([](const auto& s) { return s.haveGrid && s.place == "host"; }));
  ASSERT_TRUE(watcher.WaitFor([](const auto& s) { return s.place == "watcher"; }));

  TableDriver driver(watcher, {&host, &bob, &cy},
                     {{"the host", &host},
                      {"Ann", &host},
                      {"seat 2", &bob},
                      {"Bob", &bob},
                      {"seat 3", &cy},
                      {"Cy", &cy}},
                     3);
  driver.names_ = {{"the host", "Ann"}, {"seat 2", "Bob"}, {"seat 3", "Cy"}};
  EXPECT_FALSE(driver.Play());

  for (TableClient* client : {&host, &watcher, &bob, &cy}) {
    EXPECT_TRUE(client->WaitFor([](const auto& s) { return s.endWhy == "ended" && s.closed; }));
  }
  EXPECT_GT(driver.prompts_["roll"], 3);
  EXPECT_GT(driver.prompts_["set the new ante"], 0);
  EXPECT_EQ(driver.prompts_["answer Play Again"], 1);
  if (GetParam() == FameDatabase::Broken) {
    // The result waits in the spool, nothing is written meanwhile, and everyone is told.
    std::ifstream spool(server.data() / "results.spool");
    std::string line;
    ASSERT_TRUE(std::getline(spool, line));
    EXPECT_FALSE(std::getline(spool, line));
    EXPECT_FALSE(std::filesystem::exists(server.data() / "kwfame.rdb"));
    for (TableClient* client : {&host, &watcher, &bob, &cy}) {
      EXPECT_NE(client->Snapshot().endText.find("this result waits and will be entered"),
                std::string::npos)
          << client->Snapshot().endText;
    }
  } else {
    EXPECT_GT(std::filesystem::file_size(server.data() / "kwfame.rdb"), 0u);
    // The game is a result row of the server's database, its Hall of Fame the file's.
    OpenedDatabase database = OpenDatabase("", server.data().string());
    ASSERT_TRUE(database.status.ok) << database.status.error;
    DatabaseResultStore results(*database.db);
    const ResultList games = results.BestResults(10);
    ASSERT_EQ(games.results.size(), 1u);
    EXPECT_EQ(games.results[0].playerCount, 3);
    EXPECT_EQ(games.results[0].seats.size(), 3u);
    std::ifstream file(server.data() / "kwfame.rdb", std::ios::binary);
    const Bytes exported{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(exported, results.HallOfFame().records);
  }
  // The watcher saw it all and was counted.
  EXPECT_NE(host.Snapshot().status.find("1 watching"), std::string::npos);
  // The finished table's links are used up.
  TableClient late(server.port(), LinkOf(links, "Seat 2").token);
  ASSERT_TRUE(late.WaitFor([](const auto& s) { return s.closed; }));
  ASSERT_FALSE(late.Snapshot().errors.empty());
  EXPECT_EQ(late.Snapshot().errors.back(), "This table has ended.");
}

INSTANTIATE_TEST_SUITE_P(Databases, TableServerGameTest,
                         ::testing::Values(FameDatabase::Writable, FameDatabase::Broken),
                         [](const auto& info) {
                           return info.param == FameDatabase::Writable ? "Writable" : "Broken";
                         });

// Bob's connection drops at his roll: he is away on the others' lines, his link takes him
// back to the same grid, and he plays on. Then SIGTERM saves the game, and after a restart the
// host's link offers it again: C continues it, with its seats named on the new links.
TEST(TableServerTest, ASeatReconnectsMidGameAndAStopSavesForCToContinue) {
  e2e::ScratchDir scratch;
  const std::filesystem::path data = scratch.path() / "data";
  std::string hostToken;
  {
    ServerProcess server({}, &data);
    const std::vector<LinkInfo> links = HostTable(server.port());
    hostToken = LinkOf(links, "Host").token;
    TableClient host(server.port(), hostToken);
    auto bob = std::make_unique<TableClient>(server.port(), LinkOf(links, "Seat 2").token);
    ASSERT_TRUE(PlayToBobsRoll(host, *bob));
    bob->Close();
    bob.reset();
    ASSERT_TRUE(host.WaitFor(
        [](const auto& s) { return s.status.find("away: Bob") != std::string::npos; }));
    EXPECT_NE(host.Snapshot().status.find("waiting for seat 2"), std::string::npos);

    TableClient again(server.port(), LinkOf(links, "Seat 2").token);
    const TableClient::State shown = host.Snapshot();
    ASSERT_TRUE(
        again.WaitFor([&](const auto& s) { return s.haveGrid && s.version == shown.version; }));
    EXPECT_TRUE(again.Snapshot().chars == shown.chars);
    EXPECT_TRUE(again.WaitFor(
        [](const auto& s) { return s.status.find("Bob to roll") != std::string::npos; }));
    // His roll is taken: the prompt ends and the game goes on to the next.
    const int before = host.Snapshot().statuses;
    again.Type("r");
    EXPECT_TRUE(host.WaitFor([&](const auto& s) {
      return s.statuses >= before + 2 && Whose(s.status);
    })) << host.Snapshot().status;
    EXPECT_NE(host.Snapshot().Row(18).find('\xC9'), std::string::npos);  // the dice tray

    EXPECT_EQ(server.Stop(SIGTERM), 0);
    EXPECT_TRUE(host.WaitFor([](const auto& s) { return s.closed; }));
    EXPECT_NE(host.Snapshot().endText.find("saved"), std::string::npos);
  }
  bool saved = false;
  for (const auto& entry : std::filesystem::directory_iterator(data / "tables"))
    saved = saved || std::filesystem::exists(entry.path() / "display.rdb");
  ASSERT_TRUE(saved);

  ServerProcess server({}, &data);
  TableClient host(server.port(), hostToken);
  ASSERT_TRUE(host.WaitFor(
      [](const auto& s) { return s.status.find("to press a key") != std::string::npos; }));
  host.Type(" ");
  ASSERT_TRUE(host.WaitFor(
      [](const auto& s) { return s.status.find("to choose from the menu") != std::string::npos; }));
  host.Type("C");
  ASSERT_TRUE(host.WaitFor([](const auto& s) {
    return std::ranges::any_of(
        s.links, [](const LinkInfo& link) { return link.label == "Seat 2" && link.note == "Bob"; });
  }));
  const TableClient::State continued = host.Snapshot();
  EXPECT_EQ(continued.Row(7).substr(2, 3), "Ann");
  EXPECT_EQ(continued.Row(8).substr(2, 3), "Bob");
  for (const LinkInfo& link : continued.links) {
    if (link.label == "Seat 3") {
      EXPECT_EQ(link.note, "the table has fewer seats");
    }
  }
  TableClient bob(server.port(), LinkOf(continued.links, "Seat 2").token);
  EXPECT_TRUE(bob.WaitFor([](const auto& s) { return s.place == "seat" && s.haveGrid; }));
}

// Seat 3 had joined before the host chose two players: it is let go, and its link refused.
TEST(TableServerTest, SeatsBeyondThePlayersChosenAreToldTheTableHasFewerSeats) {
  ServerProcess server;
  const std::vector<LinkInfo> links = HostTable(server.port());
  TableClient host(server.port(), LinkOf(links, "Host").token);
  TableClient early(server.port(), LinkOf(links, "Seat 3").token);
  ASSERT_TRUE(early.WaitFor([](const auto& s) { return s.place == "seat"; }));
  TableDriver driver(host, {}, {{"the host", &host}}, 2);
  ASSERT_TRUE(driver.Play([](const std::string&, const std::string& verb) {
    return verb == "give the starting amount";
  }));
  EXPECT_TRUE(early.WaitFor([](const auto& s) { return s.closed; }));
  EXPECT_NE(early.Snapshot().endText.find("fewer seats"), std::string::npos);
  TableClient late(server.port(), LinkOf(links, "Seat 4").token);
  ASSERT_TRUE(late.WaitFor([](const auto& s) { return s.closed; }));
  ASSERT_FALSE(late.Snapshot().errors.empty());
  EXPECT_NE(late.Snapshot().errors.back().find("fewer seats"), std::string::npos);
  for (const LinkInfo& link : host.Snapshot().links) {
    if (link.label == "Seat 2") {
      EXPECT_EQ(link.note, "");
    } else if (link.label.starts_with("Seat")) {
      EXPECT_EQ(link.note, "the table has fewer seats");
    }
  }
}

// Bob leaves at his roll and stays away: the table saves its game and ends; the host's link
// then offers it again at a new table, and Bob's old link says the table has ended.
TEST(TableServerTest, AnOwnerAwayTooLongSavesTheGameAndEndsTheTable) {
  ServerProcess server({"--away-minutes", "0.001"});
  const std::vector<LinkInfo> links = HostTable(server.port());
  TableClient host(server.port(), LinkOf(links, "Host").token);
  auto bob = std::make_unique<TableClient>(server.port(), LinkOf(links, "Seat 2").token);
  ASSERT_TRUE(PlayToBobsRoll(host, *bob));
  bob->Close();
  ASSERT_TRUE(host.WaitFor([](const auto& s) { return s.closed; }));
  const TableClient::State ended = host.Snapshot();
  EXPECT_NE(ended.endText.find("away too long"), std::string::npos);
  EXPECT_NE(ended.endText.find("saved"), std::string::npos);

  TableClient again(server.port(), LinkOf(links, "Host").token);
  EXPECT_TRUE(again.WaitFor(
      [](const auto& s) { return s.status.find("to press a key") != std::string::npos; }));
  TableClient old(server.port(), LinkOf(links, "Seat 2").token);
  ASSERT_TRUE(old.WaitFor([](const auto& s) { return s.closed; }));
  ASSERT_FALSE(old.Snapshot().errors.empty());
  EXPECT_EQ(old.Snapshot().errors.back(), "This table has ended.");
}

// Each one's status line starts with their place, and with their name once the game has it.
TEST(TableServerTest, TheStatusLineNamesThePlaceAndThenTheSeatsName) {
  ServerProcess server;
  const std::vector<LinkInfo> links = HostTable(server.port());
  TableClient host(server.port(), LinkOf(links, "Host").token);
  TableClient bob(server.port(), LinkOf(links, "Seat 2").token);
  const auto starts = [](const std::string& status, const std::string& start) {
    return status.rfind(start, 0) == 0;
  };
  for (TableClient* client : {&host, &bob}) {
    ASSERT_TRUE(client->WaitFor(
        [](const auto& s) { return s.status.find("to press a key") != std::string::npos; }));
  }
  EXPECT_TRUE(starts(host.Snapshot().status, "host \xC2\xB7 ")) << host.Snapshot().status;
  EXPECT_TRUE(starts(bob.Snapshot().status, "seat 2 \xC2\xB7 ")) << bob.Snapshot().status;
  ASSERT_TRUE(PlayToBobsRoll(host, bob));
  EXPECT_TRUE(starts(host.Snapshot().status, "host (Ann) \xC2\xB7 ")) << host.Snapshot().status;
  EXPECT_TRUE(bob.WaitFor([&](const auto& s) {
    return starts(s.status, "seat 2 (Bob) \xC2\xB7 ");
  })) << bob.Snapshot().status;
}

// F2 and F3 are said to the one who pressed them, and never reach the game: the host and a
// second watcher hear the same lines, the first watcher those and its answers besides.
TEST(TableServerTest, TheNarratorsKeysAnswerOnlyTheirPresser) {
  ServerProcess server;
  const std::vector<LinkInfo> links = HostTable(server.port());
  TableClient host(server.port(), LinkOf(links, "Host").token);
  TableClient asker(server.port(), LinkOf(links, "Watch").token);
  TableClient other(server.port(), LinkOf(links, "Watch").token);
  for (TableClient* client : {&host, &asker, &other}) {
    ASSERT_TRUE(client->WaitFor(
        [](const auto& s) { return s.status.find("to press a key") != std::string::npos; }));
  }
  asker.Key(60 << 8);  // F2: the last line again
  asker.Key(61 << 8);  // F3: the standings
  ASSERT_TRUE(asker.WaitFor([](const auto& s) { return s.lines.size() >= 2; }));
  host.Type(" ");
  for (TableClient* client : {&host, &asker, &other}) {
    ASSERT_TRUE(client->WaitFor([](const auto& s) {
      return s.status.find("to answer the colour question") != std::string::npos;
    }));
  }
  const TableClient::State heard = host.Snapshot();
  EXPECT_EQ(heard.lines, other.Snapshot().lines);
  EXPECT_FALSE(heard.lines.empty());
  std::vector<std::string> asked = asker.Snapshot().lines;
  ASSERT_GE(asked.size(), heard.lines.size() + 2);
  asked.erase(asked.begin(), asked.begin() + static_cast<long>(asked.size() - heard.lines.size()));
  EXPECT_EQ(asked, heard.lines);
  // The two keys were not the game's, and not a watcher's key kept from it either.
  EXPECT_EQ(asker.Snapshot().status.find("watchers' keys"), std::string::npos);
}

// At Bob's roll his own Esc is dropped with a note on his line; the host's leaves the game,
// and the save question is the host's.
TEST(TableServerTest, OnlyTheHostsEscLeavesTheGameAtASeatsRoll) {
  ServerProcess server;
  const std::vector<LinkInfo> links = HostTable(server.port());
  TableClient host(server.port(), LinkOf(links, "Host").token);
  TableClient bob(server.port(), LinkOf(links, "Seat 2").token);
  ASSERT_TRUE(PlayToBobsRoll(host, bob));
  bob.Key(27);
  ASSERT_TRUE(bob.WaitFor([](const auto& s) {
    return s.status.find("your Esc was dropped: only the table's host can leave the game") !=
           std::string::npos;
  }));
  EXPECT_NE(host.Snapshot().status.find("Bob to roll"), std::string::npos);
  host.Key(27);
  ASSERT_TRUE(host.WaitFor([](const auto& s) {
    return s.status.find("Ann to answer the save question") != std::string::npos;
  })) << host.Snapshot().status;
  EXPECT_NE(host.Snapshot().Row(16).find("Save game (Y/N)?"), std::string::npos);
}

// Against the computer the host is the person, seat 2: its prompts are the host's, a watcher
// looks on, and the seats' links are refused.
TEST(TableServerTest, AGameAgainstTheComputerIsTheHostsWithWatchers) {
  ServerProcess server;
  const std::vector<LinkInfo> links = HostTable(server.port());
  TableClient host(server.port(), LinkOf(links, "Host").token);
  TableClient watcher(server.port(), LinkOf(links, "Watch").token);
  TableDriver driver(watcher, {&host}, {{"the host", &host}, {"Eve", &host}}, 2);
  driver.menu_ = "P";
  driver.names_ = {{"the host", "Eve"}};
  int rolls = 0;
  ASSERT_TRUE(driver.Play([&rolls](const std::string& who, const std::string& verb) {
    EXPECT_TRUE(who == "the host" || who == "Eve") << who;
    return verb == "roll" && ++rolls == 3;
  }));
  TableClient seat(server.port(), LinkOf(links, "Seat 2").token);
  ASSERT_TRUE(seat.WaitFor([](const auto& s) { return s.closed; }));
  ASSERT_FALSE(seat.Snapshot().errors.empty());
  EXPECT_NE(seat.Snapshot().errors.back().find("fewer seats"), std::string::npos);
}

}  // namespace
}  // namespace vondalix::server::testing
