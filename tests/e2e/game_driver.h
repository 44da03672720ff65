#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/scratch_dir.h"

// What the end-to-end tests know of the game's screens, and how they get through them.
namespace vondalix::e2e {

inline constexpr int kMessageRow = 16;
inline constexpr std::string_view kPressAnyKey = "Press any key to continue";
inline constexpr std::string_view kColourQuestion = "Do you have a color monitor?";
inline constexpr std::string_view kMenuLine =
    "New game, Continue previous, Play Computer or Quit (N/C/P/Q) ";
inline constexpr std::string_view kGameOver = "GAME OVER.";
inline constexpr std::string_view kPlayAgain = "Play Again (Y/N)? ";

// Runs `script` in /bin/sh with the game as its $0.
inline constexpr std::string_view kModesScript =
    "stty -g > stty-before; \"$0\"; echo $? > exit-status; stty -g > stty-after";

// The game, started in `dir`.
std::unique_ptr<PtySession> StartGame(const ScratchDir& dir, std::vector<std::string> extraEnv = {},
                                      int rows = 25, int cols = 80);
// The game started by kModesScript, which records the terminal's modes before and after it
// and its exit status in files of `dir`.
std::unique_ptr<PtySession> StartGameRecordingModes(const ScratchDir& dir);

// From the title screen to the main menu: a key at "Press any key to continue", then
// `colourAnswer` if the colour question comes.
::testing::AssertionResult ToMainMenu(PtySession& game, char colourAnswer = 'y');

// Row 16 with trailing blanks removed.
std::string MessageLine(const VirtualTerminal& screen);
// The faces shown in the dice tray, box by box, as far as boxes show a face.
std::vector<int> DiceShowing(const VirtualTerminal& screen);
// The whole number written at (row, col) by PutNumber, if one stands there.
std::optional<int> NumberAt(const VirtualTerminal& screen, int row, int col);
// What PutNumber writes for `value`: a sign or a blank, the digits, a blank.
std::string PutNumberText(int value);

// A prompt at which the game waits for a person.
enum class Prompt { kNone, kRoll, kChoose, kNewAnte, kBorrow, kPlayAgain, kSaveGame };

struct PromptSeen {
  Prompt prompt = Prompt::kNone;
  std::string name;  // the seat asked
};

PromptSeen ClassifyPrompt(const VirtualTerminal& screen);

// Waits, after output beyond `after`, until the game has settled at a prompt.
std::optional<PromptSeen> WaitForPrompt(PtySession& game, std::uint64_t after,
                                        Millis timeout = kDefaultTimeout);

// Esc at the roll prompt the game waits at, then `saveAnswer` to "Save game (Y/N)?": succeeds
// once the program has ended with status 0.
::testing::AssertionResult LeaveGame(PtySession& game, char saveAnswer);

// Succeeds once the program has been killed by `signal` itself, as a shell sees it (the raw wait
// status, not the 128 + n that WaitExit gives for it).
::testing::AssertionResult KilledBy(const PtySession& game, int signal);

// Sets up a new multi-player game through the setup questions.
::testing::AssertionResult SetUpNewGame(PtySession& game, std::string_view startingMoney,
                                        const std::vector<std::string>& names);

}  // namespace vondalix::e2e
