// Time from starting the game to its complete title screen in a pseudo-terminal, with sound
// off and with sound auto (which probes the sound card once the title is up), beside the same
// figure for the smallest ncursesw program that draws one such screen, in the same run. The
// game starts as it does every time but the first, its files' folder made by the run before;
// and, apart, as on its first start in a fresh home, where it makes the folder.
//
//   title_latency [RUNS [OTHER]]   RUNS of each (20), and OTHER, a second build of the game
//                                  (sound off, folder kept), measured in turn with the same runs

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "e2e/pty_session.h"
#include "e2e/scratch_dir.h"

using namespace vondalix::e2e;

namespace {

constexpr int kDefaultRuns = 20;

// Both programs put these at the same places.
bool TitleComplete(const VirtualTerminal& screen) {
  return screen.Text(3, 45, 8) == "Vondalix" &&
         screen.Text(11, 10, 53) == "This game is intended for ENTERTAINMENT PURPOSES ONLY" &&
         screen.Text(13, 25, 25) == "Press any key to continue" && screen.Text(1, 7, 1) == "\u2593";
}

// The wall time to the title and the program's CPU time by then (the scheduler's account, which
// the machine's other load disturbs less), in milliseconds.
struct TitleTimes {
  double wall = 0;
  double cpu = 0;
};

std::optional<TitleTimes> MillisToTitle(const std::string& program,
                                        const std::vector<std::string>& extraEnv,
                                        const ScratchDir& home) {
  const auto start = std::chrono::steady_clock::now();
  PtySession session(
      SessionOptions{.argv = {program}, .workDir = home.path(), .extraEnv = extraEnv});
  if (!session.WaitUntil(TitleComplete)) {
    (void)std::fprintf(stderr, "%s: no complete title screen\n%s", program.c_str(),
                       session.Describe().c_str());
    return std::nullopt;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::optional<double> cpu = vondalix::bench::ScheduledNanos(session.pid());
  return TitleTimes{std::chrono::duration<double, std::milli>(elapsed).count(),
                    cpu.value_or(0) / 1e6};
}

// One program measured again and again, in one home throughout or a fresh one each time.
struct Series {
  enum class Home { kKept, kFresh };
  Series(std::string name, std::string program, std::vector<std::string> env,
         Home home = Home::kKept)
      : name(std::move(name)), program(std::move(program)), env(std::move(env)), home(home) {}

  std::string name;
  std::string program;
  std::vector<std::string> env;
  Home home;
  std::unique_ptr<ScratchDir> keptHome = std::make_unique<ScratchDir>();
  std::vector<double> wall;
  std::vector<double> cpu;

  bool Measure() {
    const std::unique_ptr<ScratchDir> fresh =
        home == Home::kFresh ? std::make_unique<ScratchDir>() : nullptr;
    const std::optional<TitleTimes> times = MillisToTitle(program, env, fresh ? *fresh : *keptHome);
    if (!times) return false;
    wall.push_back(times->wall);
    cpu.push_back(times->cpu);
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : kDefaultRuns;
  if (runs < 1) {
    (void)std::fputs("usage: title_latency [RUNS [OTHER-PROGRAM]]\n", stderr);
    return 2;
  }
  const std::string game = VONDALIX_BINARY;
  const std::string auto_ = "VONDALIX_SOUND=auto";
  std::vector<Series> series;
  series.push_back({"vondalix, sound off", game, {}});
  series.push_back({"vondalix, sound auto", game, {auto_}});
  series.emplace_back("vondalix, sound auto, first start", game, std::vector<std::string>{auto_},
                      Series::Home::kFresh);
  if (argc > 2) series.push_back({"the other program, sound off", argv[2], {}});
  series.push_back(
      {"minimal ncursesw program", std::string(VONDALIX_BENCH_DIR) + "/curses_one_screen", {}});
  // Alternating, so that all see the same machine.
  for (int run = 0; run < runs; ++run) {
    for (Series& one : series)
      if (!one.Measure()) return 1;
  }
  std::printf("Start to complete title screen, %d runs each:\n", runs);
  for (const Series& one : series)
    vondalix::bench::ReportTimes(("  " + one.name).c_str(), one.wall);
  // With sound auto a second thread starts as the title shows: its share is not comparable.
  std::printf("The program's CPU time by then:\n");
  for (const Series& one : series)
    if (one.env.empty()) vondalix::bench::ReportTimes(("  " + one.name).c_str(), one.cpu);
  return 0;
}
