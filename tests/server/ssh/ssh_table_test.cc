// The server's SSH side as people use it: the OpenSSH client in a terminal of its own, read by
// libvterm, at tables of the real program on loopback.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "e2e/pty_session.h"
#include "e2e/scratch_dir.h"
#include "server/server_support.h"

namespace vondalix::server::testing {
namespace {

using e2e::PtySession;
using e2e::VirtualTerminal;

std::string SshProgram() {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::filesystem::path program = std::filesystem::path(folder) / "ssh";
    if (::access(program.c_str(), X_OK) == 0) return program.string();
  }
  return "ssh";
}

// `ssh -tt` to the server's lobby, with a known_hosts of its own that it fills itself.
std::unique_ptr<PtySession> Ssh(const e2e::ScratchDir& home, unsigned short port, int rows,
                                int cols) {
  e2e::SessionOptions options;
  options.argv = {SshProgram(),
                  "-tt",
                  "-F",
                  "/dev/null",
                  "-o",
                  "UserKnownHostsFile=" + (home.path() / "known_hosts").string(),
                  "-o",
                  "StrictHostKeyChecking=no",
                  "-o",
                  "BatchMode=yes",
                  "-o",
                  "LogLevel=ERROR",
                  "-p",
                  std::to_string(port),
                  "play@127.0.0.1"};
  options.workDir = home.path();
  options.rows = rows;
  options.cols = cols;
  return std::make_unique<PtySession>(options);
}

bool Shows(PtySession& ssh, std::string_view text) {
  return ssh.WaitUntil(
      [&](const VirtualTerminal& screen) { return screen.ContainsIgnoringBlanks(text); });
}

// The token in the page address that the lobby prints on the row of `label`.
std::string TokenOf(const VirtualTerminal& screen, const std::string& label) {
  for (int row = 1; row <= screen.rows(); ++row) {
    const std::string text = screen.Row(row);
    if (text.rfind("  " + label + " ", 0) != 0) continue;
    const std::size_t at = text.find("?table=");
    if (at != std::string::npos) return text.substr(at + 7, 32);
  }
  return {};
}

// The terminal shows the grid the watcher was sent, cell for cell (blinking cells may be in
// their hidden phase, and are left out).
bool SameGrid(const VirtualTerminal& screen, const TableClient::State& state) {
  for (int i = 0; i < 2000; ++i) {
    const int fg = state.attrs[i] & 31;
    const int bg = state.attrs[i] >> 5;
    if ((fg & 16) != 0) continue;
    const e2e::CellView cell = screen.Cell(i / 80 + 1, i % 80 + 1);
    // A blank shows no foreground.
    const bool foregroundShows = cell.ch != U' ';
    if (cell.ch != Cp437Glyph(state.chars[i]) || (foregroundShows && cell.fg != (fg & 15)) ||
        cell.bg != bg)
      return false;
  }
  return true;
}

// What a player types at a prompt, as the watcher's grid shows it.
std::string Answer(const std::string& who, const std::string& verb,
                   const TableClient::State& seen) {
  if (verb == "press a key" || verb == "read the notice") return " ";
  if (verb == "answer the colour question") return "y";
  if (verb == "choose from the menu") return "N";
  if (verb == "give the number of players") return "2";
  if (verb == "give the starting amount") return "10\r";
  if (verb == "give a name") return who == "the host" ? "Ann\r" : "Bob\r";
  if (verb == "roll") return "r";
  if (verb == "choose a die") return ChoosableDice(seen).substr(0, 1);
  if (verb == "answer the loan question") return "n";
  // All the winner's money: the other falls short and, refusing the loan, leaves.
  if (verb == "set the new ante") return std::to_string(MoneyOf(seen, who)) + "\r";
  if (verb == "answer Play Again") return "n";
  ADD_FAILURE() << "unexpected prompt: " << who << " to " << verb;
  return " ";
}

enum class Outcome { Ended, Stopped, Failed };

// A two-seat table played prompt by prompt: the host (Ann) at a terminal over SSH, Bob on
// the page's WebSocket, read by a watcher's WebSocket. At every prompt the terminal must show
// the watcher's grid before the answer goes.
struct TwoSeats {
  TableClient& watcher;
  PtySession& ssh;
  TableClient& bob;
  int handled = 0;
  int sshAnswers = 0;
  std::string menu = "N";

  // Until the table ends, or `stop` holds at a prompt.
  Outcome Play(
      const std::function<bool(const std::string& who, const std::string& verb)>& stop = nullptr) {
    for (int step = 0; step < 3000; ++step) {
      if (!watcher.WaitFor([&](const TableClient::State& s) {
            return !s.endWhy.empty() || (s.statuses > handled && Whose(s.status));
          })) {
        ADD_FAILURE() << "no prompt came";
        return Outcome::Failed;
      }
      const TableClient::State seen = watcher.Snapshot();
      if (!seen.endWhy.empty()) return Outcome::Ended;
      handled = seen.statuses;
      if (!ssh.WaitUntil([&](const VirtualTerminal& screen) { return SameGrid(screen, seen); })) {
        ADD_FAILURE() << "the terminal's grid differs from the watcher's at version "
                      << seen.version << "\n"
                      << ssh.Describe();
        return Outcome::Failed;
      }
      const auto [who, verb] = *Whose(seen.status);
      if (stop && stop(who, verb)) return Outcome::Stopped;
      std::string keys = Answer(who, verb, seen);
      if (verb == "choose from the menu") keys = menu;
      if (who == "the host" || who == "Ann") {
        ssh.Send(keys);
        ++sshAnswers;
      } else if (who == "seat 2" || who == "Bob") {
        bob.Type(keys);
      } else {
        ADD_FAILURE() << "nobody plays " << who;
        return Outcome::Failed;
      }
    }
    ADD_FAILURE() << "the game did not end";
    return Outcome::Failed;
  }
};

// The host at a terminal over SSH, Bob on the page's WebSocket: a whole game, the terminal's
// grid the watcher's at every prompt, and the terminal back in the lobby at the end.
TEST(SshTableTest, AHostOverSshAndASeatOnThePagePlayAGame) {
  ServerProcess server;
  e2e::ScratchDir home;
  auto ssh = Ssh(home, server.sshPort(), 25, 100);
  ASSERT_TRUE(Shows(*ssh, "Your choice:")) << ssh->Describe();
  ssh->Send("h");
  ASSERT_TRUE(Shows(*ssh, "Press Enter to sit down")) << ssh->Describe();
  const std::string seatToken = TokenOf(ssh->screen(), "Seat 2");
  const std::string watchToken = TokenOf(ssh->screen(), "Watch");
  ASSERT_EQ(seatToken.size(), 32u) << ssh->Describe();
  ASSERT_EQ(watchToken.size(), 32u) << ssh->Describe();
  ssh->Send("\r");

  TableClient watcher(server.port(), watchToken);
  TableClient bob(server.port(), seatToken);
  ASSERT_TRUE(watcher.WaitFor([](const auto& s) { return s.place == "watcher"; }));
  ASSERT_TRUE(bob.WaitFor([](const auto& s) { return s.place == "seat"; }));

  TwoSeats table{watcher, *ssh, bob};
  ASSERT_EQ(table.Play(), Outcome::Ended);
  EXPECT_GT(table.sshAnswers, 5);
  // The status was in the window's title, the 25 rows being the grid's.
  EXPECT_EQ(ssh->screen().Title().rfind("host (Ann)", 0), 0u) << ssh->screen().Title();
  EXPECT_GT(std::filesystem::file_size(server.data() / "kwfame.rdb"), 0u);
  // The table's end takes the terminal back to the lobby, with its word. (The lobby's first
  // menu is on the normal screen again too: the new one is the one below the word.)
  const std::string word = watcher.Snapshot().endText;
  ASSERT_FALSE(word.empty());
  ASSERT_TRUE(ssh->WaitUntil([&](const VirtualTerminal& screen) {
    const std::optional<e2e::Position> at = screen.Find(word);
    if (!at) return false;
    for (int row = at->row + 1; row <= screen.rows(); ++row)
      if (screen.Row(row).rfind("Your choice:", 0) == 0) return true;
    return false;
  })) << ssh->Describe();
  ssh->Send("q");
  EXPECT_EQ(ssh->WaitExit(), 0) << ssh->Describe();
}

// A seat joins by its short code at a terminal of 26 rows: its status goes on row 26, and the
// grid and status follow the host's moves on the page.
TEST(SshTableTest, ASeatJoinsByItsCodeWithItsStatusOnRow26) {
  ServerProcess server;
  e2e::ScratchDir home;
  const std::vector<LinkInfo> links = HostTable(server.port());
  TableClient host(server.port(), LinkOf(links, "Host").token);
  auto ssh = Ssh(home, server.sshPort(), 26, 80);
  ASSERT_TRUE(Shows(*ssh, "Your choice:")) << ssh->Describe();
  ssh->Send("j");
  ssh->Send(LinkOf(links, "Seat 2").code + "\r");
  ASSERT_TRUE(ssh->WaitUntil([](const VirtualTerminal& screen) {
    return screen.Row(26).rfind("seat 2", 0) == 0;
  })) << ssh->Describe();
  ASSERT_TRUE(host.WaitFor([](const auto& s) { return s.haveGrid; }));
  const TableClient::State title = host.Snapshot();
  ASSERT_TRUE(ssh->WaitUntil([&](const VirtualTerminal& screen) {
    return SameGrid(screen, title) && screen.Row(26).find("the host to") != std::string::npos;
  })) << ssh->Describe();
  // The seat's own keys at the host's prompt are dropped, with a note on its status line.
  ssh->Send("x");
  EXPECT_TRUE(ssh->WaitUntil([](const VirtualTerminal& screen) {
    return screen.Row(26).find("seat 2") == 0 &&
           screen.Row(26).find("dropped") != std::string::npos;
  })) << ssh->Describe();
  // An unknown code is refused at the lobby of another terminal.
  e2e::ScratchDir otherHome;
  auto other = Ssh(otherHome, server.sshPort(), 25, 80);
  ASSERT_TRUE(Shows(*other, "Your choice:")) << other->Describe();
  other->Send("jZZZZZZ\r");
  EXPECT_TRUE(Shows(*other, "Joining...")) << other->Describe();
  EXPECT_TRUE(other->WaitUntil([](const VirtualTerminal& screen) {
    int choices = 0;
    for (int row = 1; row <= screen.rows(); ++row)
      choices += screen.Row(row).find("Your choice:") != std::string::npos;
    return choices == 2;
  })) << other->Describe();
  EXPECT_TRUE(other->screen().ContainsIgnoringBlanks("No table has the code ZZZZZZ"))
      << other->Describe();
}

// The screen-reader lines, chosen at the lobby: the table's narrator says the game as lines,
// F2 says the last again to this terminal alone, and no escape sequence comes.
TEST(SshTableTest, ASeatHearsTheGameAsLines) {
  ServerProcess server;
  const std::vector<LinkInfo> links = HostTable(server.port());
  TableClient host(server.port(), LinkOf(links, "Host").token);
  e2e::ScratchDir home;
  auto ssh = Ssh(home, server.sshPort(), 25, 80);
  std::string seen;
  ssh->WatchOutput([&seen](std::string_view bytes) { seen.append(bytes); });
  ASSERT_TRUE(Shows(*ssh, "Your choice:")) << ssh->Describe();
  ssh->Send("r");
  ASSERT_TRUE(Shows(*ssh, "grid: on")) << ssh->Describe();
  ssh->Send("j" + LinkOf(links, "Seat 2").code + "\r");
  ASSERT_TRUE(Shows(*ssh, "At the table.")) << ssh->Describe();
  // The host's key at the title: the colour question is said.
  host.Type(" ");
  ASSERT_TRUE(Shows(*ssh, "Do you have a color monitor?")) << ssh->Describe();
  const std::uint64_t mark = ssh->BytesSeen();
  ssh->Send("\x1bOQ");  // F2: the last line again, to this terminal alone
  EXPECT_TRUE(ssh->WaitUntil(
      [](const VirtualTerminal& screen) {
        int times = 0;
        for (int row = 1; row <= screen.rows(); ++row)
          times += screen.Row(row).find("Do you have a color monitor?") != std::string::npos;
        return times >= 2;
      },
      e2e::WaitOptions{}.After(mark)))
      << ssh->Describe();
  // Only text, CR, LF, BS and BEL: the lines are for a screen reader.
  for (char c : seen) {
    const auto byte = static_cast<unsigned char>(c);
    ASSERT_TRUE(byte >= 0x20 || c == '\r' || c == '\n' || c == '\b' || c == '\a')
        << "a control byte " << static_cast<int>(byte) << " in the lines";
  }
}

// A second terminal for a seat that is taken takes it over; the first is told and closed.
TEST(SshTableTest, ANewerTerminalTakesTheSeatOver) {
  ServerProcess server;
  const std::vector<LinkInfo> links = HostTable(server.port());
  const std::string code = LinkOf(links, "Seat 2").code;
  e2e::ScratchDir home;
  auto older = Ssh(home, server.sshPort(), 26, 80);
  ASSERT_TRUE(Shows(*older, "Your choice:")) << older->Describe();
  older->Send("j" + code + "\r");
  ASSERT_TRUE(older->WaitUntil([](const VirtualTerminal& screen) {
    return screen.Row(26).rfind("seat 2", 0) == 0;
  })) << older->Describe();
  auto newer = Ssh(home, server.sshPort(), 26, 80);
  ASSERT_TRUE(Shows(*newer, "Your choice:")) << newer->Describe();
  newer->Send("j" + code + "\r");
  EXPECT_EQ(older->WaitExit(), 0) << older->Describe();
  EXPECT_TRUE(older->screen().ContainsIgnoringBlanks(
      "Another connection has taken this place at the table."))
      << older->Describe();
  // The server closed the channel and the client the connection, as after any session.
  EXPECT_FALSE(older->screen().ContainsIgnoringBlanks("closed by remote host"))
      << older->Describe();
  EXPECT_TRUE(newer->WaitUntil([](const VirtualTerminal& screen) {
    return screen.Row(26).rfind("seat 2", 0) == 0;
  })) << newer->Describe();
}

// SIGTERM during a game saves it; after a restart the host, back at a terminal with the host
// link's token, is shown the new table's links, and C continues the game with both seats.
TEST(SshTableTest, AStopSavesAndTheHostContinuesItOverSsh) {
  e2e::ScratchDir scratch;
  const std::filesystem::path data = scratch.path() / "data";
  e2e::ScratchDir home;
  std::string hostToken;
  {
    ServerProcess server({}, &data);
    auto ssh = Ssh(home, server.sshPort(), 25, 100);
    ASSERT_TRUE(Shows(*ssh, "Your choice:")) << ssh->Describe();
    ssh->Send("h");
    ASSERT_TRUE(Shows(*ssh, "Press Enter to sit down")) << ssh->Describe();
    hostToken = TokenOf(ssh->screen(), "Host");
    const std::string seatToken = TokenOf(ssh->screen(), "Seat 2");
    const std::string watchToken = TokenOf(ssh->screen(), "Watch");
    ssh->Send("\r");
    TableClient watcher(server.port(), watchToken);
    TableClient bob(server.port(), seatToken);
    TwoSeats table{watcher, *ssh, bob};
    int rolls = 0;
    ASSERT_EQ(table.Play([&rolls](const std::string&, const std::string& verb) {
      return verb == "roll" && ++rolls == 3;
    }),
              Outcome::Stopped);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    EXPECT_EQ(ssh->WaitExit(), 0) << ssh->Describe();
  }
  ServerProcess server({}, &data);
  auto ssh = Ssh(home, server.sshPort(), 25, 100);
  ASSERT_TRUE(Shows(*ssh, "Your choice:")) << ssh->Describe();
  ssh->Send("j" + hostToken + "\r");
  ASSERT_TRUE(Shows(*ssh, "Press Enter to sit down at your table.")) << ssh->Describe();
  const std::string seatToken = TokenOf(ssh->screen(), "Seat 2");
  const std::string watchToken = TokenOf(ssh->screen(), "Watch");
  ASSERT_EQ(seatToken.size(), 32u) << ssh->Describe();
  ssh->Send("\r");
  TableClient watcher(server.port(), watchToken);
  TableClient bob(server.port(), seatToken);
  TwoSeats table{watcher, *ssh, bob};
  table.menu = "C";
  ASSERT_EQ(table.Play([](const std::string&, const std::string& verb) { return verb == "roll"; }),
            Outcome::Stopped);
  // The saved seats on the board.
  EXPECT_EQ(ssh->screen().Text(7, 3, 4), "Ann ") << ssh->Describe();
  EXPECT_EQ(ssh->screen().Text(8, 3, 4), "Bob ") << ssh->Describe();
}

// The host's switch over SSH: P at the links keeps the table's recording private, and again
// lists it. Two tables played into their second round, the server stopped and started again:
// the private one is listed and served only with its host's link, the other to anyone.
TEST(SshTableTest, TheHostsSwitchAtTheLinksKeepsTheRecordingPrivate) {
  struct Case {
    const char* keys;
    const char* shown;  // the switch's line after them
    bool isPrivate;
  };
  const Case cases[] = {
      {"p", "P  Keep the recording private: on", true},
      {"pP", "P  Keep the recording private: off", false},
  };
  e2e::ScratchDir scratch;
  const std::filesystem::path data = scratch.path() / "data";
  e2e::ScratchDir home;
  std::vector<std::string> hostTokens;
  {
    ServerProcess server({}, &data);
    std::vector<std::unique_ptr<PtySession>> terminals;
    std::vector<std::unique_ptr<TableClient>> clients;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.keys);
      auto ssh = Ssh(home, server.sshPort(), 25, 100);
      ASSERT_TRUE(Shows(*ssh, "Your choice:")) << ssh->Describe();
      ssh->Send("h");
      ASSERT_TRUE(Shows(*ssh, "P  Keep the recording private: off")) << ssh->Describe();
      hostTokens.push_back(TokenOf(ssh->screen(), "Host"));
      const std::string seatToken = TokenOf(ssh->screen(), "Seat 2");
      const std::string watchToken = TokenOf(ssh->screen(), "Watch");
      for (const char key : std::string(c.keys)) {
        ssh->Send(std::string(1, key));
        ASSERT_TRUE(Shows(*ssh, key == 'p' ? "private: only you, its players and the host's link"
                                           : "listed for everyone to watch"))
            << ssh->Describe();
      }
      // The last prompt, below the switch as it stands.
      ASSERT_TRUE(ssh->WaitUntil([&](const VirtualTerminal& screen) {
        for (int row = screen.rows(); row > 1; --row) {
          if (screen.Row(row).rfind("Press Enter to sit down", 0) == 0)
            return screen.Row(row - 1).find(c.shown) != std::string::npos;
        }
        return false;
      })) << ssh->Describe();
      ssh->Send("\r");
      auto watcher = std::make_unique<TableClient>(server.port(), watchToken);
      auto bob = std::make_unique<TableClient>(server.port(), seatToken);
      TwoSeats table{*watcher, *ssh, *bob};
      int rolls = 0;
      ASSERT_EQ(table.Play([&rolls](const std::string&, const std::string& verb) {
        return verb == "roll" && ++rolls == 3;
      }),
                Outcome::Stopped);
      terminals.push_back(std::move(ssh));
      clients.push_back(std::move(watcher));
      clients.push_back(std::move(bob));
    }
    EXPECT_EQ(server.Stop(SIGTERM), 0);
  }
  ServerProcess server({}, &data);
  const auto listed = [&](const std::string& query) {
    const HttpReply reply = HttpRequest(server.port(), "GET", "/api/recordings" + query);
    EXPECT_EQ(reply.status, 200);
    return boost::json::parse(reply.body).as_object().at("recordings").as_array();
  };
  ASSERT_EQ(listed("").size(), 1u) << "the listed table's alone";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].keys);
    const std::string query = "?token=" + hostTokens[i];
    std::string id;
    for (const boost::json::value& entry : listed(query)) {
      if (entry.at("private").as_bool() == cases[i].isPrivate)
        id = boost::json::value_to<std::string>(entry.at("id"));
    }
    ASSERT_EQ(id.size(), 16u);
    const std::string cast = "/recordings/" + id + ".cast";
    EXPECT_EQ(HttpRequest(server.port(), "GET", cast).status, cases[i].isPrivate ? 404 : 200);
    EXPECT_EQ(HttpRequest(server.port(), "GET", cast + query).status, 200);
  }
}

// SIGTERM with a terminal at a table: the game is saved, the terminal told so and bid
// farewell, and the program ends cleanly.
TEST(SshTableTest, StoppingTheServerSavesTheTableAndTellsTheTerminal) {
  ServerProcess server;
  e2e::ScratchDir home;
  auto ssh = Ssh(home, server.sshPort(), 25, 80);
  ASSERT_TRUE(Shows(*ssh, "Your choice:")) << ssh->Describe();
  ssh->Send("h");
  ASSERT_TRUE(Shows(*ssh, "Press Enter to sit down")) << ssh->Describe();
  ssh->Send("\r");
  ASSERT_TRUE(Shows(*ssh, "Press any key to continue")) << ssh->Describe();
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  EXPECT_EQ(ssh->WaitExit(), 0) << ssh->Describe();
  EXPECT_TRUE(ssh->screen().ContainsIgnoringBlanks("The table server is stopping."))
      << ssh->Describe();
}

}  // namespace
}  // namespace vondalix::server::testing
