// CPU time, wake-ups and bytes written while the game waits 10 seconds at a roll prompt whose
// name blinks in the highlight colour (27, blinking light cyan), beside the same wait at the
// main menu, which shows nothing that blinks, in the same run.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "bench_support.h"
#include "e2e/game_driver.h"

using namespace vondalix::e2e;
using vondalix::bench::ContextSwitches;
using vondalix::bench::ScheduledNanos;

namespace {

constexpr std::chrono::seconds kIdle{10};

struct Idle {
  double cpuMs = 0;
  double wakeUps = 0;
  std::uint64_t bytes = 0;
};

// Reads whatever the program writes for exactly `idle`, and what that cost it.
std::optional<Idle> MeasureIdle(PtySession& game, std::chrono::seconds idle) {
  const std::optional<double> cpuBefore = ScheduledNanos(game.pid());
  const std::optional<double> switchesBefore = ContextSwitches(game.pid());
  const std::uint64_t bytesBefore = game.BytesSeen();
  game.WaitUntil([](const VirtualTerminal&) { return false; },
                 Within(std::chrono::duration_cast<Millis>(idle)));
  const std::optional<double> cpuAfter = ScheduledNanos(game.pid());
  const std::optional<double> switchesAfter = ContextSwitches(game.pid());
  if (!cpuBefore || !cpuAfter || !switchesBefore || !switchesAfter) return std::nullopt;
  return Idle{(*cpuAfter - *cpuBefore) / 1e6, *switchesAfter - *switchesBefore,
              game.BytesSeen() - bytesBefore};
}

void Report(const char* where, const Idle& idle) {
  std::printf("  %-34s %8.3f ms CPU   %6.0f wake-ups   %7llu bytes\n", where, idle.cpuMs,
              idle.wakeUps, static_cast<unsigned long long>(idle.bytes));
}

}  // namespace

int main() {
  ScratchDir dir;
  dir.Write("kwcolor.rdb", std::string("\x1b\x00", 2));
  auto game = StartGame(dir);
  if (!ToMainMenu(*game)) return vondalix::bench::Fail(*game, "no main menu");

  std::printf("Waiting %lld s at the menu, then %lld s at a blinking roll prompt...\n",
              static_cast<long long>(kIdle.count()), static_cast<long long>(kIdle.count()));
  const std::optional<Idle> menu = MeasureIdle(*game, kIdle);
  if (!menu) return vondalix::bench::Fail(*game, "the program's threads could not be read");

  if (!SetUpNewGame(*game, "100", {"Ann", "Bob"}))
    return vondalix::bench::Fail(*game, "no new game");
  const std::optional<PromptSeen> prompt = WaitForPrompt(*game, game->BytesSeen());
  if (!prompt || prompt->prompt != Prompt::kRoll)
    return vondalix::bench::Fail(*game, "no roll prompt");
  // The game draws blinking itself: the name's first cell changes as it blinks.
  const CellView shown = game->screen().Cell(kMessageRow, 1);
  const bool blinks = game->WaitUntil(
      [&shown](const VirtualTerminal& screen) {
        const CellView now = screen.Cell(kMessageRow, 1);
        return now.ch != shown.ch || now.fg != shown.fg || now.bg != shown.bg;
      },
      Within(Millis(3000)));
  if (!blinks) return vondalix::bench::Fail(*game, "the name does not blink");
  const std::optional<Idle> blinking = MeasureIdle(*game, kIdle);
  if (!blinking) return vondalix::bench::Fail(*game, "the program's threads could not be read");

  game->Send(std::string(kEsc));
  if (!game->WaitForText(kMessageRow, 1, "Save game (Y/N)?", Settled())) {
    return vondalix::bench::Fail(*game, "no save question");
  }
  game->Send("n");
  if (game->WaitExit() != 0) return vondalix::bench::Fail(*game, "the game did not end cleanly");

  std::printf("Over %lld s, measured from the scheduler:\n", static_cast<long long>(kIdle.count()));
  Report("at the menu (nothing blinks)", *menu);
  Report("at a roll prompt, the name blinking", *blinking);
  return 0;
}
