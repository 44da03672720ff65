// Time from a key sent to the pseudo-terminal to its echo on the screen, in the game's name
// entry, beside the same figure for the smallest ncursesw program that echoes a key, in the
// same run: a letter shown, then a backspace that erases it, over and over.

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "e2e/game_driver.h"

using namespace vondalix::e2e;

namespace {

constexpr int kKeys = 200;
constexpr std::string_view kNameQuestion = "Name of Player #  1 ? ";
// Where both programs echo the first letter of the name.
constexpr int kEchoRow = kMessageRow;
constexpr int kEchoColumn = 23;
constexpr std::string_view kBackspace = "\x7f";

struct Echoes {
  std::vector<double> letters;
  std::vector<double> erasures;
};

// Sends `key` and waits until the echo cell shows `shown`; the milliseconds that took.
std::optional<double> MillisToEcho(PtySession& program, std::string_view key, char32_t shown) {
  const auto start = std::chrono::steady_clock::now();
  program.Send(key);
  const bool echoed = program.WaitUntil(
      [shown](const VirtualTerminal& screen) {
        return screen.Cell(kEchoRow, kEchoColumn).ch == shown;
      },
      Within(Millis(2000)));
  if (!echoed) return std::nullopt;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

bool EchoOnce(PtySession& program, Echoes& echoes) {
  const std::optional<double> letter = MillisToEcho(program, "a", U'a');
  const std::optional<double> erasure = MillisToEcho(program, kBackspace, U' ');
  if (!letter || !erasure) return false;
  echoes.letters.push_back(*letter);
  echoes.erasures.push_back(*erasure);
  return true;
}

}  // namespace

int main() {
  ScratchDir gameDir;
  gameDir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  auto game = StartGame(gameDir);
  if (!ToMainMenu(*game)) return vondalix::bench::Fail(*game, "no main menu");
  game->Send("n2");
  if (!game->WaitForText(14, 1, "Amount each player starts with (min. = $10) ? ", Settled())) {
    return vondalix::bench::Fail(*game, "no starting amount question");
  }
  game->Send("100" + std::string(kEnter));
  if (!game->WaitForText(kEchoRow, 1, kNameQuestion, Settled())) {
    return vondalix::bench::Fail(*game, "no name question");
  }

  ScratchDir yardstickDir;
  PtySession yardstick(SessionOptions{.argv = {std::string(VONDALIX_BENCH_DIR) + "/curses_echo"},
                                      .workDir = yardstickDir.path(),
                                      .extraEnv = {}});
  if (!yardstick.WaitForText(kEchoRow, 1, kNameQuestion, Settled())) {
    return vondalix::bench::Fail(yardstick, "the yardstick shows no question");
  }

  Echoes gameEchoes;
  Echoes yardstickEchoes;
  // Alternating, so that both see the same machine.
  for (int key = 0; key < kKeys; ++key) {
    if (!EchoOnce(*game, gameEchoes)) return vondalix::bench::Fail(*game, "the game did not echo");
    if (!EchoOnce(yardstick, yardstickEchoes)) return vondalix::bench::Fail(yardstick, "no echo");
  }
  yardstick.Send(kEnter);
  yardstick.WaitExit();

  std::printf("Key to echo in name entry, %d keys each:\n", kKeys);
  vondalix::bench::ReportTimes("  vondalix, a letter", gameEchoes.letters);
  vondalix::bench::ReportTimes("  minimal ncursesw, a letter", yardstickEchoes.letters);
  vondalix::bench::ReportTimes("  vondalix, a backspace", gameEchoes.erasures);
  vondalix::bench::ReportTimes("  minimal ncursesw, a backspace", yardstickEchoes.erasures);
  return 0;
}
