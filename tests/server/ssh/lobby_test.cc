/*
 * Drives the text lobby of an SSH connection key by key and compares what it writes, mostly to the
 * byte. Press returns text for the terminal and, when the server has something to do, a request.
 * The tests then play the server and answer with Hosted, Refused, Listed or Back, which return the
 * next text. The lobby is a state machine: what a key does depends on the step it is at, and
 * Refused and Hosted write nothing when no answer is awaited. So each test calls Start first and
 * keeps requests and answers in turn.
 */
#include "server/ssh/lobby.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vondalix::server {
namespace {

constexpr Key kEnter = Key::Char(keys::kEnter);
constexpr Key kEsc = Key::Char(keys::kEscape);
constexpr Key kBackspace = Key::Char(keys::kBackspace);

// A terminal that can place text, so the menu offers the switch between grid and lines. The
// function makes a link's web address from its token: token h1 gives an address ending in #h1.
LobbyOptions Options() {
  return {true, "xterm-256color", "ssh -p 2222 play@127.0.0.1",
          [](const Link& link) { return "http://127.0.0.1:8080/#" + link.token; }, ""};
}

// The menu as it stands at first, with the lines off; a case that switches them on has to spell
// the menu out again. It begins with a line break, which gives an empty line after text that has
// ended its own line.
const char* const kMenu =
    "\r\n"
    "  H  Host a table, reached by its links\r\n"
    "  O  Host an open table, listed for anyone to join\r\n"
    "  L  List the open tables\r\n"
    "  J  Join or watch a table with its code\r\n"
    "  R  Screen-reader lines instead of the grid: off\r\n"
    "  Q  Leave\r\n"
    "Your choice: ";

// What the lobby wrote for a run of keys, and the last request it made.
struct Typed {
  std::string text;
  std::optional<LobbyRequest> request;
};

// A press without a request does not clear an earlier one, so the request survives keys typed
// after it. The texts are joined in order, which makes echo and answer one string.
Typed Type(SshLobby& lobby, const std::vector<Key>& keys) {
  Typed typed;
  for (Key key : keys) {
    LobbyOutput out = lobby.Press(key);
    typed.text += out.text;
    if (out.request) typed.request = out.request;
  }
  return typed;
}

std::vector<Key> Chars(std::string_view text) {
  std::vector<Key> keys;
  // The cast keeps a byte above 127 from turning negative where char is signed.
  for (char c : text) keys.push_back(Key::Char(static_cast<std::uint8_t>(c)));
  return keys;
}

// Lets a case join typed text and special keys in one expression; the left side is a copy, so
// neither operand changes.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(SshLobbyTest, TheMenuFirst) {
  SshLobby lobby(Options());
  EXPECT_EQ(lobby.Start().text,
            std::string("Vondalix: a table of the dice game, to play together.\r\n") + kMenu);
}

TEST(SshLobbyTest, KeysAtTheMenu) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string text;
    std::optional<LobbyRequest> request;
  };
  // What is typed is echoed as it is, but a code is handed on without its dash or blank and in the
  // case typed: k7m-q2x gives k7mq2x. Backspace is echoed as back, blank, back, which wipes the
  // character on the screen, and does nothing on an empty code. Of the control case, Extended(72)
  // is worth noting: 72 is also the ASCII code of H, so an H in the echo would mean an extended
  // key was taken for a character.
  const std::vector<Case> cases = {
      {"host", Chars("h"), "H\r\nSetting up your table...\r\n", HostAsked{View::Grid}},
      {"host an open table", Chars("o"), "O\r\nSetting up your table...\r\n",
       HostAsked{View::Grid, Visibility::Public}},
      {"list the tables", Chars("l"), "L\r\n", ListAsked{}},
      {"host with the lines", Chars("rH"),
       std::string("R\r\nThe table will come as the screen-reader lines.\r\n") +
           "\r\n  H  Host a table, reached by its links\r\n"
           "  O  Host an open table, listed for anyone to join\r\n"
           "  L  List the open tables\r\n  J  Join or watch a table with its code\r\n"
           "  R  Screen-reader lines instead of the grid: on\r\n  Q  Leave\r\nYour choice: "
           "H\r\nSetting up your table...\r\n",
       HostAsked{View::Lines}},
      {"a code", Chars("jk7m-q2x") + std::vector<Key>{kEnter},
       "J\r\nCode (Esc goes back): k7m-q2x\r\nJoining...\r\n", CodeGiven{"k7mq2x", View::Grid}},
      {"a code typed with a blank and a mistake",
       Chars("JK7M Q2Z") + std::vector<Key>{kBackspace} + Chars("X") + std::vector<Key>{kEnter},
       "J\r\nCode (Esc goes back): K7M Q2Z\b \bX\r\nJoining...\r\n",
       CodeGiven{"K7MQ2X", View::Grid}},
      {"an empty code goes back", Chars("j") + std::vector<Key>{kEnter},
       std::string("J\r\nCode (Esc goes back): \r\n") + kMenu, std::nullopt},
      {"Esc at the code goes back", Chars("j12") + std::vector<Key>{kEsc},
       std::string("J\r\nCode (Esc goes back): 12\r\n") + kMenu, std::nullopt},
      {"no control reaches the terminal",
       Chars("j") + std::vector<Key>{Key::Char(7), Key::Char(0x1B + 0x80), Key::Extended(72),
                                     Key::Char(0xE9), kBackspace},
       "J\r\nCode (Esc goes back): ", std::nullopt},
      {"leave", Chars("q"), "Q\r\nGoodbye.\r\n", LeaveLobby{}},
      {"other keys do nothing", Chars("xw?") + std::vector<Key>{kEnter, Key::Extended(59)}, "",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new lobby for each case, since the view chosen with R and the step reached would carry
    // over into the next.
    SshLobby lobby(Options());
    lobby.Start();
    const Typed typed = Type(lobby, c.keys);
    EXPECT_EQ(typed.text, c.text);
    ASSERT_EQ(typed.request.has_value(), c.request.has_value());
    // Both sides are empty here, and reading either optional would be undefined.
    if (!typed.request) continue;
    // The same kind of request must be held on both sides before std::get below, which throws on
    // another kind. For ListAsked and LeaveLobby the kind is all that is compared.
    ASSERT_EQ(typed.request->index(), c.request->index());
    if (const auto* code = std::get_if<CodeGiven>(&*typed.request)) {
      EXPECT_EQ(code->code, std::get<CodeGiven>(*c.request).code);
      EXPECT_EQ(code->view, std::get<CodeGiven>(*c.request).view);
    }
    if (const auto* host = std::get_if<HostAsked>(&*typed.request)) {
      EXPECT_EQ(host->view, std::get<HostAsked>(*c.request).view);
      EXPECT_EQ(host->visibility, std::get<HostAsked>(*c.request).visibility);
    }
  }
}

TEST(SshLobbyTest, HostingPrintsTheLinksAndCodesBeforeTheGameStarts) {
  SshLobby lobby(Options());
  lobby.Start();
  ASSERT_TRUE(lobby.Press(Key::Char('H')).request);
  // Keys while the server sets the table up are not taken.
  EXPECT_EQ(Type(lobby, Chars("hj")).text, "");
  // Labels are padded to one width, so that the codes line up: Host gets four blanks and Seat 2
  // gets two. A note that is not empty follows its link in brackets.
  const LobbyOutput links =
      lobby.Hosted({{Place::Host, 0, "Host", "h1", "AAAAA1", ""},
                    {Place::Watcher, 0, "Watch", "w1", "AAAAA2", ""},
                    {Place::Seat, 2, "Seat 2", "s2", "AAAAA3", ""},
                    {Place::Seat, 3, "Seat 3", "s3", "AAAAA4", "the table has fewer seats"}});
  EXPECT_EQ(links.text,
            "Your table is ready. You are its host, at seat 1.\r\n"
            "Give each player a link, or a code to type at this lobby:\r\n"
            "  ssh -p 2222 play@127.0.0.1\r\n"
            "\r\n"
            "  Host    AAAAA1  http://127.0.0.1:8080/#h1\r\n"
            "  Watch   AAAAA2  http://127.0.0.1:8080/#w1\r\n"
            "  Seat 2  AAAAA3  http://127.0.0.1:8080/#s2\r\n"
            "  Seat 3  AAAAA4  http://127.0.0.1:8080/#s3  (the table has fewer seats)\r\n"
            "\r\n"
            "The host code and link take you back to your table if you leave it.\r\n"
            "Press Enter to sit down at your table, Esc for the menu. ");
  EXPECT_FALSE(links.request);
  // At this step letters are neither echoed nor taken as menu choices; Enter sits the host down.
  EXPECT_EQ(Type(lobby, Chars("xy")).text, "");
  const LobbyOutput sit = lobby.Press(kEnter);
  ASSERT_TRUE(sit.request);
  // The view chosen at the menu is still known here and goes along with the request.
  EXPECT_EQ(std::get<SitDown>(*sit.request).view, View::Grid);
  // Back from the table, the menu again.
  EXPECT_EQ(lobby.Back("The table has ended.").text,
            std::string("The table has ended.\r\n") + kMenu);
}

// Where the server records its tables, the links offer the host's switch: P keeps the
// recording private and lists it again, each time with its line and the request; where it
// does not, P is nothing.
TEST(SshLobbyTest, TheHostsLinksSwitchTheRecordingBetweenPrivateAndListed) {
  const std::vector<Link> links = {{Place::Host, 0, "Host", "h1", "AAAAA1", ""}};
  for (const bool startsPrivate : {false, true}) {
    SCOPED_TRACE(startsPrivate ? "private already" : "listed");
    SshLobby lobby(Options());
    lobby.Start();
    ASSERT_TRUE(lobby.Press(Key::Char('H')).request);
    // The second argument does two things: given at all, it offers the switch, and its value is
    // the switch's first state. False therefore still shows the line, with off.
    const std::string shown = lobby.Hosted(links, startsPrivate).text;
    EXPECT_NE(shown.find(std::string("\r\n  P  Keep the recording private: ") +
                         (startsPrivate ? "on" : "off") +
                         "\r\nPress Enter to sit down at your table, Esc for the menu. "),
              std::string::npos)
        << shown;
    // Followed by hand as the expected state. Starting listed, the first press gives private and
    // on, the second listed and off; starting private, it goes the other way round. Both p and P
    // are taken, and either is echoed as P.
    bool isPrivate = startsPrivate;
    for (int press = 0; press < 2; ++press) {
      isPrivate = !isPrivate;
      const LobbyOutput out = lobby.Press(Key::Char(press == 0 ? 'p' : 'P'));
      ASSERT_TRUE(out.request);
      EXPECT_EQ(std::get<RecordingPrivacy>(*out.request).isPrivate, isPrivate);
      EXPECT_EQ(out.text,
                std::string("P\r\n") +
                    (isPrivate ? "The recording of this table is private: only you, its players "
                                 "and the host's link see it.\r\n"
                               : "The recording of this table is listed for everyone to "
                                 "watch.\r\n") +
                    "  P  Keep the recording private: " + (isPrivate ? "on" : "off") +
                    "\r\nPress Enter to sit down at your table, Esc for the menu. ");
    }
    // Switching has not left the step of the links, so Enter still leads to the table.
    ASSERT_TRUE(lobby.Press(kEnter).request);
  }
  SshLobby unrecorded(Options());
  unrecorded.Start();
  ASSERT_TRUE(unrecorded.Press(Key::Char('H')).request);
  // Without the second argument there is no switch, which differs from passing false.
  EXPECT_EQ(unrecorded.Hosted(links).text.find("Keep the recording"), std::string::npos);
  const LobbyOutput pressed = unrecorded.Press(Key::Char('P'));
  EXPECT_EQ(pressed.text, "");
  EXPECT_FALSE(pressed.request);
}

TEST(SshLobbyTest, ARefusalIsToldAndTheMenuFollows) {
  SshLobby lobby(Options());
  lobby.Start();
  // Enter after the code leaves the lobby waiting for an answer, the state in which a refusal is
  // taken.
  Type(lobby, Chars("jk7mq2x") + std::vector<Key>{kEnter});
  EXPECT_EQ(lobby.Refused("No table has that code.").text,
            std::string("No table has that code.\r\n") + kMenu);
  // An answer that comes when none is awaited changes nothing.
  EXPECT_EQ(lobby.Refused("late").text, "");
  EXPECT_EQ(lobby.Hosted({}).text, "");
}

TEST(SshLobbyTest, TheListGivesEachTableItsCodes) {
  SshLobby lobby(Options());
  lobby.Start();
  ASSERT_TRUE(lobby.Press(Key::Char('L')).request);
  TableListing open;
  open.visibility = Visibility::Public;
  open.hostName = "Ann";
  open.seats = 3;
  open.seated = {"Ann", "Bob"};
  // Printed as given, not worked out from the seats and names: Cy's table below has 3 seats and
  // one name, yet shows 1 free as this copy says. The word follows the number, with seat for 1 and
  // seats for 5 or 0.
  open.seatsFree = 1;
  open.watchers = 2;
  open.joinCode = "JOIN23";
  open.watchCode = "WATCH2";
  // No host name and no players yet, so the line calls it a new table and leaves out the player
  // count and the names. For the viewer's own table the first code is offered as the way back
  // rather than to join.
  TableListing mine;
  mine.mine = true;
  mine.seatsFree = 5;
  mine.joinCode = "HOST23";
  mine.watchCode = "WATCH3";
  // With a shared database: a table of another server, and one of the viewer's that waits.
  TableListing there = open;
  // The copy brings its seats, free seats and visibility from the first table; only what differs
  // is set. With no watchers the count is left out of the line.
  there.hostName = "Cy";
  there.seated = {"Cy"};
  there.watchers = 0;
  there.joinCode = "JOIN34";
  there.watchCode = "WATCH4";
  // Of the two addresses the lobby prints the SSH one, which a player at a terminal can use.
  there.elsewhere = "http://two.example/";
  there.elsewhereSsh = "ssh -p 2223 play@two.example";
  // It has no watch code, so its last line ends after the code that leads back.
  TableListing stopped;
  stopped.mine = true;
  stopped.resumable = true;
  stopped.hostName = "Dee";
  stopped.seats = 2;
  stopped.seated = {"Dee"};
  stopped.joinCode = "HOST45";
  EXPECT_EQ(lobby.Listed({open, mine, there, stopped}).text,
            std::string("The open tables (J and a code joins or watches):\r\n"
                        "  1. Ann's table (open), 3 players, 1 seat free, 2 watching\r\n"
                        "     seated: Ann, Bob\r\n"
                        "     join JOIN23   watch WATCH2\r\n"
                        "  2. a new table (yours, by link), 5 seats free\r\n"
                        "     back to it HOST23   watch WATCH3\r\n"
                        "  3. Cy's table (open), 3 players, 1 seat free\r\n"
                        "     seated: Cy\r\n"
                        "     join JOIN34   watch WATCH4\r\n"
                        "     on another server: ssh -p 2223 play@two.example\r\n"
                        "  4. Dee's table (yours, stopped: back to it resumes it), 2 players, "
                        "0 seats free\r\n"
                        "     seated: Dee\r\n"
                        "     back to it HOST45\r\n") +
                kMenu);
  // The list ended with the menu, so L can be chosen again at once.
  ASSERT_TRUE(lobby.Press(Key::Char('L')).request);
  EXPECT_EQ(lobby.Listed({}).text,
            std::string("No table is open just now: O hosts one.\r\n") + kMenu);
}

TEST(SshLobbyTest, ATerminalThatCannotPlaceTextGetsTheLines) {
  // With false first the lines are the sole view. The link function may be null here because the
  // test ends before any links are printed.
  SshLobby lobby({false, "dumb", "ssh -p 2222 play@127.0.0.1", nullptr, ""});
  const std::string start = lobby.Start().text;
  EXPECT_NE(start.find("This terminal (dumb) cannot place text, so the table comes as the "
                       "screen-reader lines."),
            std::string::npos);
  EXPECT_EQ(start.find("  R  "), std::string::npos);
  // The switch is gone from the menu and its key is dead too, so the view cannot be turned to the
  // grid.
  EXPECT_EQ(Type(lobby, Chars("r")).text, "");
  const Typed host = Type(lobby, Chars("h"));
  // The host never chose a view, yet the request must already ask for the lines.
  EXPECT_EQ(std::get<HostAsked>(*host.request).view, View::Lines);
}

}  // namespace
}  // namespace vondalix::server
