#include "server/ssh/lobby.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/ssh/join_codes.h"

namespace vondalix {
namespace {

constexpr Key kEnter = Key::Char(keys::kEnter);
constexpr Key kEsc = Key::Char(keys::kEscape);
constexpr Key kBackspace = Key::Char(keys::kBackspace);

const LobbyOptions kOptions{true, "xterm-256color", "ssh -p 2222 play@127.0.0.1"};

const char* const kMenu =
    "\r\n"
    "  H  Host a table\r\n"
    "  J  Join a table with its code\r\n"
    "  W  Watch a table with its code\r\n"
    "  R  Screen-reader lines instead of the grid: off\r\n"
    "  Q  Leave\r\n"
    "Your choice: ";

// What the lobby wrote for a run of keys, and the last request it made.
struct Typed {
  std::string text;
  std::optional<LobbyRequest> request;
};

Typed Type(Lobby& lobby, const std::vector<Key>& keys) {
  Typed run;
  for (Key key : keys) {
    LobbyOutput out = lobby.Press(key);
    run.text += out.text;
    if (out.request) run.request = out.request;
  }
  return run;
}

std::vector<Key> Chars(std::string_view text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Key::Char(static_cast<std::uint8_t>(c)));
  return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LobbyTest, TheMenuFirst) {
  Lobby lobby(kOptions);
  EXPECT_EQ(lobby.Start().text,
            std::string("Vondalix: a table of the dice game, to play together.\r\n") + kMenu);
}

TEST(LobbyTest, KeysAtTheMenu) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string text;
    std::optional<LobbyRequest> request;
  };
  const std::vector<Case> cases = {
      {"host", Chars("h"), "H\r\nSetting up your table...\r\n", HostTable{View::Grid}},
      {"host with the lines", Chars("rH"),
       std::string("R\r\nThe table will come as the screen-reader lines.\r\n") +
           "\r\n  H  Host a table\r\n  J  Join a table with its code\r\n"
           "  W  Watch a table with its code\r\n"
           "  R  Screen-reader lines instead of the grid: on\r\n  Q  Leave\r\nYour choice: "
           "H\r\nSetting up your table...\r\n",
       HostTable{View::Lines}},
      {"join", Chars("j7k2m-9qxd") + std::vector<Key>{kEnter},
       "J\r\nCode of your seat (Esc goes back): 7k2m-9qxd\r\nJoining...\r\n",
       UseCode{"7K2M-9QXD", UseCode::As::Player, View::Grid}},
      {"watch, typed with blanks and a mistake",
       Chars("W7k2m 9qxz") + std::vector<Key>{kBackspace} + Chars("d") + std::vector<Key>{kEnter},
       "W\r\nCode of the table to watch (Esc goes back): 7k2m 9qxz\b \bd\r\nGoing to watch...\r\n",
       UseCode{"7K2M-9QXD", UseCode::As::Watcher, View::Grid}},
      {"no code", Chars("j12") + std::vector<Key>{kEnter},
       "J\r\nCode of your seat (Esc goes back): 12\r\nThat is no code: a code is eight letters "
       "and digits, such as 7K2M-9QXD.\r\nCode of your seat (Esc goes back): ",
       std::nullopt},
      {"an empty code goes back", Chars("j") + std::vector<Key>{kEnter},
       std::string("J\r\nCode of your seat (Esc goes back): \r\n") + kMenu, std::nullopt},
      {"Esc at the code goes back", Chars("j12") + std::vector<Key>{kEsc},
       std::string("J\r\nCode of your seat (Esc goes back): 12\r\n") + kMenu, std::nullopt},
      {"no control reaches the terminal",
       Chars("j\x1b") + Chars("j") +
           std::vector<Key>{Key::Char(7), Key::Extended(72), Key::Char(0xE9)},
       std::string("J\r\nCode of your seat (Esc goes back): \r\n") + kMenu +
           "J\r\nCode of your seat (Esc goes back): ",
       std::nullopt},
      {"leave", Chars("q"), "Q\r\nGoodbye.\r\n", LeaveLobby{}},
      {"other keys do nothing", Chars("x?") + std::vector<Key>{kEnter, Key::Extended(59)}, "",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lobby lobby(kOptions);
    lobby.Start();
    const Typed run = Type(lobby, c.keys);
    EXPECT_EQ(run.text, c.text);
    EXPECT_EQ(run.request.has_value(), c.request.has_value());
    if (run.request && c.request) {
      ASSERT_EQ(run.request->index(), c.request->index());
      if (const auto* use = std::get_if<UseCode>(&*run.request)) {
        const auto& wanted = std::get<UseCode>(*c.request);
        EXPECT_EQ(use->code, wanted.code);
        EXPECT_EQ(use->as, wanted.as);
        EXPECT_EQ(use->view, wanted.view);
      }
      if (const auto* host = std::get_if<HostTable>(&*run.request)) {
        EXPECT_EQ(host->view, std::get<HostTable>(*c.request).view);
      }
    }
  }
}

TEST(LobbyTest, HostingPrintsTheLinksAndCodesBeforeTheGameStarts) {
  Lobby lobby(kOptions);
  lobby.Start();
  ASSERT_TRUE(lobby.Press(Key::Char('H')).request);
  // Keys while the server sets the table up are not taken.
  EXPECT_EQ(Type(lobby, Chars("hj")).text, "");
  const LobbyOutput links = lobby.Hosted({{"Host", "AAAA-0001", "http://127.0.0.1:8080/#t=h"},
                                          {"Watch", "AAAA-0002", "http://127.0.0.1:8080/#t=w"},
                                          {"Seat 2", "AAAA-0003", "http://127.0.0.1:8080/#t=2"}});
  EXPECT_EQ(links.text,
            "Your table is ready. You are its host, at seat 1.\r\n"
            "Give each player a link, or a code to type at this lobby:\r\n"
            "  ssh -p 2222 play@127.0.0.1\r\n"
            "\r\n"
            "  Host    AAAA-0001  http://127.0.0.1:8080/#t=h\r\n"
            "  Watch   AAAA-0002  http://127.0.0.1:8080/#t=w\r\n"
            "  Seat 2  AAAA-0003  http://127.0.0.1:8080/#t=2\r\n"
            "\r\n"
            "The host code and link take you back to your table if you leave it.\r\n"
            "Press Enter to sit down at your table, Esc for the menu. ");
  EXPECT_FALSE(links.request);
  EXPECT_EQ(Type(lobby, Chars("xy")).text, "");
  const LobbyOutput sit = lobby.Press(kEnter);
  ASSERT_TRUE(sit.request);
  EXPECT_EQ(std::get<SitDown>(*sit.request).view, View::Grid);
  // Back from the table, the menu again.
  EXPECT_EQ(lobby.Back("The table has ended.").text,
            std::string("The table has ended.\r\n") + kMenu);
}

TEST(LobbyTest, ARefusalIsToldAndTheMenuFollows) {
  Lobby lobby(kOptions);
  lobby.Start();
  Type(lobby, Chars("j7k2m9qxd") + std::vector<Key>{kEnter});
  EXPECT_EQ(lobby.Refused("No table has that code.").text,
            std::string("No table has that code.\r\n") + kMenu);
  // An answer that comes when none is awaited changes nothing.
  EXPECT_EQ(lobby.Refused("late").text, "");
  EXPECT_EQ(lobby.Hosted({}).text, "");
}

TEST(LobbyTest, ATerminalThatCannotPlaceTextGetsTheLines) {
  Lobby lobby({false, "dumb", "ssh -p 2222 play@127.0.0.1"});
  const std::string start = lobby.Start().text;
  EXPECT_NE(start.find("This terminal (dumb) cannot place text, so the table comes as the "
                       "screen-reader lines."),
            std::string::npos);
  EXPECT_EQ(start.find("  R  "), std::string::npos);
  EXPECT_EQ(Type(lobby, Chars("r")).text, "");
  const Typed host = Type(lobby, Chars("h"));
  EXPECT_EQ(std::get<HostTable>(*host.request).view, View::Lines);
}

TEST(JoinCodesTest, CodesAreReadAsTyped) {
  struct Case {
    const char* typed;
    std::optional<std::string> code;
  };
  for (const Case& c :
       {Case{"7K2M-9QXD", "7K2M-9QXD"}, Case{"7k2m9qxd", "7K2M-9QXD"},
        Case{" 7k2m 9qxd ", "7K2M-9QXD"}, Case{"OIL0-abcd", "0110-ABCD"},
        Case{"7K2M-9QX", std::nullopt}, Case{"7K2M-9QXDD", std::nullopt},
        Case{"7K2M-9QXU", std::nullopt}, Case{"7K2M_9QXD", std::nullopt}, Case{"", std::nullopt}}) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ReadCode(c.typed), c.code);
  }
  EXPECT_EQ(CodeFromBytes({0, 0, 0, 0, 0}), "0000-0000");
  EXPECT_EQ(CodeFromBytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "ZZZZ-ZZZZ");
  EXPECT_EQ(CodeFromBytes({0x08, 0x42, 0x10, 0x84, 0x21}), "1111-1111");
}

TEST(JoinCodesTest, EachTokenHasOneCodeAndNoTwoShareOne) {
  // The random source repeats itself at first: the book draws again.
  std::vector<std::array<std::uint8_t, 5>> draws = {
      {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}};
  std::size_t next = 0;
  CodeBook book([&] { return draws.at(next++); });
  const std::string first = book.Issue("token-a");
  EXPECT_EQ(book.Issue("token-a"), first);
  const std::string second = book.Issue("token-b");
  EXPECT_NE(second, first);
  EXPECT_EQ(next, 3U);
  EXPECT_EQ(book.Find(first), "token-a");
  EXPECT_EQ(book.Find(second), "token-b");
  book.Forget("token-a");
  EXPECT_EQ(book.Find(first), std::nullopt);
  EXPECT_EQ(book.Find(second), "token-b");
}

}  // namespace
}  // namespace vondalix
