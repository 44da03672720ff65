// The screen-reader mode through a real pseudo-terminal with TERM=dumb: the bytes written are
// plain text, and a whole game against "Dr. No" can be played from the lines alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <csignal>

#include "e2e/fast_clock.h"
#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

constexpr int kMaxWidth = 80;
// Two seats of 100 and a bank of 100: every dollar is with a seat or the bank.
constexpr long kMoneyInPlay = 300;
// One answer is sent per step; a game still running after the last step fails at the wait for its
// exit.
constexpr int kMaxSteps = 4000;
constexpr Millis kQuiet{150};

// The program's output as a screen reader gets it: lines ended by CR LF, with erasures (BS,
// blank, BS) applied, and the line still open for an answer.
class Lines {
 public:
  // The session keeps a callback to this object's address and passes on only bytes read from now
  // on. So build it before the first wait, keep it in place while the session reads, and make one
  // per session, as a second watcher replaces the first.
  explicit Lines(PtySession& game) {
    game.WatchOutput([this](std::string_view bytes) { raw += bytes; });
  }

  // Resumes at parsed_, so repeated calls handle each byte once and `finished` only grows. The
  // callback merely collects bytes: after a wait that does not call this, such as WaitExit, call
  // it before looking at the lines.
  void Split() {
    for (; parsed_ < raw.size(); ++parsed_) {
      const char c = raw[parsed_];
      if (c == '\n') {
        // A CR is stored like text until its LF shows that it belonged to the line end.
        if (!open_.empty() && open_.back() == '\r') open_.pop_back();
        finished.push_back(open_);
        open_.clear();
      } else if (c == '\b') {
        // After "Ax", the erasure BS, blank, BS gives "A", "A " and "A" again. One byte goes per
        // BS, which is a whole character only in ASCII.
        if (!open_.empty()) open_.pop_back();
      } else if (c != '\a') {
        open_ += c;
      }
    }
  }
  const std::string& open() const { return open_; }

  std::string raw;
  std::vector<std::string> finished;

 private:
  std::size_t parsed_ = 0;
  std::string open_;
};

// Every byte is text, CR, LF, BS or BEL; every LF comes after a CR; no line is wider than
// `width` columns.
::testing::AssertionResult PlainText(const std::string& raw, int width = kMaxWidth) {
  // Columns used on the current line. CR leaves the count alone; LF, which must follow a CR,
  // resets it.
  int column = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (byte == '\n') {
      if (i == 0 || raw[i - 1] != '\r')
        return ::testing::AssertionFailure() << "LF without CR at byte " << i;
      column = 0;
    } else if (byte == '\r' || byte == '\a') {
    } else if (byte == '\b') {
      // An erasure nets one column less: from 5, BS gives 4, the blank 5, the second BS 4.
      --column;
    } else if (byte < 0x20 || byte == 0x7F) {
      return ::testing::AssertionFailure() << "control byte " << int{byte} << " at byte " << i
                                           << ": " << raw.substr(i > 40 ? i - 40 : 0, 80);
    } else if ((byte & 0xC0) != 0x80 && ++column > width) {
      return ::testing::AssertionFailure() << "a line wider than " << width << " at byte " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

// The caller picks the mode by a switch in `argv` or a variable in `env`; TERM=dumb replaces the
// session's own TERM. Both lists are taken by value, so the caller's copies stay as they were.
std::unique_ptr<PtySession> StartNarrated(const ScratchDir& dir, std::vector<std::string> env,
                                          std::vector<std::string> argv = {VONDALIX_BINARY},
                                          int cols = 80) {
  env.emplace_back("TERM=dumb");
  return std::make_unique<PtySession>(SessionOptions{.argv = std::move(argv),
                                                     .workDir = dir.path(),
                                                     .rows = 25,
                                                     .cols = cols,
                                                     .extraEnv = std::move(env)});
}

// Waits until the program, having written more than `after` bytes, is quiet and `done` holds
// for its lines.
bool WaitForLines(PtySession& game, Lines& lines, const std::function<bool(const Lines&)>& done,
                  std::uint64_t after = 0) {
  // Splitting inside the condition keeps the lines current each time it is tested. The default
  // `after` of 0 still demands at least one byte of output.
  return game.WaitUntil(
      [&](const VirtualTerminal&) {
        lines.Split();
        return done(lines);
      },
      Settled(kQuiet).After(after));
}

// Compares the whole line, trailing blank included, so a prompt with an echoed answer behind it no
// longer matches.
bool OpenLineIs(const Lines& lines, std::string_view prompt) { return lines.open() == prompt; }

// Waits for the open line `prompt`, then types `keys`.
::testing::AssertionResult Answer(PtySession& game, Lines& lines, std::string_view prompt,
                                  std::string_view keys) {
  // No mark is passed, so a prompt that was already open counts. Successive calls must therefore
  // name different prompts, or the second could match before the first answer has been dealt with.
  if (!WaitForLines(game, lines, [&](const Lines& l) { return OpenLineIs(l, prompt); }))
    return ::testing::AssertionFailure() << "no open line \"" << prompt << "\" in:\n" << lines.raw;
  game.Send(keys);
  return ::testing::AssertionSuccess();
}

TEST(ScreenReaderTest, AScriptedGameWritesPlainTextOnly) {
  ScratchDir dir;
  auto game = StartNarrated(dir, {}, {VONDALIX_BINARY, "--screen-reader"});
  Lines lines(*game);
  const auto answer = [&](std::string_view prompt, std::string_view keys) {
    ASSERT_TRUE(Answer(*game, lines, prompt, keys));
  };
  answer("Press any key to continue ", " ");
  answer("Do you have a color monitor? ", "y");
  answer("New game, Continue previous, Play Computer or Quit (N/C/P/Q) ", "n");
  answer("How many players (max. = 6) ? ", "2");
  answer("Amount each player starts with (min. = $10) ? ", "25\r");
  // A Tab, erasing, and a name with a character beyond ASCII.
  answer("Name of Player # 1 ? ", "\tAx\x7fl\r");
  answer("Name of Player # 2 ? ", "B\xc3\xb6\r");
  ASSERT_TRUE(WaitForLines(*game, lines, [](const Lines& l) {
    return !l.finished.empty() && l.finished.back() == "Al ! Press ANY KEY to roll dice.";
  })) << lines.raw;
  game->Send(kEsc);
  answer("Save game (Y/N)? ", "y");
  ASSERT_EQ(game->WaitExit(), 0);
  lines.Split();

  EXPECT_TRUE(PlainText(lines.raw));
  const std::vector<std::string> expected = {"Name of Player # 1 ?  Al",
                                             "Name of Player # 2 ? B\xc3\xb6",
                                             "Round 1, bank $25, ante 2",
                                             "Al: $25",
                                             "B\xc3\xb6: $25",
                                             "Al's turn",
                                             "Al ! Press ANY KEY to roll dice.",
                                             "Save game (Y/N)? y",
                                             "GAME OVER."};
  const auto first = std::find(lines.finished.begin(), lines.finished.end(), expected.front());
  ASSERT_NE(first, lines.finished.end()) << lines.raw;
  EXPECT_EQ(std::vector<std::string>(first, lines.finished.end()), expected);
  EXPECT_TRUE(dir.Exists("display.rdb"));
}

TEST(ScreenReaderTest, UnderALocaleWithoutUtf8TheOutputIsAscii) {
  ScratchDir dir;
  // The length is given because the second byte is NUL, where a plain C string would end. With
  // this file in place the colour question is not asked, and the menu follows the title directly.
  dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  auto game = StartNarrated(dir, {"VONDALIX_SCREEN_READER=1", "LANG=C"});
  Lines lines(*game);
  ASSERT_TRUE(Answer(*game, lines, "Press any key to continue ", " "));
  ASSERT_TRUE(
      Answer(*game, lines, "New game, Continue previous, Play Computer or Quit (N/C/P/Q) ", "n2"));
  ASSERT_TRUE(Answer(*game, lines, "Amount each player starts with (min. = $10) ? ", "25\r"));
  // The terminal still sends UTF-8; the name keeps its code page 437 letter.
  ASSERT_TRUE(Answer(*game, lines, "Name of Player # 1 ? ", "B\xc3\xb6\rAl\r"));
  ASSERT_TRUE(WaitForLines(*game, lines, [](const Lines& l) {
    return !l.finished.empty() && l.finished.back() == "Bo ! Press ANY KEY to roll dice.";
  })) << lines.raw;
  EXPECT_TRUE(PlainText(lines.raw));
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
  // less than 0x80.
  EXPECT_TRUE(std::all_of(lines.raw.begin(), lines.raw.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  })) << lines.raw;
  EXPECT_NE(std::find(lines.finished.begin(), lines.finished.end(), "Bo: $25"),
            lines.finished.end());
}

// Alt+2 and Alt+3, as a terminal sends them (Esc, then the digit), do as F2 and F3, for the
// console screen readers that keep F2 and F3 for themselves; the game never sees them.
TEST(ScreenReaderTest, AltTwoAndAltThreeSayTheLastLineAndTheStandings) {
  ScratchDir dir;
  auto game = StartNarrated(dir, {"VONDALIX_SCREEN_READER=1"});
  Lines lines(*game);
  ASSERT_TRUE(WaitForLines(*game, lines, [](const Lines& l) {
    return l.open() == "Press any key to continue ";
  })) << lines.raw;
  const std::size_t before = lines.finished.size();
  game->Send(
      "\x1b"
      "2");
  game->Send(
      "\x1b"
      "3");
  ASSERT_TRUE(WaitForLines(*game, lines, [&](const Lines& l) {
    return l.finished.size() >= before + 3 && l.open() == "Press any key to continue ";
  })) << lines.raw;
  EXPECT_EQ(std::vector<std::string>(lines.finished.begin() + static_cast<std::ptrdiff_t>(before),
                                     lines.finished.end()),
            // The question, ended as it stood, and said again after each.
            (std::vector<std::string>{"Press any key to continue ", "Press any key to continue ",
                                      "No game in progress."}));
}

TEST(ScreenReaderTest, ANarrowTerminalWrapsLinesShorterAndLosesNone) {
  ScratchDir dir;
  auto game = StartNarrated(dir, {"VONDALIX_SCREEN_READER=1"}, {VONDALIX_BINARY}, 30);
  Lines lines(*game);
  ASSERT_TRUE(WaitForLines(*game, lines, [](const Lines& l) { return l.finished.size() >= 3; }));
  EXPECT_TRUE(PlainText(lines.raw, 30));
  // The second and third lines take 26 and 27 columns, 53 together, so they cannot share a line of
  // 30. The blank at the break is kept.
  EXPECT_EQ(std::vector<std::string>(lines.finished.begin(), lines.finished.begin() + 3),
            (std::vector<std::string>{"Vondalix", "This game is intended for ",
                                      "ENTERTAINMENT PURPOSES ONLY"}));
  EXPECT_EQ(lines.open(), "Press any key to continue ");
}

// Polls `name` in `dir` until it holds `text`: output to a file gives the session nothing to
// wait on.
bool WaitForFile(const ScratchDir& dir, std::string_view name, std::string_view text) {
  // 600 tries 50 ms apart give about 30 seconds, the session's default timeout. A file not yet
  // created reads as empty. Text stays in the file once written, so each wait needs a text that
  // has not appeared before.
  for (int tries = 0; tries < 600; ++tries) {
    if (dir.Read(name).value_or("").find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(Millis{50});
  }
  return false;
}

TEST(ScreenReaderTest, OutputToAFileWithAHangUpThatSavesTheGame) {
  ScratchDir dir;
  dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  // The shell takes the argument after the script as $0, here the program's path. `exec` puts the
  // program in the shell's place, so the session's pid and wait status are the program's own. Only
  // the output is redirected: keys still come from the terminal.
  auto game = std::make_unique<PtySession>(
      SessionOptions{.argv = {"/bin/sh", "-c", "exec \"$0\" -r > out.txt", VONDALIX_BINARY},
                     .workDir = dir.path(),
                     .extraEnv = {"TERM=dumb"}});
  ASSERT_TRUE(WaitForFile(dir, "out.txt", "Press any key to continue"));
  game->Send(" ");
  ASSERT_TRUE(WaitForFile(dir, "out.txt", "(N/C/P/Q)"));
  game->Send("n2");
  ASSERT_TRUE(WaitForFile(dir, "out.txt", "(min. = $10) ? "));
  game->Send("10\rAnn\rBob\r");
  // The terminal must not close before this prompt, when a game is under way that can be saved.
  ASSERT_TRUE(WaitForFile(dir, "out.txt", "Ann ! Press ANY KEY to roll dice."));
  game->CloseTerminal();
  ASSERT_TRUE(game->WaitExit().has_value());
  // Looks for death by the signal itself: the shell-style status would be 129 for an exit(129) as
  // well.
  EXPECT_TRUE(KilledBy(*game, SIGHUP));
  EXPECT_EQ(dir.Read("display.rdb").value_or("").size(), 75u);
  const std::string out = dir.Read("out.txt").value_or("");
  EXPECT_TRUE(PlainText(out));
  EXPECT_NE(out.find("\r\nRound 1, bank $10, ante 1\r\nAnn: $10\r\nBob: $10\r\n"),
            std::string::npos)
      << out;
}

TEST(ScreenReaderTest, WithTermUnsetCtrlCEndsTheProgramBySigint) {
  ScratchDir dir;
  // The session always sets TERM, and extra variables can only add or replace, so `env -u` takes
  // it out. It then runs the program in its own process, which keeps the pid.
  auto game = std::make_unique<PtySession>(
      SessionOptions{.argv = {"/usr/bin/env", "-u", "TERM", VONDALIX_BINARY, "-r"},
                     .workDir = dir.path(),
                     .extraEnv = {}});
  Lines lines(*game);
  ASSERT_TRUE(WaitForLines(
      *game, lines, [](const Lines& l) { return l.open() == "Press any key to continue "; }));
  game->Send("\x03");
  ASSERT_TRUE(game->WaitExit().has_value());
  EXPECT_TRUE(KilledBy(*game, SIGINT));
}

// The widest line in `raw`, in characters.
int WidestLine(const std::string& raw) {
  int widest = 0;
  int column = 0;
  for (char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n' || byte == '\r') {
      column = 0;
    } else if (byte == '\b') {
      --column;
    } else if (byte >= 0x20 && (byte & 0xC0) != 0x80) {
      widest = std::max(widest, ++column);
    }
  }
  return widest;
}

// The width the lines wrap at: the output's terminal's, 80 at most; the input's terminal's
// when the output is a file; 80 when the terminal does not say. A 99-letter name makes the
// longest line, past any width.
TEST(ScreenReaderTest, LinesWrapAtTheTerminalsWidthUpTo80) {
  struct Case {
    const char* label;
    int cols;
    const char* script;  // run by /bin/sh with the program as $0
    bool toFile;         // the output goes to out.txt
    int width;
  };
  const Case cases[] = {
      {"a terminal of 30 columns", 30, "exec \"$0\" -r", false, 30},
      {"a terminal wider than 80", 120, "exec \"$0\" -r", false, 80},
      {"a terminal that says 0 columns", 80, "stty cols 0; exec \"$0\" -r", false, 80},
      {"output to a file, the input's terminal of 40", 40, "exec \"$0\" -r > out.txt", true, 40},
  };
  const std::string name(99, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
    PtySession game(SessionOptions{.argv = {"/bin/sh", "-c", c.script, VONDALIX_BINARY},
                                   .workDir = dir.path(),
                                   .rows = 25,
                                   .cols = c.cols,
                                   .extraEnv = {"TERM=dumb"}});
    Lines lines(game);
    // What the program wrote so far, from the terminal or from the file.
    const auto written = [&]() -> std::string {
      if (c.toFile) return dir.Read("out.txt").value_or("");
      lines.Split();
      return lines.raw;
    };
    const auto waitFor = [&](std::string_view text) {
      if (c.toFile) return WaitForFile(dir, "out.txt", text);
      return game.WaitUntil(
          [&](const VirtualTerminal&) { return written().find(text) != std::string::npos; });
    };
    ASSERT_TRUE(waitFor("Press any key to continue")) << written();
    game.Send(" ");
    ASSERT_TRUE(waitFor("(N/C/P/Q)")) << written();
    game.Send("n2");
    ASSERT_TRUE(waitFor("$10) ? ")) << written();
    game.Send("10\r" + name + "\r");
    ASSERT_TRUE(waitFor("# 2 ? ")) << written();
    EXPECT_TRUE(PlainText(written(), c.width));
    EXPECT_EQ(WidestLine(written()), c.width) << written();
  }
}

// The terminal's own keys in the screen-reader mode: Ctrl-L says the waiting question again on
// a row of its own; Ctrl-C and Ctrl-\ end the program by their signals.
TEST(ScreenReaderTest, CtrlLSaysTheQuestionAgainAndCtrlCEnds) {
  struct Case {
    const char* label;
    const char* typed;
    int signal;  // 0: the program goes on
  };
  const Case cases[] = {
      {"Ctrl-L", "\x0c", 0},
      {"Ctrl-C", "\x03", SIGINT},
      {"Ctrl-\\", "\x1c", SIGQUIT},
  };
  const std::string menu = "New game, Continue previous, Play Computer or Quit (N/C/P/Q) ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
    auto game = StartNarrated(dir, {"VONDALIX_SCREEN_READER=1"});
    Lines lines(*game);
    ASSERT_TRUE(Answer(*game, lines, "Press any key to continue ", " "));
    ASSERT_TRUE(WaitForLines(*game, lines, [&](const Lines& l) { return l.open() == menu; }));
    const std::size_t finishedBefore = lines.finished.size();
    const std::uint64_t mark = game->BytesSeen();
    game->Send(c.typed);
    if (c.signal != 0) {
      ASSERT_TRUE(game->WaitExit().has_value());
      EXPECT_TRUE(KilledBy(*game, c.signal));
      continue;
    }
    ASSERT_TRUE(WaitForLines(
        *game, lines, [&](const Lines& l) { return l.open() == menu; }, mark));
    // The question stands on a row of its own again, and the one before is kept as it was.
    ASSERT_EQ(lines.finished.size(), finishedBefore + 1) << lines.raw;
    EXPECT_EQ(lines.finished.back(), menu);
    game->Send("q");
    ASSERT_EQ(game->WaitExit(), 0);
  }
}

// The money a driver reads off the lines.
struct Ledger {
  long bank = 0;
  long computer = 0;
  long person = 0;
  long Total() const { return bank + computer + person; }
};

// Takes what a line says about money: "Round 1, bank $100, ante 10", "Bank $95",
// "Zed: $110, loan $5, score 0".
void Read(const std::string& line, Ledger& ledger) {
  // Each pattern must match the whole line, and other lines leave the ledger alone. Of a seat's
  // line only the money counts: "Zed: $110, loan $5, score 0" sets person to 110.
  static const std::regex kBoard(R"(^Round \d+, bank \$(-?\d+), ante \d+$)");
  static const std::regex kBank(R"(^Bank \$(-?\d+)$)");
  static const std::regex kSeat(R"(^(Dr\. No|Zed): \$(-?\d+)(,.*)?$)");
  std::smatch match;
  if (std::regex_match(line, match, kBoard) || std::regex_match(line, match, kBank)) {
    ledger.bank = std::stol(match[1]);
  } else if (std::regex_match(line, match, kSeat)) {
    (match[1] == "Zed" ? ledger.person : ledger.computer) = std::stol(match[2]);
  }
}

std::string Tail(const std::string& raw) {
  return raw.substr(raw.size() - std::min<std::size_t>(raw.size(), 2000));
}

std::vector<int> FacesOf(const std::string& line) {
  std::vector<int> faces;
  for (char c : line.substr(line.find_first_of("123456")))
    if (c >= '1' && c <= '6') faces.push_back(c - '0');
  return faces;
}

TEST(ScreenReaderTest, AWholeGameAgainstTheComputerIsPlayedFromTheLinesAlone) {
  const std::vector<std::string> fastClock = FastClockEnvironment();
  if (fastClock.empty()) GTEST_SKIP() << "libfaketime is not installed";
  ScratchDir dir;
  std::vector<std::string> env = fastClock;
  env.emplace_back("VONDALIX_SCREEN_READER=1");
  auto game = StartNarrated(dir, env);
  Lines lines(*game);

  static const std::regex kNewRound(R"(^Round \d+, ante \d+$)");
  static const std::regex kFaces(R"(^[1-6](, [1-6])*$)");
  Ledger ledger;
  std::vector<int> zedsDice;
  std::size_t read = 0;
  int roundsChecked = 0;
  bool famed = false;
  std::optional<std::string> winner;
  std::uint64_t mark = 0;
  for (int step = 0; step < kMaxSteps && !game->Exited(); ++step) {
    // Quiet at an open question, at Zed's roll prompt (in full at his turn's first roll, then
    // "roll"), or at the end.
    const bool waiting = WaitForLines(
        *game, lines,
        [&](const Lines& l) {
          return !l.open().empty() ||
                 (!l.finished.empty() &&
                  (l.finished.back() == "Zed ! Press ANY KEY to roll dice." ||
                   l.finished.back() == "roll")) ||
                 game->Exited();
        },
        mark);
    mark = game->BytesSeen();
    ASSERT_TRUE(waiting || game->Exited()) << Tail(lines.raw);
    for (; read < lines.finished.size(); ++read) {
      const std::string& line = lines.finished[read];
      Read(line, ledger);
      // His turn's first roll names him; the later ones, after "roll", are the faces alone.
      if (line.starts_with("Zed rolls") || std::regex_match(line, kFaces)) zedsDice = FacesOf(line);
      if (std::regex_match(line, kNewRound)) {
        // Between rounds every dollar is with a seat or the bank.
        ASSERT_EQ(ledger.Total(), kMoneyInPlay) << "at " << line << "\n" << lines.raw;
        ++roundsChecked;
      }
      if (line.ends_with(" wins the game!")) winner = line.substr(0, line.size() - 15);
      if (line == "HALL OF FAME") famed = true;
    }
    if (game->Exited()) break;
    const std::string open = lines.open();
    if (open.empty() || open == "Press any key to continue ") {
      game->Send(" ");  // Zed's roll, or the title
    } else if (open == "Do you have a color monitor? " ||
               open == "Zed! Borrow from the Bank (Y/N)? ") {
      game->Send("y");
    } else if (open.starts_with("New game,")) {
      game->Send("p");
    } else if (open == "And your name is ? ") {
      game->Send("Zed\r");
    } else if (open == "Zed! Choose lowest number. " || open == "choose ") {
      ASSERT_FALSE(zedsDice.empty());
      game->Send(std::string(
          1, static_cast<char>('0' + *std::min_element(zedsDice.begin(), zedsDice.end()))));
    } else if (open == "Zed! New Minimum Bet ? ") {
      game->Send(std::to_string(ledger.person) + "\r");  // all in, so that the game ends
    } else if (open == "Play Again (Y/N)? ") {
      game->Send("n");
    } else {
      FAIL() << "an open line the driver does not know: \"" << open << "\"";
    }
  }
  ASSERT_EQ(game->WaitExit(), 0) << Tail(lines.raw);
  lines.Split();
  for (; read < lines.finished.size(); ++read) {
    if (lines.finished[read] == "HALL OF FAME") famed = true;
  }
  EXPECT_TRUE(PlainText(lines.raw));
  EXPECT_GE(roundsChecked, 1);
  ASSERT_TRUE(winner.has_value());
  EXPECT_TRUE(famed);
  // The Hall of Fame's one record: the winner, the round after the deciding one, 2 players.
  const std::regex record("^" + std::regex_replace(*winner, std::regex(R"(\.)"), R"(\.)") +
                          R"(, \d+, 2$)");
  EXPECT_TRUE(std::regex_match(lines.finished.back(), record)) << lines.finished.back();
}

}  // namespace
}  // namespace vondalix::e2e
