// CPU time the game spends on a 1 MB paste, into a player's name and at the main menu (goal:
// under 2 s each in a release build), from the scheduler's account of the running program. The
// keys of a paste come in faster than the screen can follow; they are handled before the
// screen is shown again, not a screen per key.
//
//   paste_cpu [KIB]    a paste of KIB kibibytes instead (1024, 1 MB, without one)

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "bench_support.h"
#include "e2e/game_driver.h"

using namespace vondalix::e2e;
using vondalix::bench::ScheduledNanos;

namespace {

constexpr std::size_t kDefaultKibibytes = 1024;
constexpr Millis kPatience{120'000};  // time enough for the slowest build to read it all

struct Paste {
  double cpuMs = 0;
  double wallMs = 0;
};

// Sends `bytes` and then `after`, and waits until `done` shows: the CPU time and the wall time
// that took, or nothing when it never showed.
std::optional<Paste> Measure(PtySession& game, const std::string& bytes, std::string_view after,
                             const PtySession::Condition& done) {
  const std::optional<double> before = ScheduledNanos(game.pid());
  const auto start = std::chrono::steady_clock::now();
  game.Send(bytes);
  game.Send(after);
  if (!game.WaitUntil(done, Within(kPatience))) return std::nullopt;
  const std::optional<double> afterNanos = ScheduledNanos(game.pid());
  if (!before || !afterNanos) return std::nullopt;
  return Paste{
      (*afterNanos - *before) / 1e6,
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()};
}

void Report(const char* what, const Paste& paste) {
  std::printf("%-32s CPU %9.1f ms   wall %9.1f ms   (goal: CPU under 2000 ms)\n", what, paste.cpuMs,
              paste.wallMs);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t bytes =
      1024 * (argc > 1 ? static_cast<std::size_t>(std::stoul(argv[1])) : kDefaultKibibytes);
  const std::string letters(bytes, 'a');
  const std::string noMenuKey(bytes, 'x');

  ScratchDir menuDir;
  menuDir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  auto atMenu = StartGame(menuDir);
  if (!ToMainMenu(*atMenu)) return vondalix::bench::Fail(*atMenu, "no main menu");
  // Every key of the paste redraws the menu line; the N after it asks for the players.
  const std::optional<Paste> menu =
      Measure(*atMenu, noMenuKey, "n", [](const VirtualTerminal& screen) {
        return screen.Text(13, 1, 30) == "How many players (max. = 6) ? ";
      });
  if (!menu) return vondalix::bench::Fail(*atMenu, "the menu paste was not read to its end");

  ScratchDir nameDir;
  nameDir.Write("kwcolor.rdb", std::string("\x04\x00", 2));
  auto inName = StartGame(nameDir);
  if (!ToMainMenu(*inName)) return vondalix::bench::Fail(*inName, "no main menu");
  inName->Send("n2");
  if (!inName->WaitForText(14, 1, "Amount each player starts with (min. = $10) ? ", Settled())) {
    return vondalix::bench::Fail(*inName, "no starting amount question");
  }
  inName->Send("100" + std::string(kEnter));
  if (!inName->WaitForText(kMessageRow, 1, "Name of Player #  1 ? ", Settled())) {
    return vondalix::bench::Fail(*inName, "no name question");
  }
  // The name takes 255 characters and ignores the rest; Enter ends it.
  const std::optional<Paste> name =
      Measure(*inName, letters, kEnter, [](const VirtualTerminal& screen) {
        return screen.Find("Name of Player #  2 ? ").has_value();
      });
  if (!name) return vondalix::bench::Fail(*inName, "the name paste was not read to its end");

  std::printf("A paste of %zu bytes:\n", bytes);
  Report("  into a player's name", *name);
  Report("  at the main menu", *menu);
  return 0;
}
