// CPU time the game uses while it waits at the main menu for 10 seconds (goal: under 10 ms),
// read from the scheduler's account of the running program, and the whole run's for scale.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "bench_support.h"
#include "e2e/pty_session.h"
#include "e2e/scratch_dir.h"

using namespace vondalix::e2e;
using vondalix::bench::ScheduledNanos;

namespace {

constexpr std::string_view kMenuLine =
    "New game, Continue previous, Play Computer or Quit (N/C/P/Q) ";
constexpr std::chrono::seconds kIdle{10};

// The same from /proc/<pid>/stat (user and system time in clock ticks).
std::optional<double> StatNanos(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double user = 0;
  double system = 0;
  // Fields 3 to 13 come before utime (14) and stime (15).
  for (int i = 3; i <= 13; ++i) fields >> field;
  if (!(fields >> user >> system)) return std::nullopt;
  return (user + system) * 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double CpuMillis(const rusage& usage) {
  const auto part = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
  };
  return part(usage.ru_utime) + part(usage.ru_stime);
}

struct Run {
  std::optional<double> scheduledMs;  // while idle, from the scheduler
  std::optional<double> startUpMs;    // from the start to the menu, from the scheduler
  std::optional<double> statMs;       // while idle, from /proc/<pid>/stat
  double totalMs = 0;                 // the whole run, from the reaped program
};

// Starts the game, goes to the menu, waits `idle` there, quits.
std::optional<Run> Measure(std::chrono::seconds idle) {
  ScratchDir dir;
  dir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  PtySession game(SessionOptions{.argv = {VONDALIX_BINARY}, .workDir = dir.path(), .extraEnv = {}});
  if (!game.WaitForText(13, 25, "Press any key to continue", Settled())) return std::nullopt;
  game.Send(" ");
  if (!game.WaitForText(16, 1, kMenuLine, Settled())) return std::nullopt;

  Run run;
  const std::optional<double> scheduledBefore = ScheduledNanos(game.pid());
  const std::optional<double> statBefore = StatNanos(game.pid());
  // Keep reading whatever the program writes, for exactly the idle time.
  game.WaitUntil([](const VirtualTerminal&) { return false; },
                 Within(std::chrono::duration_cast<Millis>(idle)));
  const std::optional<double> scheduledAfter = ScheduledNanos(game.pid());
  const std::optional<double> statAfter = StatNanos(game.pid());
  if (scheduledBefore && scheduledAfter) {
    run.scheduledMs = (*scheduledAfter - *scheduledBefore) / 1e6;
    run.startUpMs = *scheduledBefore / 1e6;
  }
  if (statBefore && statAfter) run.statMs = (*statAfter - *statBefore) / 1e6;

  game.Send("q");
  if (game.WaitExit() != 0 || !game.Usage()) return std::nullopt;
  run.totalMs = CpuMillis(*game.Usage());
  return run;
}

}  // namespace

int main() {
  std::printf("Waiting %lld s at the main menu...\n", static_cast<long long>(kIdle.count()));
  const std::optional<Run> idle = Measure(kIdle);
  if (!idle) {
    (void)std::fprintf(stderr, "the game did not reach its menu or did not end cleanly\n");
    return 1;
  }
  if (idle->scheduledMs) {
    std::printf("CPU time while waiting at the menu:            %8.3f ms (goal: under 10 ms)\n",
                *idle->scheduledMs);
    std::printf("  beside the start-up to the menu:             %8.3f ms\n", *idle->startUpMs);
  }
  if (idle->statMs) {
    std::printf("  the same in clock ticks of /proc/<pid>/stat: %8.3f ms\n", *idle->statMs);
  }
  std::printf("CPU time of the whole run, quit included:      %8.3f ms\n", idle->totalMs);
  return 0;
}
