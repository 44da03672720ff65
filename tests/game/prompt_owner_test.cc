// Every prompt of the game names its owner: the table's host, or the seat it asks. A table host
// routes keys by it; these games go through every prompt there is and check whose each was.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/main_flow.h"
#include "game/round_fixture.h"
#include "store/saved_game.h"

namespace vondalix::testing {
namespace {

struct Asked {
  PromptOwner owner;
  Screen screen;  // as shown for the prompt's first wait
  bool operator==(const PromptOwner& other) const { return owner == other; }
};

bool Shows(const Screen& screen, const std::string& text) {
  for (int row = 1; row <= kRows; ++row) {
    if (screen.Text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Runs the program until it returns or waits for a key that the script does not have, and
// records every prompt with the screen its first wait showed.
std::vector<Asked> PromptsOf(Rig& rig) {
  std::vector<Asked> asked;
  bool pending = false;
  rig.keys.onPrompt = [&](const PromptOwner& owner) {
    asked.push_back({owner, {}});
    pending = true;
  };
  rig.presenter.onPresent = [&](const Screen& screen) {
    if (pending) asked.back().screen = screen;
    pending = false;
  };
  try {
    RunProgram(rig.context);
  } catch (const ScriptExhausted&) {
    // the game waits at its next prompt
  }
  return asked;
}

constexpr int kHost = PromptOwner::kHost;

struct Row {
  const char* shows;
  Prompt prompt;
  int seat;
};

// Each prompt by what the screen shows at it.
const Row kOwners[] = {
    {"Press any key to continue", Prompt::AnyKey, kHost},
    {"Do you have a color monitor?", Prompt::ColourMonitor, kHost},
    {"Quit (N/C/P/Q)", Prompt::Menu, kHost},
    {"How many players (max. = 6) ?", Prompt::PlayerCount, kHost},
    {"Amount each player starts with (min. = $10) ?", Prompt::StartingMoney, kHost},
    {"Name of Player #  1 ?", Prompt::Name, 1},
    {"Name of Player #  2 ?", Prompt::Name, 2},
    {"Name of Player #  3 ?", Prompt::Name, 3},
    {"And your name is ?", Prompt::Name, kHost},
    {"Ann ! Press ANY KEY to roll dice.", Prompt::Roll, 1},
    {"Bob ! Press ANY KEY to roll dice.", Prompt::Roll, 2},
    {"Cy ! Press ANY KEY to roll dice.", Prompt::Roll, 3},
    {"Eve ! Press ANY KEY to roll dice.", Prompt::Roll, 2},  // against the computer
    {"Bob! Choose lowest number.", Prompt::DieChoice, 2},
    {"Cy! Choose lowest number.", Prompt::DieChoice, 3},
    {"Bob! Borrow from the Bank (Y/N)?", Prompt::Loan, 2},
    {"Cy! Borrow from the Bank (Y/N)?", Prompt::Loan, 3},
    {"Ann! New Minimum Bet ?", Prompt::NewAnte, 1},
    {"Save game (Y/N)?", Prompt::SaveGame, kHost},
    {"Game NOT saved: disk full", Prompt::Notice, kHost},
    {"Saved game cannot be read", Prompt::Notice, kHost},
    {"Saved game could not be removed", Prompt::Notice, kHost},
    {"Play Again (Y/N)?", Prompt::PlayAgain, kHost},
};

TEST(PromptOwnerTest, EveryPromptOfTheGameNamesItsOwner) {
  std::vector<Asked> asked;
  const auto play = [&asked](Rig& rig) {
    const std::vector<Asked> more = PromptsOf(rig);
    asked.insert(asked.end(), more.begin(), more.end());
  };
  {  // A first start, three seats, an illegal move, Esc and a save that fails.
    Rig rig;
    rig.files.replaceError = "disk full";
    rig.keys.Type(" yN3");
    rig.keys.Type("10\rAnn\rBob\rCy\r");
    PerfectTurn(rig, Seat::Human);
    rig.keys.Type("r");
    rig.random.QueueFaces({1, 2, 4, 5, 6});
    rig.keys.Type("71");
    BeatenTurn(rig, Seat::Human);
    rig.keys.Type("\x1by ");
    play(rig);
    // The 7 was an illegal move: the question is Bob's again.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), PromptOwner::Seat(Prompt::DieChoice, 2)), 2);
  }
  {  // Two seats to the game's end: the new ante, a loan refused, Play Again.
    Rig rig;
    rig.files.files["kwcolor.rdb"] = {0x04, 0x00};
    rig.keys.Type(" N2");
    rig.keys.Type("10\rAnn\rBob\r");
    for (int round = 1; round <= 5; ++round) {
      PerfectTurn(rig, Seat::Human);
      BeatenTurn(rig, Seat::Human);
    }
    rig.keys.Type("15\rnn");
    play(rig);
  }
  {  // Against the computer, up to the person's first roll.
    Rig rig;
    rig.files.files["kwcolor.rdb"] = {0x04, 0x00};
    rig.keys.Type(" PEve\r");
    play(rig);
  }
  {  // A save that cannot be read, then one that cannot be removed, with its loans.
    Rig rig;
    rig.files.files["kwcolor.rdb"] = {0x04, 0x00};
    rig.files.unreadable.insert(kSavedGameFile);
    rig.keys.Type(" C Q");
    play(rig);
  }
  {
    Rig rig;
    rig.files.files["kwcolor.rdb"] = {0x04, 0x00};
    rig.files.files[kSavedGameFile] =
        EncodeSavedGame(RoundSession({{"Ann", 50}, {"Bob", 4}, {"Cy", 3}}, 5, 2, 100));
    rig.files.failWrites = true;
    rig.keys.Type(" C yy");
    play(rig);
  }

  for (const Row& row : kOwners) {
    const PromptOwner owner{row.prompt, row.seat};
    bool met = false;
    for (const Asked& entry : asked)
      met = met || (entry.owner == owner && Shows(entry.screen, row.shows));
    EXPECT_TRUE(met) << "no prompt of seat " << row.seat << " showed \"" << row.shows << '"';
  }
  // And no prompt has an owner that its screen does not show.
  for (const Asked& entry : asked) {
    bool known = false;
    for (const Row& row : kOwners) {
      known = known ||
              (PromptOwner{row.prompt, row.seat} == entry.owner && Shows(entry.screen, row.shows));
    }
    EXPECT_TRUE(known) << "prompt " << static_cast<int>(entry.owner.prompt) << " of seat "
                       << entry.owner.seat << " at:\n"
                       << entry.screen.Text(16) << '\n'
                       << entry.screen.Text(22);
  }
}

}  // namespace
}  // namespace vondalix::testing
