#pragma once

// Whole games played through the narrated core by its lines alone, as a listener plays them:
// each answer is chosen from the last line said, on the test fakes with dice from a seeded
// generator. Every line is checked as it is said: a roll said must be the next one the game
// threw, face for face.

#include <cstdint>
#include <string>
#include <vector>

namespace vondalix::testing {

struct ListenedSetup {
  std::vector<std::string> names;  // 2 to 6 seats
  int money = 20;                  // each seat's starting money
  std::uint32_t seed = 1;
  int maxKeys = 20000;  // a game longer than this is a fault
};

struct ListenedGame {
  std::vector<std::string> lines;  // every line said, a question with its answer
  int rounds = 0;                  // rounds won
  int rollsSaid = 0;
  int facesThrown = 0;  // by the dice
  int facesSaid = 0;    // in the rolls said, each the next one thrown
  std::string fault;    // the first fault met, empty when none
};

ListenedGame PlayByEar(const ListenedSetup& setup);

// The words of `line`: its runs of characters between blanks.
int WordsOf(const std::string& line);

}  // namespace vondalix::testing
