// Bytes the game writes to the terminal over a whole scripted game (a new game of two seats
// of 10 dollars, to its winner, the Hall of Fame and the exit), beside the bytes plain ncurses
// writes to draw the same screens (curses_replay_screens), in the same run.
//
// Every distinct screen the game shows is recorded as it stands once output pauses, so the
// yardstick draws each frame the player could see. The game runs on a faster clock when
// libfaketime is there; the bytes do not depend on the clock.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "e2e/fast_clock.h"
#include "e2e/game_driver.h"
#include "screen_file.h"

using namespace vondalix::e2e;
using vondalix::bench::ScreenShot;

namespace {

constexpr int kSpeedUp = 10;
// Output pauses this long between two frames even on the faster clock.
constexpr Millis kFrameGap{10};
// A prompt counts once the screen has stayed like this for so long.
constexpr Millis kPromptSettle{100};
// The game takes a few hundred answers; this only stops one that never ends.
constexpr int kMaxAnswers = 5000;

ScreenShot Shot(const VirtualTerminal& screen) {
  ScreenShot shot;
  const Position cursor = screen.Cursor();
  shot.cursorRow = cursor.row;
  shot.cursorCol = cursor.col;
  shot.cursorVisible = screen.CursorVisible() ? 1 : 0;
  for (int row = 1; row <= vondalix::bench::kScreenRows; ++row) {
    for (int col = 1; col <= vondalix::bench::kScreenCols; ++col) {
      const CellView cell = screen.Cell(row, col);
      shot.cells[row - 1][col - 1] = {static_cast<std::int32_t>(cell.ch),
                                      static_cast<std::int8_t>(cell.fg),
                                      static_cast<std::int8_t>(cell.bg)};
    }
  }
  return shot;
}

void Record(const VirtualTerminal& screen, std::vector<ScreenShot>& shots) {
  ScreenShot shot = Shot(screen);
  if (shots.empty() || !(shots.back() == shot)) shots.push_back(shot);
}

// What the scripted player types at the screen shown, if it asks anything. The winner of
// round 5 sets the ante at all its money and the other seat refuses the loan, so the game
// ends there.
std::optional<std::string> Answer(const VirtualTerminal& screen) {
  const PromptSeen prompt = ClassifyPrompt(screen);
  switch (prompt.prompt) {
    case Prompt::kRoll:
      return " ";
    case Prompt::kChoose: {
      const std::vector<int> dice = DiceShowing(screen);
      if (dice.empty()) return std::nullopt;
      return std::to_string(*std::min_element(dice.begin(), dice.end()));
    }
    case Prompt::kNewAnte: {
      const std::optional<int> money = NumberAt(screen, prompt.name == "Ann" ? 7 : 8, 22);
      if (!money) return std::nullopt;
      return std::to_string(*money) + std::string(kEnter);
    }
    case Prompt::kBorrow:
    case Prompt::kPlayAgain:
    case Prompt::kSaveGame:
      return "n";
    case Prompt::kNone:
      break;
  }
  if (screen.Text(13, 25, static_cast<int>(kPressAnyKey.size())) == kPressAnyKey) return " ";
  if (MessageLine(screen) + " " == kMenuLine) return "n";
  if (screen.Row(13) == "How many players (max. = 6) ?") return "2";
  if (screen.Row(14) == "Amount each player starts with (min. = $10) ?") return "10\r";
  if (screen.Row(16) == "Name of Player #  1 ?") return "Ann\r";
  if (screen.Row(17) == "Name of Player #  2 ?") return "Bob\r";
  return std::nullopt;
}

// Writes `bytes` to `path`; false when it cannot.
bool WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

// terminal_bytes [FOLDER]: with a folder, the two byte streams are also written there
// (vondalix.out, ncurses.out), to see where the bytes go.
int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> keep =
      argc > 1 ? std::optional<std::filesystem::path>(argv[1]) : std::nullopt;
  ScratchDir dir;
  dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  const std::vector<std::string> fastClock = FastClockEnvironment(kSpeedUp);
  auto game = StartGame(dir, fastClock);
  std::string gameStream;
  game->WatchOutput([&gameStream](std::string_view bytes) { gameStream += bytes; });

  std::vector<ScreenShot> shots;
  std::uint64_t answered = 0;  // the output seen when the last answer was sent
  int answers = 0;
  while (!game->Exited()) {
    if (!game->WaitQuiet(kFrameGap))
      return vondalix::bench::Fail(*game, "the game never paused its output");
    Record(game->screen(), shots);
    if (game->BytesSeen() == answered) continue;
    const std::optional<std::string> answer = Answer(game->screen());
    if (!answer) continue;
    const std::uint64_t seen = game->BytesSeen();
    game->WaitQuiet(kPromptSettle);
    if (game->BytesSeen() != seen) continue;
    if (++answers > kMaxAnswers) return vondalix::bench::Fail(*game, "the game does not end");
    game->Send(*answer);
    answered = game->BytesSeen();
  }
  if (game->WaitExit() != 0) return vondalix::bench::Fail(*game, "the game did not end cleanly");
  Record(game->screen(), shots);
  const std::uint64_t gameBytes = game->BytesSeen();

  const std::filesystem::path screens = dir.path() / "screens";
  std::FILE* file = std::fopen(screens.c_str(), "wb");
  if (file == nullptr || !vondalix::bench::WriteScreens(file, shots) || std::fclose(file) != 0) {
    (void)std::fprintf(stderr, "cannot write %s\n", screens.c_str());
    return 1;
  }
  PtySession yardstick(SessionOptions{
      .argv = {std::string(VONDALIX_BENCH_DIR) + "/curses_replay_screens", screens.string()},
      .workDir = dir.path(),
      .extraEnv = {}});
  std::string yardstickStream;
  yardstick.WatchOutput([&yardstickStream](std::string_view bytes) { yardstickStream += bytes; });
  yardstick.WaitQuiet(Millis(500));
  if (!(Shot(yardstick.screen()) == shots.back())) {
    return vondalix::bench::Fail(yardstick, "the yardstick's last screen is not the game's");
  }
  yardstick.Send(" ");
  if (yardstick.WaitExit() != 0)
    return vondalix::bench::Fail(yardstick, "the yardstick did not end cleanly");

  if (keep && (!WriteBytes(*keep / "vondalix.out", gameStream) ||
               !WriteBytes(*keep / "ncurses.out", yardstickStream))) {
    (void)std::fprintf(stderr, "cannot write into %s\n", keep->c_str());
    return 1;
  }
  std::printf("A whole game of %d answers, %zu distinct screens%s:\n", answers, shots.size(),
              fastClock.empty() ? "" : " (on a faster clock)");
  std::printf("  vondalix                         %9llu bytes\n",
              static_cast<unsigned long long>(gameBytes));
  std::printf("  plain ncurses, the same screens  %9llu bytes (%.2f times)\n",
              static_cast<unsigned long long>(yardstick.BytesSeen()),
              static_cast<double>(gameBytes) / static_cast<double>(yardstick.BytesSeen()));
  return 0;
}
