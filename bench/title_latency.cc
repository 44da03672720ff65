// Time from starting the game to its complete title screen in a pseudo-terminal, with sound
// off and with sound auto (which probes the sound card), beside the same figure for the
// smallest ncursesw program that draws one such screen, in the same run.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "e2e/pty_session.h"
#include "e2e/scratch_dir.h"

using namespace vondalix::e2e;

namespace {

constexpr int kRuns = 20;

// Both programs put these at the same places.
bool TitleComplete(const VirtualTerminal& screen) {
  return screen.Text(3, 45, 8) == "Vondalix" &&
         screen.Text(11, 10, 53) == "This game is intended for ENTERTAINMENT PURPOSES ONLY" &&
         screen.Text(13, 25, 25) == "Press any key to continue" && screen.Text(1, 7, 1) == "\u2593";
}

std::optional<double> MillisToTitle(const std::string& program,
                                    std::vector<std::string> extraEnv = {}) {
  ScratchDir dir;
  const auto start = std::chrono::steady_clock::now();
  PtySession session(
      SessionOptions{.argv = {program}, .workDir = dir.path(), .extraEnv = std::move(extraEnv)});
  if (!session.WaitUntil(TitleComplete)) {
    (void)std::fprintf(stderr, "%s: no complete title screen\n%s", program.c_str(),
                       session.Describe().c_str());
    return std::nullopt;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

}  // namespace

int main() {
  const std::string game = VONDALIX_BINARY;
  const std::string yardstick = std::string(VONDALIX_BENCH_DIR) + "/curses_one_screen";
  std::vector<double> gameTimes;
  std::vector<double> soundTimes;
  std::vector<double> yardstickTimes;
  // Alternating, so that all see the same machine.
  for (int run = 0; run < kRuns; ++run) {
    const std::optional<double> g = MillisToTitle(game);
    const std::optional<double> a = MillisToTitle(game, {"VONDALIX_SOUND=auto"});
    const std::optional<double> y = MillisToTitle(yardstick);
    if (!g || !a || !y) return 1;
    gameTimes.push_back(*g);
    soundTimes.push_back(*a);
    yardstickTimes.push_back(*y);
  }
  std::printf("Start to complete title screen, %d runs each:\n", kRuns);
  vondalix::bench::ReportTimes("  vondalix, sound off", gameTimes);
  vondalix::bench::ReportTimes("  vondalix, sound auto", soundTimes);
  vondalix::bench::ReportTimes("  minimal ncursesw program", yardstickTimes);
  return 0;
}
