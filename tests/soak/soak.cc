// The soak: whole games through the game's core, every choice from one seed printed at the
// start, every round held to the game's invariants. Exits 1 on a broken invariant, after
// printing the seed and the game that reproduce it.
//
//   vondalix_soak [--seed N] [--games N] [--keep-going] [--bench]
//
// --keep-going goes on with the next folder of games after a broken invariant. --bench plays
// 10,000 games unless --games says otherwise, keeps going, and reports games per second and
// peak memory once 1,000 games are played and at the end.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "soak/chooser.h"
#include "soak/soak_flow.h"

namespace {

using vondalix::soak::Chooser;
using vondalix::soak::Folder;
using vondalix::soak::GameFailure;
using vondalix::soak::Totals;

constexpr long kSoakGames = 200;
constexpr long kBenchGames = 10'000;
constexpr long kBenchFirstMark = 1'000;

struct Options {
  std::uint64_t seed = 0;
  long games = 0;
  bool keepGoing = false;
  bool bench = false;
};

// A command line the soak cannot run; main reports it and exits 2.
struct UsageError {
  std::string what;
};

unsigned long long NumberOf(const char* option, const char* text) {
  if (text == nullptr) throw UsageError{std::string(option) + " wants a number"};
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 0);
  if (*text == '\0' || *end != '\0' || *text == '-') {
    throw UsageError{std::string(option) + " wants a number, not '" + text + "'"};
  }
  return value;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  bool seeded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--seed") == 0) {
      options.seed = NumberOf(arg, i + 1 < argc ? argv[++i] : nullptr);
      seeded = true;
    } else if (std::strcmp(arg, "--games") == 0) {
      options.games = static_cast<long>(NumberOf(arg, i + 1 < argc ? argv[++i] : nullptr));
    } else if (std::strcmp(arg, "--keep-going") == 0) {
      options.keepGoing = true;
    } else if (std::strcmp(arg, "--bench") == 0) {
      options.bench = true;
    } else {
      throw UsageError{std::string("unknown argument '") + arg + "'"};
    }
  }
  if (!seeded)
    options.seed = (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();
  if (options.games == 0) options.games = options.bench ? kBenchGames : kSoakGames;
  return options;
}

long PeakMemoryKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void PrintTotals(const Totals& t) {
  std::printf(
      "soak: %ld games (%ld multi-player, %ld against the computer) in %ld folders, %ld starts\n"
      "soak: %ld won, %ld left and saved, %ld left unsaved, %ld stopped at %d rounds\n"
      "soak: %ld continued, %ld Continue with no saved game, %ld Play Again\n"
      "soak: checked %ld rounds, %ld Hall of Fame files; %ld rounds ended and %ld games were "
      "saved with an amount beyond 16 bits\n",
      t.games, t.multiPlayer, t.versusComputer, t.folders, t.starts, t.won, t.quitSaved,
      t.quitUnsaved, t.stoppedAtMaxRounds, vondalix::soak::kMaxRounds, t.continued,
      t.continuedWithoutSave, t.playAgain, t.roundsChecked, t.hallOfFameChecks, t.beyondSixteenBits,
      t.savedBeyondSixteenBits);
  const auto& k = t.keys;
  std::printf(
      "soak: keys %ld: %ld rolls, dice %ld legal %ld illegal, antes %ld typed %ld refused %ld "
      "halves, loans %ld taken %ld refused, saves %ld yes %ld no, %ld Esc to leave, refused "
      "setups %ld seat counts %ld amounts\n",
      k.keys, k.rolls, k.legalDice, k.illegalDice, k.typedAntes, k.refusedAntes, k.halfAntes,
      k.loansTaken, k.loansRefused, k.saves, k.savesDeclined, k.escapes, k.refusedPlayerCounts,
      k.refusedAmounts);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = ParseOptions(argc, argv);
  } catch (const UsageError& error) {
    (void)std::fprintf(stderr, "vondalix_soak: %s\n", error.what.c_str());
    (void)std::fputs("usage: vondalix_soak [--seed N] [--games N] [--keep-going] [--bench]\n",
                     stderr);
    return 2;
  }
  std::printf("soak: seed %llu, %ld games (replay: vondalix_soak --seed %llu --games %ld)\n",
              static_cast<unsigned long long>(options.seed), options.games,
              static_cast<unsigned long long>(options.seed), options.games);
  (void)std::fflush(stdout);

  Chooser chooser(options.seed);
  Totals totals;
  long failuresAfterWideSave = 0;
  const auto start = std::chrono::steady_clock::now();
  auto report = [&](long games) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("bench: %ld games in %.2f s, %.0f games/s, peak memory %ld KB\n", games, seconds,
                static_cast<double>(games) / seconds, PeakMemoryKilobytes());
  };

  // Folders are played whole, so the games of a seed are the same in every mode; the first
  // figure comes from the folder that reaches 1,000 games.
  const bool keepGoing = options.keepGoing || options.bench;
  bool firstMarkReported = false;
  while (totals.games < options.games) {
    try {
      Folder(chooser, totals).Play(options.games);
    } catch (const GameFailure& failure) {
      ++totals.failures;
      if (failure.beyondSixteenBits) ++failuresAfterWideSave;
      std::printf(
          "soak: FAILED in game %ld: %s%s\n", failure.game, failure.message.c_str(),
          failure.beyondSixteenBits ? " [an amount beyond 16 bits went through a save]" : "");
      std::printf("soak: reproduce with: vondalix_soak --seed %llu --games %ld%s\n",
                  static_cast<unsigned long long>(options.seed), failure.game,
                  keepGoing ? " --keep-going" : "");
      if (!keepGoing) break;
    }
    if (options.bench && !firstMarkReported && totals.games >= kBenchFirstMark) {
      report(totals.games);
      firstMarkReported = true;
    }
  }
  if (options.bench) report(totals.games);
  PrintTotals(totals);
  if (totals.failures > 0) {
    std::printf(
        "soak: %ld broken invariants, %ld of them in games saved with an amount beyond "
        "16 bits\n",
        totals.failures, failuresAfterWideSave);
    return 1;
  }
  std::printf("soak: every invariant held\n");
  return 0;
}
