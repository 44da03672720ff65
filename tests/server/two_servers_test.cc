// Two servers on one PostgreSQL of the test's own: a game played on the first through its
// links, the first killed mid-game, and the same links on the second resuming the game from
// its last round's checkpoint; and the first's table in the second's lobby.

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/scratch_dir.h"
#include "server/db/database.h"
#include "server/db/postgres_server.h"
#include "server/server_support.h"
#include "store/saved_game.h"

namespace vondalix::server::testing {
namespace {

namespace json = boost::json;

// A server whose standard output is kept open, to wait for the lines it tells the operator.
class SharedServer {
 public:
  SharedServer(const std::filesystem::path& data, const std::string& database) {
    const SpawnedProgram server = SpawnWithPipe(
        {VONDALIX_SERVER_PROGRAM, "--http-port", "0", "--ssh-port", "0", "--data", data.string(),
         "--time-scale", "100", "--database", database, "--lease-seconds", "4"},
        1);
    pid_ = server.pid;
    out_ = server.readEnd;
    const std::string line = WaitForLine("http://");
    const std::size_t page = line.find("http://");
    port_ = static_cast<unsigned short>(std::stoi(line.substr(line.find(':', page + 7) + 1)));
  }
  ~SharedServer() {
    Kill(SIGKILL);
    ::close(out_);
  }
  SharedServer(const SharedServer&) = delete;
  SharedServer& operator=(const SharedServer&) = delete;

  unsigned short port() const { return port_; }
  // The first line from now on that holds `part` (empty once the deadline passed).
  std::string WaitForLine(const std::string& part) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    for (;;) {
      for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (line.find(part) != std::string::npos) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd readable{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return {};
      char buffer[512];
      const ssize_t got = ::read(out_, buffer, sizeof buffer);
      if (got <= 0) return {};
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
  }
  int Kill(int signal) { return EndProgram(pid_, signal); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  unsigned short port_ = 0;
  std::string pending_;
};

int RoundOf(const TableClient::State& state) {
  const std::string row = state.Row(4);
  return std::stoi(row.substr(10, 8));
}

// Ann hosts and Bob sits in seat 2 of a two-seat game, each answering their own prompts, up
// to the first roll of round `round`: the state at that prompt.
TableClient::State PlayToRound(TableClient& host, TableClient& bob, int round) {
  int handled = 0;
  for (int step = 0; step < 3000; ++step) {
    if (!host.WaitFor([&](const TableClient::State& s) {
          return !s.endWhy.empty() || (s.statuses > handled && Whose(s.status));
        })) {
      break;
    }
    TableClient::State seen = host.Snapshot();
    if (!seen.endWhy.empty()) break;
    handled = seen.statuses;
    const auto [who, verb] = *Whose(seen.status);
    if (verb == "roll" && RoundOf(seen) == round) return seen;
    TableClient& client = who == "Bob" || who == "seat 2" ? bob : host;
    const PlainPlayer player{"N", 2, "100", &client == &bob ? "Bob" : "Ann"};
    const std::optional<std::string> keys = PlainAnswer(player, who, verb, seen);
    if (!keys) {
      ADD_FAILURE() << "no answer for the prompt: " << who << " to " << verb;
      break;
    }
    client.Type(*keys);
  }
  ADD_FAILURE() << "the game did not reach round " << round;
  return host.Snapshot();
}

// What the board shows of round, bank, ante, and each seat's name and money.
std::vector<std::string> BoardOf(const TableClient::State& state) {
  return {state.Row(4), state.Row(5), state.Row(7).substr(0, 41), state.Row(8).substr(0, 41)};
}

// A PostgreSQL of the test's own with one database for two servers, and a folder for their
// data; none (and `whyNot` says why) where the machine has no PostgreSQL. A database that
// cannot be made leaves `uri` empty, which is a failure, not a reason to skip.
struct OneDatabase {
  static std::unique_ptr<OneDatabase> Start(std::string& whyNot) {
    auto made = std::make_unique<OneDatabase>();
    made->postgres = PostgresServer::Start(whyNot);
    if (!made->postgres) return nullptr;
    const std::string name = made->postgres->CreateDatabase(whyNot);
    if (!name.empty()) made->uri = made->postgres->Uri(name);
    return made;
  }
  std::unique_ptr<PostgresServer> postgres;
  std::string uri;
  e2e::ScratchDir scratch;
};

// The first server's end mid-game: killed (its lease lapses; the round's checkpoint is the
// game), or stopped (its table let go at once, with the game saved at the stop).
class TwoServersTest : public ::testing::TestWithParam<int> {};

TEST_P(TwoServersTest, AGameOfAServerThatEndsMidGameResumesOnTheOtherFromItsLastRound) {
  std::string whyNot;
  const std::unique_ptr<OneDatabase> shared = OneDatabase::Start(whyNot);
  if (!shared) GTEST_SKIP() << "no PostgreSQL for this test: " << whyNot;
  ASSERT_FALSE(shared->uri.empty()) << whyNot;
  const std::string& uri = shared->uri;
  SharedServer first(shared->scratch.path() / "one", uri);
  SharedServer second(shared->scratch.path() / "two", uri);

  const std::vector<LinkInfo> links = HostTable(first.port());
  const std::string hostToken = LinkOf(links, "Host").token;
  const std::string bobsToken = LinkOf(links, "Seat 2").token;
  TableClient::State atRound;
  {
    TableClient host(first.port(), hostToken);
    TableClient bob(first.port(), bobsToken);
    atRound = PlayToRound(host, bob, 2);
    ASSERT_EQ(RoundOf(atRound), 2);

    // While the first holds the table, the second sends its links there.
    TableClient early(second.port(), LinkOf(links, "Seat 3").token);
    ASSERT_TRUE(early.WaitFor([](const auto& s) { return s.closed; }));
    ASSERT_EQ(early.Snapshot().errors.size(), 1u);
    EXPECT_NE(early.Snapshot().errors[0].find("This table is played on another server (http://"),
              std::string::npos)
        << early.Snapshot().errors[0];

    // The round's checkpoint is in the database before its first roll prompt shows.
    OpenedDatabase db = OpenDatabase(uri, "");
    ASSERT_TRUE(db.status.ok) << db.status.error;
    DbRows rows = db.db->Run("SELECT checkpoint, checkpoint_round FROM game_tables");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(AsInt(rows.rows[0][1]), 2);
    GameSession saved;
    ASSERT_TRUE(DecodeSavedGame(AsBytes(rows.rows[0][0]), saved));
    EXPECT_EQ(saved.round, 2);
    EXPECT_EQ(saved.playerCount, 2);
    EXPECT_EQ(saved.Seat(1).name, "Ann");
    EXPECT_EQ(saved.Seat(2).name, "Bob");
    EXPECT_EQ(saved.Seat(1).money, MoneyOf(atRound, "Ann"));
    EXPECT_EQ(saved.Seat(2).money, MoneyOf(atRound, "Bob"));
    EXPECT_NE(atRound.Row(4).find(" " + std::to_string(saved.bank) + " "), std::string::npos);
    EXPECT_NE(atRound.Row(5).find(" " + std::to_string(saved.ante) + " "), std::string::npos);

    EXPECT_EQ(first.Kill(GetParam()), GetParam() == SIGKILL ? 128 + SIGKILL : 0);
  }
  // Its lease lapses or is let go; the second offers the table, and the host's link resumes
  // it there.
  EXPECT_NE(second.WaitForLine("has lapsed: its host's link resumes it here"), "");
  TableClient host(second.port(), hostToken);
  ASSERT_TRUE(host.WaitFor([](const auto& s) { return s.place == "host"; }));
  ASSERT_TRUE(host.WaitFor([](const auto& s) {
    return s.status.find("to press a key") != std::string::npos;
  })) << host.Snapshot().status;
  const int atTitle = host.Snapshot().statuses;
  host.Type(" ");
  // The host's display setting came with the table: the menu comes next, no colour question.
  ASSERT_TRUE(host.WaitFor([&](const auto& s) { return s.statuses > atTitle && Whose(s.status); }));
  EXPECT_EQ(Whose(host.Snapshot().status)->second, "choose from the menu")
      << host.Snapshot().status;
  host.Type("C");
  ASSERT_TRUE(host.WaitFor([](const auto& s) {
    const std::optional<std::pair<std::string, std::string>> whose = Whose(s.status);
    return whose && whose->second == "roll";
  })) << host.Snapshot().status;
  const TableClient::State resumed = host.Snapshot();
  EXPECT_EQ(BoardOf(resumed), BoardOf(atRound));
  EXPECT_EQ(Whose(resumed.status), Whose(atRound.status));
  EXPECT_EQ(LinkOf(resumed.links, "Seat 2").token, bobsToken);

  // Bob's link joins the game there too, and his seat is his.
  TableClient bob(second.port(), bobsToken);
  ASSERT_TRUE(bob.WaitFor([&](const auto& s) {
    return s.place == "seat" && s.haveGrid && s.version >= resumed.version;
  }));
  EXPECT_EQ(BoardOf(bob.Snapshot()), BoardOf(atRound));
}

// The open tables in the lobby of `port`, as the page reads them, by their ids.
std::map<std::string, json::object> LobbyOf(unsigned short port) {
  const HttpReply reply = HttpRequest(port, "GET", "/api/lobby");
  EXPECT_EQ(reply.status, 200) << reply.body;
  std::map<std::string, json::object> tables;
  if (reply.status != 200) return tables;
  const json::value answer = json::parse(reply.body);
  for (const json::value& table : answer.at("tables").as_array())
    tables[std::string(table.at("id").as_string())] = table.as_object();
  return tables;
}

std::vector<std::string> Names(const json::value& names) {
  std::vector<std::string> list;
  for (const json::value& name : names.as_array()) list.emplace_back(name.as_string());
  return list;
}

// A public table hosted on the first server, in round 2 with Ann and Bob: the second's lobby
// lists it as the first's does, and its Watch link, on the server the listing names, shows
// the game; the watcher is then counted in the second's lobby too.
TEST(TwoServersLobbyTest, ATableOfOneServerIsListedByTheOthersLobbyAndWatchedFromIt) {
  std::string whyNot;
  const std::unique_ptr<OneDatabase> shared = OneDatabase::Start(whyNot);
  if (!shared) GTEST_SKIP() << "no PostgreSQL for this test: " << whyNot;
  ASSERT_FALSE(shared->uri.empty()) << whyNot;
  const std::string& uri = shared->uri;
  SharedServer first(shared->scratch.path() / "one", uri);
  SharedServer second(shared->scratch.path() / "two", uri);

  const HttpReply hosted =
      HttpRequest(first.port(), "POST", "/api/host", R"({"visibility":"public"})");
  ASSERT_EQ(hosted.status, 200) << hosted.body;
  const json::value answer = json::parse(hosted.body);
  std::vector<LinkInfo> links;
  for (const json::value& entry : answer.at("links").as_array()) {
    const json::object& link = entry.as_object();
    links.push_back({std::string(link.at("label").as_string()),
                     std::string(link.at("token").as_string()),
                     std::string(link.at("code").as_string()), ""});
  }
  TableClient host(first.port(), LinkOf(links, "Host").token);
  TableClient bob(first.port(), LinkOf(links, "Seat 2").token);
  const TableClient::State atRound = PlayToRound(host, bob, 2);
  ASSERT_EQ(RoundOf(atRound), 2);

  std::map<std::string, json::object> listed = LobbyOf(second.port());
  ASSERT_EQ(listed.size(), 1u);
  const json::object there = listed.begin()->second;
  const json::object atHome = LobbyOf(first.port()).at(listed.begin()->first);
  EXPECT_EQ(Names(there.at("seated")), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(Names(there.at("seated")), Names(atHome.at("seated")));
  EXPECT_EQ(there.at("seats").as_int64(), 2);
  EXPECT_EQ(there.at("free").as_int64(), 0);
  EXPECT_EQ(there.at("watchers").as_int64(), 0);
  EXPECT_EQ(there.at("host"), atHome.at("host"));
  EXPECT_EQ(there.at("join").as_string(), "");  // no seat free
  EXPECT_EQ(there.at("watch").as_string(), LinkOf(links, "Watch").token);
  const std::string page = "http://127.0.0.1:" + std::to_string(first.port()) + "/";
  EXPECT_EQ(there.at("server").as_string(), page);
  EXPECT_EQ(atHome.at("server").as_string(), "");

  // The page's Watch goes to the server the listing names.
  const std::string server(there.at("server").as_string());
  const std::size_t colon = server.rfind(':');
  ASSERT_NE(colon, std::string::npos);
  const auto port = static_cast<unsigned short>(std::stoi(server.substr(colon + 1)));
  TableClient watcher(port, std::string(there.at("watch").as_string()));
  ASSERT_TRUE(watcher.WaitFor([](const auto& s) { return s.place == "watcher" && s.haveGrid; }))
      << (watcher.Snapshot().errors.empty() ? "" : watcher.Snapshot().errors[0]);
  EXPECT_EQ(BoardOf(watcher.Snapshot()), BoardOf(atRound));
  EXPECT_EQ(LobbyOf(second.port()).begin()->second.at("watchers").as_int64(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, TwoServersTest, ::testing::Values(SIGKILL, SIGTERM),
                         [](const auto& info) {
                           return info.param == SIGKILL ? "Killed" : "Stopped";
                         });

}  // namespace
}  // namespace vondalix::server::testing
