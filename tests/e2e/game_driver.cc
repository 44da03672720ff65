/*
 * Starts the game on a pseudo-terminal and steers it by reading fixed places of its screen. After
 * a question, a helper waits until the expected text shows and output has settled before it types
 * the answer, so a half-drawn screen is not answered. ToMainMenu has to succeed before
 * SetUpNewGame, which types at the menu; from then on WaitForPrompt reports which question the
 * game has stopped at. Failures come back as assertion results, mostly with a dump of the screen,
 * so the calling test decides whether to go on.
 */
#include "e2e/game_driver.h"

#include <sys/wait.h>

#include <array>
#include <cctype>

namespace vondalix::e2e {

namespace {

// Columns count from 1. The gaps between them differ (12, 10, 12, 11), so they are listed instead
// of computed.
constexpr std::array<int, 5> kDieColumns = {6, 18, 28, 40, 51};

// The name before `marker` on the message line, when the marker shows there.
std::optional<std::string> NameBefore(const std::string& line, std::string_view marker) {
  const std::size_t at = line.find(marker);
  if (at == std::string::npos) return std::nullopt;
  return line.substr(0, at);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr stops at the end of `text`, so a text shorter than the prefix compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

::testing::AssertionResult Failed(const PtySession& game, std::string_view what) {
  return ::testing::AssertionFailure() << what << "\n" << game.Describe();
}

}  // namespace

std::unique_ptr<PtySession> StartGame(const ScratchDir& dir, std::vector<std::string> extraEnv,
                                      int rows, int cols) {
  return std::make_unique<PtySession>(SessionOptions{
      .argv = {VONDALIX_BINARY},
      .workDir = dir.path(),
      .rows = rows,
      .cols = cols,
      .extraEnv = std::move(extraEnv),
  });
}

std::unique_ptr<PtySession> StartGameRecordingModes(const ScratchDir& dir) {
  // The argument after the script becomes the shell's $0. WaitExit on this session gives the
  // status of the script's last stty; the game's own is in the exit-status file.
  return std::make_unique<PtySession>(SessionOptions{
      .argv = {"/bin/sh", "-c", std::string(kModesScript), VONDALIX_BINARY},
      .workDir = dir.path(),
      .extraEnv = {},
  });
}

::testing::AssertionResult ToMainMenu(PtySession& game, char colourAnswer) {
  if (!game.WaitForText(13, 25, kPressAnyKey, Settled())) {
    return Failed(game, "no title screen");
  }
  game.Send(" ");
  const auto questionOrMenu = [](const VirtualTerminal& screen) {
    const std::string line = MessageLine(screen);
    // The row is read without its trailing blanks; the menu line ends in one.
    return line == kColourQuestion || line + " " == kMenuLine;
  };
  if (!game.WaitUntil(questionOrMenu, Settled())) {
    return Failed(game, "neither the colour question nor the menu after the title screen");
  }
  // If the menu came straight away, `colourAnswer` is not sent, as the menu would take it for a
  // choice.
  if (MessageLine(game.screen()) == kColourQuestion) {
    game.Send(std::string(1, colourAnswer));
    if (!game.WaitForText(kMessageRow, 1, kMenuLine, Settled())) {
      return Failed(game, "no menu after the colour question");
    }
  }
  return ::testing::AssertionSuccess();
}

std::string MessageLine(const VirtualTerminal& screen) { return screen.Row(kMessageRow); }

std::vector<int> DiceShowing(const VirtualTerminal& screen) {
  std::vector<int> faces;
  for (const int col : kDieColumns) {
    const char32_t ch = screen.Cell(20, col).ch;
    // The first box without a face ends the list, so 3, 5, blank, 2 gives {3, 5}.
    if (ch < U'1' || ch > U'6') break;
    faces.push_back(static_cast<int>(ch - U'0'));
  }
  return faces;
}

// The cell at `col` holds the sign and the digits start one to its right: " 37 " gives 3, then 3 *
// 10 + 7 = 37. A blank cell with no digit after it gives nullopt, not 0.
std::optional<int> NumberAt(const VirtualTerminal& screen, int row, int col) {
  const CellView sign = screen.Cell(row, col);
  if (sign.ch != U' ' && sign.ch != U'-') return std::nullopt;
  int value = 0;
  int digits = 0;
  for (int c = col + 1; c <= screen.cols(); ++c) {
    const char32_t ch = screen.Cell(row, c).ch;
    if (ch < U'0' || ch > U'9') break;
    value = value * 10 + static_cast<int>(ch - U'0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return sign.ch == U'-' ? -value : value;
}

std::string PutNumberText(int value) {
  std::string text(1, value < 0 ? '-' : ' ');
  text += std::to_string(value < 0 ? -value : value);
  text += ' ';
  return text;
}

PromptSeen ClassifyPrompt(const VirtualTerminal& screen) {
  // This row is looked at first because the message line may hold other text by then, such as who
  // won. Row drops trailing blanks, so the prompt is compared without its last one.
  if (StartsWith(screen.Row(22), kPlayAgain.substr(0, kPlayAgain.size() - 1))) {
    return {Prompt::kPlayAgain, ""};
  }
  const std::string line = MessageLine(screen);
  if (StartsWith(line, "Save game (Y/N)?")) return {Prompt::kSaveGame, ""};
  // This marker starts with a blank and the ones below do not: "Ann ! Press ANY KEY to roll dice."
  // and "Ann! Choose lowest number." both yield "Ann".
  if (auto name = NameBefore(line, " ! Press ANY KEY to roll dice.")) {
    return {Prompt::kRoll, *name};
  }
  if (auto name = NameBefore(line, "! Choose lowest number.")) return {Prompt::kChoose, *name};
  if (auto name = NameBefore(line, "! New Minimum Bet ?")) return {Prompt::kNewAnte, *name};
  if (auto name = NameBefore(line, "! Borrow from the Bank (Y/N)?")) {
    return {Prompt::kBorrow, *name};
  }
  return {};
}

std::optional<PromptSeen> WaitForPrompt(PtySession& game, std::uint64_t after, Millis timeout) {
  const bool found = game.WaitUntil(
      [](const VirtualTerminal& screen) { return ClassifyPrompt(screen).prompt != Prompt::kNone; },
      Within(timeout).Settled().After(after));
  if (!found) return std::nullopt;
  // Output is read only inside the session's calls, so this is still the screen that ended the
  // wait.
  return ClassifyPrompt(game.screen());
}

::testing::AssertionResult LeaveGame(PtySession& game, char saveAnswer) {
  game.Send(std::string(kEsc));
  if (!game.WaitUntil(
          [](const VirtualTerminal& screen) {
            return ClassifyPrompt(screen).prompt == Prompt::kSaveGame;
          },
          Settled())) {
    return Failed(game, "no save question after Esc");
  }
  game.Send(std::string(1, saveAnswer));
  const std::optional<int> status = game.WaitExit();
  // A timeout fails here too, because an empty optional is unequal to 0.
  if (status != 0) return Failed(game, "the game did not end with status 0");
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SetUpNewGame(PtySession& game, std::string_view startingMoney,
                                        const std::vector<std::string>& names) {
  game.Send("n");
  if (!game.WaitForText(13, 1, "How many players (max. = 6) ? ", Settled())) {
    return Failed(game, "no player count question");
  }
  // The count goes out without Enter, unlike the amount and the names.
  game.Send(std::to_string(names.size()));
  if (!game.WaitForText(14, 1, "Amount each player starts with (min. = $10) ? ", Settled())) {
    return Failed(game, "no starting amount question");
  }
  game.Send(std::string(startingMoney) + std::string(kEnter));
  for (std::size_t seat = 1; seat <= names.size(); ++seat) {
    // Seat 1 is asked "Name of Player #  1 ? " on row 16, with two blanks before the digit, and
    // seat 6 on row 21.
    const std::string question = "Name of Player # " + PutNumberText(static_cast<int>(seat)) + "? ";
    if (!game.WaitForText(15 + static_cast<int>(seat), 1, question, Settled())) {
      return Failed(game, "no name question for seat " + std::to_string(seat));
    }
    game.Send(names[seat - 1] + std::string(kEnter));
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult KilledBy(const PtySession& game, int signal) {
  const std::optional<int> status = game.WaitStatus();
  if (!status) return ::testing::AssertionFailure() << "still running";
  // WaitExit gives 129 both for exit(129) and for death by SIGHUP; only the raw status tells them
  // apart.
  if (!WIFSIGNALED(*status)) {
    return ::testing::AssertionFailure() << "exited with " << WEXITSTATUS(*status);
  }
  if (WTERMSIG(*status) != signal) {
    return ::testing::AssertionFailure() << "killed by signal " << WTERMSIG(*status);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vondalix::e2e
