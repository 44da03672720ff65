// Words the screen-reader mode says per round: seeded three-seat games played through the core
// by their lines alone (tests/support/listened_game), every line counted from the board's first
// line to GAME OVER. Prints each game and the words per round over all of them, with the time
// those words take at espeak-ng's default rate (175 words a minute) and at 300 words a minute.

#include <cstdio>
#include <string>

#include "support/listened_game.h"

int main(int argc, char** argv) {
  using namespace vondalix::testing;
  const int games = argc > 1 ? std::stoi(argv[1]) : 20;
  long words = 0;
  long lines = 0;
  long rounds = 0;
  std::printf("seed  rounds  lines  words  words/round\n");
  for (int seed = 1; seed <= games; ++seed) {
    const ListenedGame game =
        PlayByEar({{"Ann", "Bob", "Cy"}, 20, static_cast<std::uint32_t>(seed)});
    if (!game.fault.empty()) {
      (void)std::fprintf(stderr, "seed %d: %s\n", seed, game.fault.c_str());
      return 1;
    }
    long gameWords = 0;
    long gameLines = 0;
    bool counting = false;
    for (const std::string& line : game.lines) {
      if (line.starts_with("Round 1, bank")) counting = true;
      if (!counting) continue;
      gameWords += WordsOf(line);
      ++gameLines;
      if (line == "GAME OVER.") break;
    }
    std::printf("%4d  %6d  %5ld  %5ld  %11.1f\n", seed, game.rounds, gameLines, gameWords,
                static_cast<double>(gameWords) / game.rounds);
    words += gameWords;
    lines += gameLines;
    rounds += game.rounds;
  }
  const double perRound = static_cast<double>(words) / static_cast<double>(rounds);
  std::printf(
      "all: %ld rounds, %.1f lines and %.1f words a round: %.1f s at 175 words a minute, "
      "%.1f s at 300\n",
      rounds, static_cast<double>(lines) / static_cast<double>(rounds), perRound,
      perRound * 60 / 175, perRound * 60 / 300);
  return 0;
}
