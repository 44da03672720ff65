// Attacks on a real server over loopback, as a table of cases: each attack, and what must
// happen. The server is started for each case with the limits it sets low.

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/db/database.h"
#include "server/db/postgres_server.h"
#include "server/db/result_spool.h"
#include "server/db/result_store.h"
#include "server/server_support.h"
#include "server/table_driver.h"

namespace vondalix::server::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A plain TCP connection to loopback, for the requests that no well-behaved client sends.
class RawConnection {
 public:
  explicit RawConnection(unsigned short port)
      : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(RawConnection&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), connected_(other.connected_) {}
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  RawConnection& operator=(RawConnection&&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }
  // False once the server has closed its side.
  bool Send(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  // Reads what has come within `wait`: false once the server has closed (or reset) its side.
  bool Take(std::chrono::milliseconds wait) {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0) return true;
    char bytes[4096];
    const ssize_t got = ::recv(fd_, bytes, sizeof bytes, 0);
    if (got <= 0) return false;
    received_.append(bytes, static_cast<std::size_t>(got));
    return true;
  }
  // Everything the server sends until it closes: false if it had not within the deadline.
  bool ReadToClose() {
    const auto until = Clock::now() + kDeadline;
    while (Clock::now() < until) {
      if (!Take(std::chrono::milliseconds(500))) return true;
    }
    return false;
  }
  const std::string& received() const { return received_; }

 private:
  int fd_;
  bool connected_ = false;
  std::string received_;
};

// The status of an HTTP answer's first line ("HTTP/1.1 413 ..."), 0 for none.
int StatusOf(const std::string& reply) {
  if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
  return std::stoi(reply.substr(9, 3));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool SaidByServer(const TableClient::State& s, const std::string& text) {
  return std::ranges::any_of(s.errors, [&](const std::string& e) { return Contains(e, text); });
}

bool AtTitle(const TableClient::State& s) {
  return s.haveGrid && Contains(s.Row(13), "Press any key to continue");
}

// Sends `whole` at once, then `request` one byte at a time, each once nothing has come back
// for a while, until the server closes the connection: what it answered, or nothing if it let
// the request through.
std::string Dribble(unsigned short port, const std::string& whole, const std::string& request) {
  RawConnection connection(port);
  EXPECT_TRUE(connection.connected());
  connection.Send(whole);
  const auto until = Clock::now() + kDeadline;
  for (std::size_t at = 0; at < request.size() && Clock::now() < until; ++at) {
    if (!connection.Send(request.substr(at, 1)) || !connection.Take(std::chrono::milliseconds(50)))
      return connection.received().empty() ? "closed" : connection.received();
  }
  return "";
}

// The answer to one request sent whole, up to the server's close.
std::string SendWhole(unsigned short port, const std::string& request) {
  RawConnection connection(port);
  EXPECT_TRUE(connection.connected());
  connection.Send(request);
  EXPECT_TRUE(connection.ReadToClose());
  return connection.received();
}

const std::string kGet = "GET /api/server HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Whether a connection answers one more request while the others are refused.
bool Answers(RawConnection& connection) {
  if (!connection.Send(kGet)) return false;
  const auto until = Clock::now() + kDeadline;
  while (Clock::now() < until && !Contains(connection.received(), "\"server\"")) {
    if (!connection.Take(std::chrono::milliseconds(500))) break;
  }
  return Contains(connection.received(), "\"server\"");
}

// The descriptors the test needs for itself, or why it cannot have them.
std::string RaiseFileLimit(rlim_t needed) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return "getrlimit failed";
  if (files.rlim_cur >= needed) return "";
  files.rlim_cur = needed;
  if (files.rlim_max < needed) files.rlim_max = needed;  // root may
  if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
    return "cannot raise RLIMIT_NOFILE to " + std::to_string(needed);
  return "";
}

// ---- The attacks.

// Guessed tokens are refused as unknown; guessing on is refused for the address's rate, even
// with a token that is right.
void GuessedTokens(ServerProcess& server) {
  const std::vector<LinkInfo> links = HostTable(server.port());               // request 1 of 5
  for (const char* guess : {"00000000000000000000000000000000", "ABCDEF"}) {  // 2 and 3
    TableClient guessing(server.port(), guess);
    ASSERT_TRUE(guessing.WaitFor([](const auto& s) { return s.closed; }));
    EXPECT_TRUE(SaidByServer(guessing.Snapshot(), "This link is not known here"));
    EXPECT_FALSE(guessing.Snapshot().haveGrid);
  }
  EXPECT_EQ(HttpRequest(server.port(), "GET", "/api/links?host=" + std::string(32, 'f')).status,
            404);                                                  // 4
  TableClient seat(server.port(), LinkOf(links, "Seat 2").token);  // 5: still taken
  ASSERT_TRUE(seat.WaitFor([](const auto& s) { return s.place == "seat"; }));
  TableClient watcher(server.port(), LinkOf(links, "Watch").token);  // 6: over the rate
  ASSERT_TRUE(watcher.WaitFor([](const auto& s) { return s.closed; }));
  const TableClient::State refused = watcher.Snapshot();
  EXPECT_FALSE(refused.haveGrid);
  EXPECT_TRUE(SaidByServer(refused, "Too many requests from your address; try again in"));
  EXPECT_EQ(refused.closeCode, 1013);  // "try again later"
  EXPECT_TRUE(Contains(refused.closeReason, "Too many requests from your address"));
  const HttpReply api = HttpRequest(server.port(), "GET", "/api/links?host=x");
  EXPECT_EQ(api.status, 429);
  EXPECT_TRUE(Contains(api.body, "Too many requests from your address")) << api.body;
}

// The links of a table whose game has ended are used up, the host's too.
void ReusedTokens(ServerProcess& server) {
  const std::vector<LinkInfo> links = HostTable(server.port());
  {
    TableClient host(server.port(), LinkOf(links, "Host").token);
    ASSERT_TRUE(host.WaitFor(AtTitle));
    host.Type(" ");
    ASSERT_TRUE(host.WaitFor(
        [](const auto& s) { return Contains(s.status, "to answer the colour question"); }));
    host.Type("y");
    ASSERT_TRUE(
        host.WaitFor([](const auto& s) { return Contains(s.status, "to choose from the menu"); }));
    host.Type("Q");  // the game ends, without a result
    ASSERT_TRUE(host.WaitFor([](const auto& s) { return s.closed; }));
  }
  for (const char* label : {"Seat 2", "Watch", "Host"}) {
    SCOPED_TRACE(label);
    TableClient late(server.port(), LinkOf(links, label).token);
    ASSERT_TRUE(late.WaitFor([](const auto& s) { return s.closed; }));
    EXPECT_FALSE(late.Snapshot().haveGrid);
    EXPECT_TRUE(SaidByServer(late.Snapshot(), "This table has ended."));
  }
}

// At the menu, a watcher's Q would end the game: it never reaches it. Nor do its other keys.
void WatchersKeys(ServerProcess& server) {
  const std::vector<LinkInfo> links = HostTable(server.port());
  TableClient host(server.port(), LinkOf(links, "Host").token);
  ASSERT_TRUE(host.WaitFor(AtTitle));
  host.Type(" ");
  ASSERT_TRUE(host.WaitFor(
      [](const auto& s) { return Contains(s.status, "to answer the colour question"); }));
  host.Type("y");
  ASSERT_TRUE(
      host.WaitFor([](const auto& s) { return Contains(s.status, "to choose from the menu"); }));
  TableClient watcher(server.port(), LinkOf(links, "Watch").token);
  ASSERT_TRUE(watcher.WaitFor([](const auto& s) { return s.place == "watcher" && s.haveGrid; }));
  const std::uint64_t version = host.Snapshot().version;
  watcher.Type("QqNP\r");
  watcher.Key(27);
  ASSERT_TRUE(watcher.WaitFor(
      [](const auto& s) { return Contains(s.status, "watchers' keys do not reach the game"); }));
  // The host's own key still answers the menu, which the watcher's left as it was.
  EXPECT_EQ(host.Snapshot().version, version);
  host.Type("N");
  EXPECT_TRUE(host.WaitFor(
      [](const auto& s) { return Contains(s.status, "to give the number of players"); }));
  EXPECT_FALSE(host.Snapshot().closed);
}

// One watcher more than the table takes is told so; a place given back is taken again.
void TooManyWatchers(ServerProcess& server) {
  const std::vector<LinkInfo> links = HostTable(server.port());
  const std::string& watch = LinkOf(links, "Watch").token;
  auto first = std::make_unique<TableClient>(server.port(), watch);
  TableClient second(server.port(), watch);
  for (TableClient* client : {first.get(), &second})
    ASSERT_TRUE(client->WaitFor([](const auto& s) { return s.place == "watcher"; }));
  {
    TableClient third(server.port(), watch);
    ASSERT_TRUE(third.WaitFor([](const auto& s) { return s.closed; }));
    EXPECT_TRUE(SaidByServer(third.Snapshot(),
                             "No more watchers for this table (2 at most); try again later."));
    EXPECT_FALSE(third.Snapshot().haveGrid);
  }
  first.reset();
  // Its leaving is counted on the table's thread: the next one is let in once it is.
  const auto until = Clock::now() + kDeadline;
  bool taken = false;
  while (!taken && Clock::now() < until) {
    TableClient again(server.port(), watch);
    ASSERT_TRUE(again.WaitFor([](const auto& s) { return s.closed || s.place == "watcher"; }));
    taken = again.Snapshot().place == "watcher";
  }
  EXPECT_TRUE(taken);
}

// A third table within the address's rate is refused, with when to try again.
void TooManyTables(ServerProcess& server) {
  EXPECT_EQ(HostTable(server.port()).size(), 7u);
  EXPECT_EQ(HostTable(server.port()).size(), 7u);
  const std::string reply =
      SendWhole(server.port(), "POST /api/host HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(StatusOf(reply), 429) << reply;
  EXPECT_TRUE(Contains(reply, "Retry-After: 300")) << reply;
  EXPECT_TRUE(Contains(reply, "Too many new tables from your address; try again in 5 minutes."))
      << reply;
}

// The keys of all an address's connections share its bucket: beyond it, each connection's
// keys are dropped with the address's line, however few it sent itself.
void KeysOfOneAddress(ServerProcess& server) {
  const std::vector<LinkInfo> links = HostTable(server.port());
  TableClient seat(server.port(), LinkOf(links, "Seat 2").token);
  TableClient watcher(server.port(), LinkOf(links, "Watch").token);
  ASSERT_TRUE(seat.WaitFor([](const auto& s) { return s.place == "seat"; }));
  ASSERT_TRUE(watcher.WaitFor([](const auto& s) { return s.place == "watcher"; }));
  const std::string line =
      "Keys too fast from your address (5, then 1 every 12 seconds): some were dropped.";
  seat.Type("xxxxxx");  // the sixth is over
  ASSERT_TRUE(seat.WaitFor([&](const auto& s) { return SaidByServer(s, line); }));
  watcher.Type("x");  // its first
  ASSERT_TRUE(watcher.WaitFor([&](const auto& s) { return SaidByServer(s, line); }));
  EXPECT_FALSE(Contains(watcher.Snapshot().status, "watchers' keys do not reach the game"));
}

// A WebSocket message over the limit is told, and closes its connection as "too big".
void OversizeMessage(ServerProcess& server) {
  const std::vector<LinkInfo> links = HostTable(server.port());
  TableClient seat(server.port(), LinkOf(links, "Seat 2").token);
  ASSERT_TRUE(seat.WaitFor([](const auto& s) { return s.place == "seat"; }));
  seat.SendText("{\"t\":\"key\",\"k\":32," + std::string(5000, ' ') + "}");
  ASSERT_TRUE(seat.WaitFor([](const auto& s) { return s.closed; }));
  const TableClient::State state = seat.Snapshot();
  EXPECT_TRUE(SaidByServer(state, "Message too long (4096 bytes at most); connection closed."));
  EXPECT_EQ(state.closeCode, 1009);
  EXPECT_EQ(state.closeReason, "Message too long (4096 bytes at most); connection closed.");
}

// Headers or a body over the limit are refused with 413 and the limit's line.
void OversizeRequests(ServerProcess& server) {
  const std::string headers = SendWhole(
      server.port(),
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(20000, 'a') + "\r\n\r\n");
  EXPECT_EQ(StatusOf(headers), 413) << headers;
  EXPECT_TRUE(Contains(headers, "Request too large (16384 bytes at most)."));
  const std::string body = SendWhole(server.port(),
                                     "POST /api/host HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                     "Content-Length: 20000\r\n\r\n" +
                                         std::string(20000, 'b'));
  EXPECT_EQ(StatusOf(body), 413) << body;
  EXPECT_TRUE(Contains(body, "Request too large (16384 bytes at most)."));
}

// Headers dribbled a byte at a time are cut off at the header timeout with 408; so is a body.
void SlowLoris(ServerProcess& server) {
  const std::string headers = Dribble(
      server.port(), "", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(5000, 'a'));
  EXPECT_EQ(StatusOf(headers), 408) << headers;
  EXPECT_TRUE(Contains(headers, "Request headers not received within 1 second."));
  const std::string body = Dribble(server.port(),
                                   "POST /api/host HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Length: 4000\r\n\r\n",
                                   std::string(4000, 'b'));
  EXPECT_EQ(StatusOf(body), 408) << body;
  EXPECT_TRUE(Contains(body, "Request body not received within 1 second."));
  // The server itself answers on.
  EXPECT_EQ(HttpRequest(server.port(), "GET", "/api/server").status, 200);
}

// 10,000 connections from one address: the first 20 are served throughout, every other is
// closed (the first few of each wave told why), and a slot given back is taken again.
void TenThousandConnections(ServerProcess& server) {
  constexpr int kCap = 20;
  constexpr int kFlood = 10'000;
  constexpr int kWave = 500;  // within the listening queue
  if (const std::string why = RaiseFileLimit(kFlood + kCap + 256); !why.empty())
    GTEST_SKIP() << why;
  std::vector<RawConnection> served;
  for (int i = 0; i < kCap; ++i) {
    served.emplace_back(server.port());
    ASSERT_TRUE(Answers(served.back())) << "connection " << i;
  }
  int told = 0;
  for (int start = 0; start < kFlood; start += kWave) {
    std::vector<RawConnection> wave;
    wave.reserve(kWave);
    for (int i = 0; i < kWave; ++i) {
      wave.emplace_back(server.port());
      ASSERT_TRUE(wave.back().connected());
      wave.back().Send(kGet);
    }
    for (RawConnection& connection : wave) {
      ASSERT_TRUE(connection.ReadToClose()) << "a connection over the cap stayed open";
      if (connection.received().empty()) continue;
      EXPECT_EQ(StatusOf(connection.received()), 503) << connection.received();
      EXPECT_TRUE(Contains(connection.received(),
                           "Too many connections from your address (20 at most); close one and "
                           "try again."));
      ++told;
    }
  }
  EXPECT_GT(told, 0);
  for (RawConnection& connection : served) EXPECT_TRUE(Answers(connection));
  served.pop_back();
  // The slot given back is counted once the server has seen the close.
  const auto until = Clock::now() + kDeadline;
  bool taken = false;
  while (!taken && Clock::now() < until) {
    RawConnection again(server.port());
    taken = Answers(again);
  }
  EXPECT_TRUE(taken);
}

// One request on `connection` from the client that `forwardedFor` names: its reply.
std::string AskAs(RawConnection& connection, const std::string& forwardedFor) {
  connection.Send("GET /api/server HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Forwarded-For: " +
                  forwardedFor + "\r\n\r\n");
  const auto until = Clock::now() + kDeadline;
  while (Clock::now() < until && !Contains(connection.received(), "}")) {
    if (!connection.Take(std::chrono::milliseconds(500))) break;
  }
  return connection.received();
}

// Behind the trusted proxy, each client it names has its own cap: the proxy's connections
// are not all one address's.
void ProxiedClients(ServerProcess& server) {
  RawConnection ann(server.port());
  RawConnection bob(server.port());
  RawConnection annAgain(server.port());
  EXPECT_EQ(StatusOf(AskAs(ann, "198.51.100.7, 10.0.0.1")), 200);
  EXPECT_EQ(StatusOf(AskAs(bob, "10.0.0.2")), 200);
  const std::string refused = AskAs(annAgain, "10.0.0.1");
  EXPECT_EQ(StatusOf(refused), 503) << refused;
  EXPECT_TRUE(Contains(refused, "Too many connections from your address (1 at most)"));
}

// A client that is no trusted proxy cannot name another: its X-Forwarded-For counts nothing.
void ForgedForwardedFor(ServerProcess& server) {
  RawConnection first(server.port());
  EXPECT_EQ(StatusOf(AskAs(first, "10.0.0.1")), 200);
  RawConnection second(server.port());
  const std::string refused = AskAs(second, "10.0.0.2");
  EXPECT_EQ(StatusOf(refused), 503) << refused;
  EXPECT_TRUE(Contains(refused, "Too many connections from your address (1 at most)"));
}

// The SSH side counts with the others: a terminal beyond the address's cap is told why.
void SshBeyondTheCap(ServerProcess& server) {
  RawConnection page(server.port());  // the one connection, served
  ASSERT_TRUE(Answers(page));
  const SpawnedProgram ssh = SpawnWithPipe(
      {"/usr/bin/ssh", "-T", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
       "UserKnownHostsFile=/dev/null", "-p", std::to_string(server.sshPort()), "play@127.0.0.1"},
      2);
  std::string said;
  char bytes[512];
  for (ssize_t got; (got = ::read(ssh.readEnd, bytes, sizeof bytes)) > 0;)
    said.append(bytes, static_cast<std::size_t>(got));
  ::close(ssh.readEnd);
  int status = 0;
  ::waitpid(ssh.pid, &status, 0);
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Contains(
      said, "Too many connections from your address (1 at most); close one and try again."))
      << said;
}

// A client that connects to SSH and says nothing is let go at the log-in timeout.
void SilentSshClient(ServerProcess& server) {
  RawConnection connection(server.sshPort());
  ASSERT_TRUE(connection.connected());
  EXPECT_TRUE(connection.ReadToClose());
  EXPECT_TRUE(Contains(connection.received(), "SSH-2.0-")) << connection.received();
}

struct Attack {
  const char* name;
  const char* mustHappen;
  std::vector<std::string> options;
  void (*run)(ServerProcess&);
};

const Attack kAttacks[] = {
    {"GuessedTokens",
     "a guessed token is refused; guessing on is refused for the rate",
     {"--lobby-rate-per-address", "5/3600"},
     GuessedTokens},
    {"ReusedTokens", "an ended table's links are refused", {}, ReusedTokens},
    {"WatchersKeys", "a watcher's keys never reach the game", {}, WatchersKeys},
    {"TooManyWatchers",
     "a watcher beyond the table's cap is told so",
     {"--max-watchers-per-table", "2"},
     TooManyWatchers},
    {"TooManyTables",
     "a table beyond the address's rate is refused with 429",
     {"--table-rate-per-address", "2/600"},
     TooManyTables},
    {"KeysOfOneAddress",
     "keys beyond the address's rate are dropped, whichever connection",
     {"--key-rate-per-address", "5/60"},
     KeysOfOneAddress},
    {"OversizeMessage", "a message over the limit is told and closed", {}, OversizeMessage},
    {"OversizeRequests", "headers or a body over the limit get 413", {}, OversizeRequests},
    {"SlowLoris",
     "dribbled headers or body get 408 at their timeout",
     {"--header-timeout", "1", "--body-timeout", "1"},
     SlowLoris},
    {"TenThousandConnections",
     "connections beyond the address's cap are closed",
     {"--max-connections-per-address", "20", "--header-timeout", "600"},
     TenThousandConnections},
    {"ProxiedClients",
     "the clients a trusted proxy names are capped each on their own",
     {"--trusted-proxy", "127.0.0.1", "--max-connections-per-address", "1"},
     ProxiedClients},
    {"ForgedForwardedFor",
     "another client's X-Forwarded-For is ignored",
     {"--trusted-proxy", "127.0.0.2", "--max-connections-per-address", "1"},
     ForgedForwardedFor},
    {"SshBeyondTheCap",
     "a terminal beyond the address's cap is told why",
     {"--max-connections-per-address", "1"},
     SshBeyondTheCap},
    {"SilentSshClient",
     "a silent SSH client is closed at the log-in timeout",
     {"--ssh-login-timeout", "1"},
     SilentSshClient},
};

class AttackTest : public ::testing::TestWithParam<Attack> {};

TEST_P(AttackTest, IsRefusedAsItMustBe) {
  const Attack& attack = GetParam();
  SCOPED_TRACE(attack.mustHappen);
  ServerProcess server(attack.options);
  attack.run(server);
  // Whatever was tried, the server is still there for the next one, and stops cleanly.
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(Attacks, AttackTest, ::testing::ValuesIn(kAttacks),
                         [](const auto& info) { return std::string(info.param.name); });

// Waits until `file` is gone from its folder, on the folder's inotify events.
bool WaitUntilGone(const std::filesystem::path& file) {
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0) return false;
  ::inotify_add_watch(watch, file.parent_path().c_str(), IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
  const auto until = Clock::now() + kDeadline;
  bool gone = !std::filesystem::exists(file);
  while (!gone && Clock::now() < until) {
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 1000) > 0) {
      char events[4096];
      (void)!::read(watch, events, sizeof events);
    }
    gone = !std::filesystem::exists(file);
  }
  ::close(watch);
  return gone;
}

// The database goes away mid-game (its server stopped): the table plays on to its end, the
// result waits in the spool and everyone is told; once the database is back, the running
// server enters it, seats and all. (Not in the table: its PostgreSQL is started first.)
TEST(DatabaseAttackTest, ADatabaseGoneMidGameLosesNothingOnceItIsBack) {
  std::string whyNot;
  std::unique_ptr<PostgresServer> postgres = PostgresServer::Start(whyNot);
  if (!postgres) GTEST_SKIP() << "no PostgreSQL for this test: " << whyNot;
  const std::string database = postgres->CreateDatabase(whyNot);
  ASSERT_FALSE(database.empty()) << whyNot;
  const std::vector<std::string> options = {"--database", postgres->Uri(database), "--spool-retry",
                                            "0.2"};
  e2e::ScratchDir scratch;
  const std::filesystem::path data = scratch.path() / "data";
  std::filesystem::create_directory(data);
  std::filesystem::permissions(data, std::filesystem::perms::owner_all);
  {
    ServerProcess server(options, &data);
    const std::vector<LinkInfo> links = HostTable(server.port());
    TableClient host(server.port(), LinkOf(links, "Host").token);
    TableClient bob(server.port(), LinkOf(links, "Seat 2").token);
    ASSERT_TRUE(PlayToBobsRoll(host, bob));
    ASSERT_TRUE(postgres->Stop());
    TableDriver driver(host, {&bob},
                       {{"the host", &host}, {"Ann", &host}, {"seat 2", &bob}, {"Bob", &bob}}, 2);
    driver.names_ = {{"the host", "Ann"}, {"seat 2", "Bob"}};
    EXPECT_FALSE(driver.Play());  // played to its end
    for (TableClient* client : {&host, &bob}) {
      ASSERT_TRUE(client->WaitFor([](const auto& s) { return s.closed; }));
      EXPECT_TRUE(Contains(client->Snapshot().endText, "this result waits and will be entered"))
          << client->Snapshot().endText;
    }
    std::ifstream spool(data / kResultSpoolFile);
    std::string line;
    EXPECT_TRUE(std::getline(spool, line));
    EXPECT_FALSE(std::getline(spool, line));
    ASSERT_TRUE(postgres->Restart());
    EXPECT_TRUE(WaitUntilGone(data / kResultSpoolFile));
    EXPECT_EQ(server.Stop(SIGTERM), 0);
  }
  OpenedDatabase opened = OpenDatabase(postgres->Uri(database), data.string());
  ASSERT_TRUE(opened.status.ok) << opened.status.error;
  DatabaseResultStore store(*opened.db);
  const ResultList results = store.BestResults(10);
  ASSERT_EQ(results.results.size(), 1u);
  EXPECT_EQ(results.results[0].playerCount, 2);
  ASSERT_EQ(results.results[0].seats.size(), 2u);
  EXPECT_EQ(results.results[0].seats[0].name, "Ann");
  EXPECT_EQ(results.results[0].seats[1].name, "Bob");
}

}  // namespace
}  // namespace vondalix::server::testing
