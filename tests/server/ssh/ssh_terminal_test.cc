/*
 * Plays a whole terminal session without a network: the bytes a user would type go into an
 * SshTerminal, and what it sends back is drawn by a terminal emulator whose screen the tests read.
 * The lobby is a fake that records what it was asked for and keeps the participant the terminal
 * joined with, so a test can then act as the table through that participant. What the table shows
 * is kept by the terminal until its next Wake, which the tests call by hand with a time of their
 * choosing. Rig ties these parts together.
 */
#include "server/ssh/ssh_terminal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/virtual_terminal.h"

namespace vondalix::server {
namespace {

using e2e::VirtualTerminal;

// Times are in microseconds and handed in by the tests, so an hour of silence is tested by adding
// to this start and nothing really waits.
constexpr Micros kStart = 5'000'000;
constexpr Micros kSecond = 1'000'000;

// The connection: what is sent goes to a terminal emulator (and is kept as bytes).
class FakeLink final : public TerminalLink {
 public:
  // Rows come first here, while a TerminalRequest is written with its width first; Rig swaps the
  // two when it builds the link.
  explicit FakeLink(int rows = 25, int cols = 80) : terminal(rows, cols, nullptr) {}
  void Send(std::string_view bytes) override {
    sent.append(bytes);
    terminal.Feed(std::string(bytes));
  }
  void Finish(int exitStatus) override { finished = exitStatus; }
  std::size_t Backlog() const override { return backlog; }
  void Notify() override { ++notified; }

  // Empties the kept bytes as it returns them, so each check sees what was sent since the last
  // Take. The emulator's screen is not touched.
  std::string Take() { return std::exchange(sent, ""); }

  VirtualTerminal terminal;
  std::string sent;
  // Empty while the connection is open, which keeps "not closed" apart from "closed with status
  // 0". The tests expect 0 after an ordinary leave and 1 when the terminal itself closes on a
  // flood or on silence.
  std::optional<int> finished;
  // Set by hand to play a client that reads too slowly.
  std::size_t backlog = 0;
  // Notify is merely counted and wakes nothing, so a test must call Wake itself after acting as
  // the table.
  int notified = 0;
};

// Stands for the terminal's place at a table. Leaves are counted rather than flagged, so leaving
// twice would show as 2 and fail the tests that expect 1.
class FakeAttachment final : public Attachment {
 public:
  void Press(Key key) override { keys.push_back(key); }
  void Leave() override { ++left; }
  std::vector<Key> keys;
  int left = 0;
};

// The server's lobby: one table, whose links are these, and one refused code.
class FakeLobby final : public Lobby {
 public:
  HostedTable HostTable(const HostRequest& request) override {
    ++hosted;
    hostedAs = request;
    return {links, {}};
  }
  JoinResult Join(std::string_view tokenOrCode, std::shared_ptr<Participant> participant, View view,
                  const Person& person) override {
    joinedAs = person;
    // Recorded before the refusal below, so a test can see which code arrived even when it is
    // turned down. The participant and the attachment are set for an accepted code alone.
    joinedWith = std::string(tokenOrCode);
    joinedView = view;
    if (tokenOrCode == "NOPE42") return {JoinError::UnknownToken, "No table has that code.", {}};
    this->participant = std::move(participant);
    attachment = std::make_shared<FakeAttachment>();
    // Everything but the two codes named here makes a host, so the host's token "hosttoken" and
    // its code "HOSTCD" both lead to the same place.
    const Place place = tokenOrCode == "WATCHC"   ? Place::Watcher
                        : tokenOrCode == "SEAT2C" ? Place::Seat
                                                  : Place::Host;
    // As a table does: the host is given the links at once.
    if (place == Place::Host) this->participant->ShowLinks(links);
    return {JoinError::None, "", attachment, place, place == Place::Seat ? 2 : 0};
  }
  std::optional<HostedTable> LinksOf(std::string_view) override { return std::nullopt; }
  std::vector<TableListing> ListTables(std::optional<std::int64_t> viewer) override {
    listedFor = viewer;
    return tables;
  }

  // Empty both before any listing and after one made for nobody, so it takes an account's number
  // here to prove that the lobby was asked.
  std::optional<std::int64_t> listedFor;
  // Each link has a token, which goes into the web address, and a code, which a user types. The
  // order matters: a test replaces seat 2's link by its index.
  std::vector<Link> links = {{Place::Host, 0, "Host", "hosttoken", "HOSTCD", ""},
                             {Place::Watcher, 0, "Watch", "watchtoken", "WATCHC", ""},
                             {Place::Seat, 2, "Seat 2", "seat2token", "SEAT2C", ""}};
  int hosted = 0;
  HostRequest hostedAs;
  Person joinedAs;
  std::vector<TableListing> tables;
  std::string joinedWith;
  View joinedView = View::Grid;
  std::shared_ptr<Participant> participant;
  std::shared_ptr<FakeAttachment> attachment;
};

// Rows and columns count from 1. The nine characters of the text fill columns 3 to 11 of row 4, so
// the digit stands in column 11, the cell that later grid changes overwrite. Character 201 is the
// double-lined corner of code page 437, expected on the screen as U+2554.
Screen Board() {
  Screen screen;
  const std::string text = "ROUND # 1";
  for (std::size_t i = 0; i < text.size(); ++i)
    screen.At(4, 3 + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(text[i]), 15, 0};
  screen.At(3, 1) = Cell{201, 15, 0};
  return screen;
}

struct Rig {
  explicit Rig(const TerminalRequest& request = {"play", "xterm-256color", 80, 25, "", "",
                                                 "ssh -p 2222 play@127.0.0.1", std::nullopt, ""},
               AddressLimits* addresses = nullptr)
      : link(request.height, request.width) {
    setup.addresses = addresses;
    setup.lobby = &lobby;
    setup.types = &types;
    setup.linkAddress = [](const Link& link) { return "http://127.0.0.1:8080/#" + link.token; };
    terminal = std::make_unique<SshTerminal>(setup, request, link, kStart);
  }
  // Receives and wakes at the same moment, so the answer to the keys is on the screen when this
  // returns. No time passes in between, so a lone Esc at the end stays undecided until a later
  // Wake.
  void Type(std::string_view bytes, Micros now = kStart) const {
    terminal->Received(bytes, now);
    terminal->Wake(now);
  }

  FakeLobby lobby;
  TerminalTypes types;
  SshTerminalSetup setup;
  FakeLink link;
  // Declared last so that it is destroyed first, while the link, the lobby and the types it works
  // with still exist.
  std::unique_ptr<SshTerminal> terminal;
};

// Time stands still, so nothing that was used up of a rate comes back during the test.
class StillClock final : public Clock {
 public:
  Micros Now() override { return 0; }
  Micros TimeOfDay() override { return 0; }
};

// Two terminals of one address: the second table, and then a code, are refused for the
// address's rates with their line, and the lobby is never asked.
TEST(SshTerminalTest, TheAddresssRatesRefuseHostingAndCodesWithTheirLine) {
  Limits limits;
  // One new table and, below, two lobby requests in ten minutes. Both are used up by the time the
  // second terminal sends its code.
  limits.tablesPerAddress = {1, 600 * kSecond};
  limits.lobbyRequestsPerAddress = {2, 600 * kSecond};
  StillClock clock;
  AddressLimits addresses(limits, clock);
  const TerminalRequest request{
      "play", "xterm-256color", 80, 25, "", "", "ssh -p 2222 play@127.0.0.1", std::nullopt, ""};
  Rig first(request, &addresses);
  first.Type("h");
  EXPECT_EQ(first.lobby.hosted, 1);
  // Shares the address's limits with the first rig but has a lobby of its own, so its count of 0
  // speaks for this terminal alone.
  Rig second(request, &addresses);
  second.Type("h");
  EXPECT_EQ(second.lobby.hosted, 0);
  EXPECT_TRUE(second.link.terminal.ContainsIgnoringBlanks(
      "Too many new tables from your address; try again in 10 minutes."))
      << second.link.terminal.Dump();
  // "j" opens the prompt for a code and Enter sends it. The earlier refusal has left the lobby
  // usable, so this gets a refusal of its own with a different line.
  second.Type("jSEAT2C\r");
  EXPECT_TRUE(second.lobby.joinedWith.empty());
  EXPECT_TRUE(second.link.terminal.ContainsIgnoringBlanks(
      "Too many requests from your address; try again in 10 minutes."))
      << second.link.terminal.Dump();
}

TEST(SshTerminalTest, HostingThenTheGridWithTheStatusInTheTitle) {
  Rig rig;
  EXPECT_TRUE(rig.link.terminal.ContainsIgnoringBlanks("H Host a table"));
  rig.Type("h");
  EXPECT_EQ(rig.lobby.hosted, 1);
  EXPECT_TRUE(
      rig.link.terminal.ContainsIgnoringBlanks("Seat 2 SEAT2C http://127.0.0.1:8080/#seat2token"))
      << rig.link.terminal.Dump();
  // Enter after the links sits the host down with the token of the host's link, not with its code.
  rig.Type("\r");
  ASSERT_TRUE(rig.lobby.participant);
  EXPECT_EQ(rig.lobby.joinedWith, "hosttoken");
  EXPECT_EQ(rig.lobby.joinedView, View::Grid);

  rig.lobby.participant->ShowGrid(Board(), 7);
  rig.lobby.participant->ShowStatus("Host (seat 1) | waiting for seat 2");
  // The table's calls must ask for a wake through the link, or a real connection would not learn
  // that there is something to draw.
  EXPECT_GT(rig.link.notified, 0);
  rig.terminal->Wake(kStart);
  EXPECT_EQ(rig.link.terminal.Row(4), "  ROUND # 1");
  EXPECT_EQ(rig.link.terminal.Text(3, 1, 1), "\u2554");
  EXPECT_EQ(rig.link.terminal.Title(), "Host (seat 1) | waiting for seat 2");

  GridChange change;
  change.version = 8;
  // Cells are numbered from 0 along the rows of 80: 3 * 80 + 10 = 250 is row 4, column 11, the
  // digit of "ROUND # 1". The version follows the 7 of the grid it changes.
  change.cells = {{3 * 80 + 10, Cell{'2', 3, 0}}};
  rig.lobby.participant->ChangeGrid(change);
  // The beep rings the terminal's bell and the note must not, so the two tones together make one
  // bell.
  rig.lobby.participant->PlayTone({800, 0, 250'000, ToneKind::Beep});
  rig.lobby.participant->PlayTone({540, 0, 5'000, ToneKind::Note});
  rig.terminal->Wake(kStart);
  EXPECT_EQ(rig.link.terminal.Row(4), "  ROUND # 2");
  EXPECT_EQ(rig.link.terminal.Bells(), 1);
}

// Logged in by an account: the lobby says whose, lists for it, and hosts and joins in its name.
TEST(SshTerminalTest, AnAccountsLobbyHostsListsAndJoinsInItsName) {
  // The login name, the account's number and the display name all differ, so that a mix-up shows:
  // the greeting uses "ann", while the lobby is given 7 and "Annie".
  Rig rig({"ann", "xterm-256color", 80, 25, "", "", "ssh -p 2222 play@127.0.0.1", std::int64_t{7},
           "Annie"});
  EXPECT_TRUE(rig.link.terminal.ContainsIgnoringBlanks("Logged in as ann."));
  TableListing open;
  open.visibility = Visibility::Public;
  open.seatsFree = 2;
  open.joinCode = "SEAT2C";
  open.watchCode = "WATCHC";
  rig.lobby.tables = {open};
  rig.Type("l");
  EXPECT_EQ(rig.lobby.listedFor, std::optional<std::int64_t>(7));
  EXPECT_TRUE(rig.link.terminal.ContainsIgnoringBlanks("join SEAT2C watch WATCHC"))
      << rig.link.terminal.Dump();
  rig.Type("o");
  EXPECT_EQ(rig.lobby.hostedAs.visibility, Visibility::Public);
  EXPECT_EQ(rig.lobby.hostedAs.host.accountId, std::optional<std::int64_t>(7));
  EXPECT_EQ(rig.lobby.hostedAs.host.displayName, "Annie");
  rig.Type("\r");
  EXPECT_EQ(rig.lobby.joinedAs.accountId, std::optional<std::int64_t>(7));
  EXPECT_EQ(rig.lobby.joinedAs.displayName, "Annie");
}

// The anonymous lobby hosts and joins as nobody.
TEST(SshTerminalTest, ThePlayLobbyHostsAndJoinsAsNobody) {
  Rig rig;
  EXPECT_FALSE(rig.link.terminal.ContainsIgnoringBlanks("Logged in as"));
  rig.Type("jSEAT2C\r");
  // An empty account is also what the fake holds before any join, so the next check is needed to
  // prove that the join took place.
  EXPECT_FALSE(rig.lobby.joinedAs.accountId);
  EXPECT_EQ(rig.lobby.joinedWith, "SEAT2C");
}

// A host back by its code (a new table, its seats' links new) is given the links first.
TEST(SshTerminalTest, AHostBackByItsCodeIsGivenTheLinksBeforeTheGrid) {
  Rig rig;
  // Changed before the join, because the fake hands its links over during Join. The last field is
  // the name shown in brackets after the address.
  rig.lobby.links[2] = {Place::Seat, 2, "Seat 2", "newseat2", "NEWSE2", "Bob"};
  rig.Type("jHOSTCD\r");
  EXPECT_TRUE(rig.link.terminal.ContainsIgnoringBlanks(
      "Seat 2 NEWSE2 http://127.0.0.1:8080/#newseat2 (Bob)"))
      << rig.link.terminal.Dump();
  EXPECT_TRUE(rig.link.terminal.ContainsIgnoringBlanks("Press Enter to sit down at your table."));
  // The grid arrives while the links are still up. It is kept but not drawn, so that the host can
  // read the new codes first.
  rig.lobby.participant->ShowGrid(Board(), 4);
  rig.terminal->Wake(kStart);
  EXPECT_FALSE(rig.link.terminal.ContainsIgnoringBlanks("ROUND # 1"));
  rig.Type("x");
  EXPECT_TRUE(rig.lobby.attachment->keys.empty());
  // This Enter answers the notice and is not passed on to the table. The grid kept from before
  // appears without being sent again.
  rig.Type("\r");
  EXPECT_TRUE(rig.lobby.attachment->keys.empty());
  EXPECT_EQ(rig.link.terminal.Row(4), "  ROUND # 1");
}

TEST(SshTerminalTest, KeysThroughTheDecoderAndItsEscapeDelay) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> now;    // taken at once
    std::vector<Key> later;  // taken once the escape delay has passed
  };
  // The bytes C3 A9 are one letter in UTF-8, an e with an acute accent, and must arrive as one key
  // with its code page 437 value, 0x82. Esc alone is held back because it also begins sequences
  // such as the arrow's.
  for (const Case& c : {
           Case{"letters", "ab", {Key::Char('a'), Key::Char('b')}, {}},
           Case{"an arrow", "\x1b[A", {Key::Extended(keys::kUp)}, {}},
           Case{"Enter", "\r", {Key::Char(keys::kEnter)}, {}},
           Case{"UTF-8", "\xC3\xA9", {Key::Char(0x82)}, {}},
           Case{"a lone Esc", "\x1b", {}, {Key::Char(keys::kEscape)}},
       }) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.Type("j");
    rig.Type("SEAT2C\r");
    ASSERT_TRUE(rig.lobby.attachment);
    // Received is called without a Wake, so the next check sees just the keys that were decoded at
    // once.
    rig.terminal->Received(c.bytes, kStart + kSecond);
    EXPECT_EQ(rig.lobby.attachment->keys, c.now);
    const std::optional<Micros> wake = rig.terminal->NextWake();
    ASSERT_TRUE(wake);
    if (!c.later.empty()) {
      // The delay is 40 milliseconds from when the Esc came: 5'000'000 + 1'000'000 + 40'000 =
      // 6'040'000. One microsecond earlier the key must still be held.
      EXPECT_EQ(*wake, kStart + kSecond + 40'000);
      rig.terminal->Wake(*wake - 1);
      EXPECT_EQ(rig.lobby.attachment->keys, c.now);
      rig.terminal->Wake(*wake);
    }
    std::vector<Key> all = c.now;
    all.insert(all.end(), c.later.begin(), c.later.end());
    EXPECT_EQ(rig.lobby.attachment->keys, all);
  }
}

TEST(SshTerminalTest, ARefusedCodeIsToldAtTheLobby) {
  Rig rig;
  rig.Type("jNOPE-42\r");
  // The hyphen typed in the code is taken out before the lobby is asked.
  EXPECT_EQ(rig.lobby.joinedWith, "NOPE42");
  EXPECT_TRUE(rig.link.terminal.ContainsIgnoringBlanks(
      "No table has the code NOPE42: ask the table's host for it again."))
      << rig.link.terminal.Dump();
  EXPECT_FALSE(rig.link.finished);
}

TEST(SshTerminalTest, KeysBeyondTheRateAreDroppedWithANoteAndAFloodCloses) {
  Rig rig;
  rig.setup.limits = Limits{};
  rig.Type("jSEAT2C\r");
  rig.lobby.participant->ShowStatus("seat 2 (Bob)");
  rig.terminal->Wake(kStart);
  const Micros at = kStart + 10 * kSecond;  // the bucket is full again
  // Sixty keys at one moment meet a full allowance of 50, so 50 reach the table and 10 are
  // dropped. The note is in the title without a Wake.
  rig.terminal->Received(std::string(60, 'x'), at);
  EXPECT_EQ(rig.lobby.attachment->keys.size(), 50U);
  EXPECT_EQ(rig.link.terminal.Title(), "seat 2 (Bob) \u00B7 keys dropped: more than 50 a second");
  // The table's next status takes the note away.
  rig.lobby.participant->ShowStatus("seat 2 (Bob) \u00B7 Ann to roll");
  rig.terminal->Wake(at);
  EXPECT_EQ(rig.link.terminal.Title(), "seat 2 (Bob) \u00B7 Ann to roll");
  // At the limit for ten seconds: closed.
  for (Micros t = at; t <= at + 11 * kSecond && !rig.link.finished; t += kSecond / 10)
    rig.terminal->Received(std::string(10, 'x'), t);
  // The loop above sends ten keys every tenth of a second, 100 a second against the 50 let
  // through. It gives up after 11 seconds, so a terminal that stayed open would fail here.
  EXPECT_EQ(rig.link.finished, 1);
  EXPECT_EQ(rig.lobby.attachment->left, 1);
  EXPECT_TRUE(
      rig.link.terminal.ContainsIgnoringBlanks("Keys too fast for 10 seconds; connection closed."))
      << rig.link.terminal.Dump();
}

TEST(SshTerminalTest, ATerminalThatSendsNothingForAnHourIsClosed) {
  Rig rig;
  rig.Type("jSEAT2C\r", kStart);
  EXPECT_EQ(rig.terminal->NextWake(), kStart + 3600 * kSecond);
  // Waking is not receiving: this call, a microsecond before the hour is up, must neither close
  // the connection nor put the closing off.
  rig.terminal->Wake(kStart + 3600 * kSecond - 1);
  EXPECT_FALSE(rig.link.finished);
  rig.terminal->Wake(kStart + 3600 * kSecond);
  EXPECT_EQ(rig.link.finished, 1);
  EXPECT_EQ(rig.lobby.attachment->left, 1);
  EXPECT_TRUE(
      rig.link.terminal.ContainsIgnoringBlanks("Nothing received for 1 hour; connection closed."));
}

// A seat taken over closes the connection with status 0, while a table that ended leads back to
// the lobby. An empty `finished` marks the second case.
TEST(SshTerminalTest, HowATableLetsGo) {
  struct Case {
    Ending ending;
    std::optional<int> finished;
    const char* shown;
  };
  for (const Case& c : {Case{Ending::TakenOver, 0, "Another connection took this seat."},
                        Case{Ending::TableEnded, std::nullopt, "The table has ended."}}) {
    SCOPED_TRACE(c.shown);
    Rig rig;
    rig.Type("jSEAT2C\r");
    rig.lobby.participant->ShowGrid(Board(), 1);
    rig.terminal->Wake(kStart);
    rig.lobby.participant->End(c.ending, c.shown);
    rig.terminal->Wake(kStart);
    EXPECT_EQ(rig.link.finished, c.finished);
    EXPECT_TRUE(rig.link.terminal.ContainsIgnoringBlanks(c.shown)) << rig.link.terminal.Dump();
    // The grid's screen is gone: the normal screen shows the farewell or the lobby.
    EXPECT_FALSE(rig.link.terminal.ContainsIgnoringBlanks("ROUND # 1"));
    // The lobby must be in working order again, not just drawn: "q" there closes with status 0.
    if (!c.finished) {
      EXPECT_TRUE(rig.link.terminal.ContainsIgnoringBlanks("Your choice:"));
      rig.Type("q");
      EXPECT_EQ(rig.link.finished, 0);
    }
  }
}

TEST(SshTerminalTest, TheScreenReaderLines) {
  Rig rig;
  // "r" switches the lobby to lines, and the join that follows in the same bytes already asks for
  // that view.
  rig.Type("rjSEAT2C\r");
  EXPECT_EQ(rig.lobby.joinedView, View::Lines);
  rig.link.Take();
  rig.lobby.participant->Narrate({LineKind::Said, "Round 1. Bank 1000."});
  rig.lobby.participant->Narrate({LineKind::Asked, "Name of Player # 2 ?"});
  rig.lobby.participant->PlayTone({800, 0, 250'000, ToneKind::Beep});
  rig.terminal->Wake(kStart);
  // What is said ends its line, whereas a question leaves the cursor behind it for the answer. The
  // beep becomes the bell character.
  EXPECT_EQ(rig.link.Take(), "Round 1. Bank 1000.\r\nName of Player # 2 ?\a");
  // The answer is echoed as typed, then replaced by the table's.
  rig.Type("Bx\x7f");
  EXPECT_EQ(rig.lobby.attachment->keys,
            (std::vector<Key>{Key::Char('B'), Key::Char('x'), Key::Char(keys::kBackspace)}));
  rig.Type("ob");
  rig.lobby.participant->Narrate({LineKind::Answered, " Bob"});
  rig.terminal->Wake(kStart);
  // The backspace wipes the "x" with "\b \b", and "ob" makes the echo "Bob". The table's answer
  // then wipes those three characters, one "\b \b" each, and writes its own text with the line's
  // end.
  EXPECT_EQ(rig.link.Take(), "Bx\b \bob\b \b\b \b\b \b Bob\r\n");
  // The status is said when more than whose prompt waits has changed.
  for (const char* status : {"seat 2 (Bob) \u00B7 Ann to roll", "seat 2 (Bob) \u00B7 Bob to roll",
                             "seat 2 (Bob) \u00B7 Bob to roll \u00B7 away: Ann"}) {
    rig.lobby.participant->ShowStatus(status);
    rig.terminal->Wake(kStart);
  }
  // Three statuses give two lines: the second changes nothing but whose roll it is, and the third
  // is said for the added "away: Ann".
  EXPECT_EQ(rig.link.Take(),
            "Status: seat 2 (Bob) \u00B7 Ann to roll\r\n"
            "Status: seat 2 (Bob) \u00B7 Bob to roll \u00B7 away: Ann\r\n");
  // Long lines wrap at a blank to the terminal's width.
  rig.lobby.participant->Narrate({LineKind::Said, std::string(70, 'a') + " " + "tail words"});
  rig.terminal->Wake(kStart);
  // Seventy letters and " tail " make 76 columns, and "words" would bring them to 81, one more
  // than the 80 there are. The blank at the break stays on the first line.
  EXPECT_EQ(rig.link.Take(), std::string(70, 'a') + " tail \r\nwords\r\n");
}

TEST(SshTerminalTest, AWatcherLeavesWithEscAndItsOtherKeysGoToTheTable) {
  Rig rig;
  rig.Type("jWATCHC\r");
  rig.Type("x");
  EXPECT_EQ(rig.lobby.attachment->keys, std::vector<Key>{Key::Char('x')});
  rig.Type("\x1b");
  // Typing woke the terminal at the very moment the Esc came, so a later Wake is needed for the
  // escape delay to run out. The Esc then leaves the table and is not passed on as a key.
  rig.terminal->Wake(kStart + kSecond);
  EXPECT_EQ(rig.lobby.attachment->left, 1);
  EXPECT_EQ(rig.lobby.attachment->keys, std::vector<Key>{Key::Char('x')});
  EXPECT_TRUE(rig.link.terminal.ContainsIgnoringBlanks("Your choice:"));
}

TEST(SshTerminalTest, CtrlCLeavesTheLobbyOrTheTable) {
  {
    Rig rig;
    rig.Type("\x03");
    EXPECT_EQ(rig.link.finished, 0);
  }
  // At a table, Ctrl-C leaves the seat and closes the connection in one step, without going
  // through the lobby and without reaching the table as a key.
  Rig rig;
  rig.Type("jSEAT2C\r");
  rig.Type("\x03");
  EXPECT_EQ(rig.link.finished, 0);
  EXPECT_EQ(rig.lobby.attachment->left, 1);
  EXPECT_TRUE(rig.lobby.attachment->keys.empty());
  EXPECT_TRUE(rig.link.terminal.ContainsIgnoringBlanks("its code takes you back."))
      << rig.link.terminal.Dump();
}

TEST(SshTerminalTest, AClientBehindGetsTheLatestGridOnceItCatchesUp) {
  Rig rig;
  rig.Type("jSEAT2C\r");
  rig.link.backlog = 100'000;
  rig.lobby.participant->ShowGrid(Board(), 1);
  rig.terminal->Wake(kStart);
  EXPECT_FALSE(rig.link.terminal.ContainsIgnoringBlanks("ROUND # 1"));
  GridChange change;
  change.version = 2;
  change.cells = {{3 * 80 + 10, Cell{'3', 3, 0}}};
  // The change falls on a grid the client has not been sent. It must still be applied to the kept
  // copy, so that the one drawing made after the backlog clears shows 3 rather than 1.
  rig.lobby.participant->ChangeGrid(change);
  rig.terminal->Wake(kStart);
  rig.link.backlog = 0;
  rig.terminal->Wake(kStart);
  EXPECT_EQ(rig.link.terminal.Row(4), "  ROUND # 3");
}

TEST(SshTerminalTest, TheTableOutlivesTheConnection) {
  Rig rig;
  rig.Type("jSEAT2C\r");
  // Copies are held here as a table would hold them, so both objects live on after the terminal is
  // gone.
  std::shared_ptr<Participant> participant = rig.lobby.participant;
  std::shared_ptr<FakeAttachment> attachment = rig.lobby.attachment;
  rig.terminal->Ended(SessionEnd::ClientLeft, kStart);
  EXPECT_EQ(attachment->left, 1);
  rig.terminal.reset();
  const int notified = rig.link.notified;
  participant->ShowGrid(Board(), 3);  // the table has not yet seen the leave
  participant->End(Ending::TableEnded, "late");
  // Once its terminal is destroyed, the participant must take late calls without reaching for the
  // link. The seat was left when the connection ended, and destruction does not leave it again.
  EXPECT_EQ(rig.link.notified, notified);
  EXPECT_EQ(attachment->left, 1);
}

TEST(SshTerminalTest, StoppingSaysTheTablesLastAndAFarewell) {
  Rig rig;
  rig.Type("jSEAT2C\r");
  rig.lobby.participant->End(Ending::TableEnded, "The game is saved: the host link continues it.");
  // No Wake came after the table's last words, so Ended itself has to bring them out before it
  // adds the farewell.
  rig.terminal->Ended(SessionEnd::ServerStopping, kStart);
  EXPECT_EQ(rig.link.finished, 0);
  EXPECT_TRUE(
      rig.link.terminal.ContainsIgnoringBlanks("The game is saved: the host link continues it."));
  EXPECT_TRUE(rig.link.terminal.ContainsIgnoringBlanks("The table server is stopping."));
}

TEST(SshTerminalTest, KeysTypedBlindAtTheNoticeAreDroppedAndASizeOfNoneIs80By24) {
  Rig rig(
      {"play", "xterm-256color", 60, 20, "", "", "ssh -p 2222 play@127.0.0.1", std::nullopt, ""});
  rig.Type("jSEAT2C\r");
  rig.lobby.participant->ShowGrid(Board(), 1);
  rig.terminal->Wake(kStart);
  // The notice is broken at a word to fit 60 columns, and its first row holds 56 characters.
  EXPECT_EQ(rig.link.terminal.Row(1),
            "Vondalix needs a terminal of at least 80\u00D724; this one is");
  rig.Type("r");
  EXPECT_TRUE(rig.lobby.attachment->keys.empty());
  // A client that gives no size (0 by 0) is taken to have 80 by 24.
  rig.link.terminal.Resize(24, 80);
  rig.terminal->Resized(0, 0, kStart);
  rig.Type("r");
  EXPECT_EQ(rig.lobby.attachment->keys, std::vector<Key>{Key::Char('r')});
  EXPECT_EQ(rig.link.terminal.Row(4).substr(0, 11), "  ROUND # 1") << rig.link.terminal.Dump();
}

TEST(SshTerminalTest, ATerminalThatCannotPlaceTextGetsTheLines) {
  Rig rig({"play", "dumb", 80, 24, "", "", "ssh -p 2222 play@127.0.0.1", std::nullopt, ""});
  EXPECT_TRUE(rig.link.terminal.ContainsIgnoringBlanks("This terminal (dumb) cannot place text"));
  // No "r" is typed: the terminal's type alone makes the join ask for lines.
  rig.Type("h\r");
  EXPECT_EQ(rig.lobby.joinedView, View::Lines);
}

}  // namespace
}  // namespace vondalix::server
