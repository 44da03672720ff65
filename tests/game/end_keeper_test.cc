// A host whose program can vanish between waits (a closed browser tab) is told at each wait
// what a hang-up there would write, and stores that itself.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/end_keeper.h"
#include "game/main_flow.h"
#include "game/round_fixture.h"
#include "store/hall_of_fame.h"
#include "store/saved_game.h"

namespace vondalix::testing {
namespace {

constexpr char kColourFile[] = "kwcolor.rdb";

class RecordingKeeper final : public EndKeeper {
 public:
  void Hold(std::vector<HeldFile> files) override { holds.push_back(std::move(files)); }
  // What was held at the wait where the program stopped, before the end unwound it.
  std::vector<HeldFile> AtTheLastWait() const {
    return holds.size() >= 2 ? holds[holds.size() - 2] : std::vector<HeldFile>{};
  }
  std::vector<std::vector<HeldFile>> holds;
};

void NewTwoSeatGame(Rig& rig) {
  rig.keys.Type(" N2");
  rig.keys.Type("10\r");
  rig.keys.Type("Ann\r");
  rig.keys.Type("Bob\r");
}

// Ann takes rounds 1 to 5 and stakes all her 15 dollars; Bob refuses the loan and is out.
void GameDecided(Rig& rig) {
  NewTwoSeatGame(rig);
  for (int round = 1; round <= 5; ++round) {
    PerfectTurn(rig, Seat::Human);
    BeatenTurn(rig, Seat::Human);
  }
  rig.keys.Type("15\r");
  rig.keys.Type("n");
}

// The files that changed between `before` and `after`, as a keeper would hold them.
std::vector<HeldFile> Written(const std::map<std::string, Bytes>& before,
                              const std::map<std::string, Bytes>& after) {
  std::vector<HeldFile> files;
  for (const auto& [name, bytes] : after) {
    auto earlier = before.find(name);
    if (earlier == before.end() || earlier->second != bytes) files.push_back({name, bytes});
  }
  return files;
}

struct WaitCase {
  const char* label;
  std::function<void(Rig&)> keys;
  bool writes;  // a hang-up at this wait writes something
  // Held instead of what the hang-up writes: the result alone, once the game is decided.
  std::optional<HeldFile> heldInstead = std::nullopt;
  // Where the program stops instead of at the first wait that finds the keys gone.
  std::function<bool(const Rig&)> stopWhere = nullptr;
};

class EndKeeperTest : public ::testing::TestWithParam<WaitCase> {
 protected:
  void SetUp() override {
    for (Rig* rig : {&keeping_, &hangingUp_}) {
      rig->files.files[kColourFile] = {0x04, 0x00};
      // Two earlier games, so that the result is sorted into place.
      Bytes table = EncodeFameRecord("Old", 9, 3);
      const Bytes second = EncodeFameRecord("Older", 12, 2);
      table.insert(table.end(), second.begin(), second.end());
      rig->files.files[kHallOfFameFile] = table;
      GetParam().keys(*rig);
    }
    keeping_.context.endKeeper = &keeper_;
  }

  RecordingKeeper keeper_;
  Rig keeping_;
  Rig hangingUp_;
};

TEST_P(EndKeeperTest, HoldsAtTheWaitWhatAHangUpThereWrites) {
  // The keeper's rig stops at the wait as a closed tab does: the program simply goes no further.
  const auto stopAt = [](Rig& rig, EndCause cause) {
    if (!GetParam().stopWhere) return rig.keys.EndWhenScriptRunsOut(cause);
    rig.keys.EndWhen(cause, [&rig, where = GetParam().stopWhere] { return where(rig); });
  };
  stopAt(keeping_, EndCause::Interrupt);
  EXPECT_THROW(RunProgram(keeping_.context), ProgramEnd);

  const auto before = hangingUp_.files.files;
  stopAt(hangingUp_, EndCause::HangUp);
  EXPECT_THROW(RunProgram(hangingUp_.context), ProgramEnd);
  const std::vector<HeldFile> written = Written(before, hangingUp_.files.files);

  EXPECT_EQ(written.empty(), !GetParam().writes);
  if (GetParam().heldInstead) {
    EXPECT_EQ(keeper_.AtTheLastWait(), std::vector<HeldFile>{*GetParam().heldInstead});
  } else {
    EXPECT_EQ(keeper_.AtTheLastWait(), written);
  }
  if (!keeper_.holds.empty()) {
    EXPECT_TRUE(keeper_.holds.back().empty()) << "let go on the way out";
  }
  EXPECT_EQ(keeping_.files.files, before) << "holding writes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, EndKeeperTest,
    ::testing::Values(WaitCase{"menu", [](Rig& rig) { rig.keys.Type(" "); }, false},
                      WaitCase{"roll_prompt", NewTwoSeatGame, true},
                      WaitCase{"save_question",
                               [](Rig& rig) {
                                 NewTwoSeatGame(rig);
                                 rig.keys.Escape();
                               },
                               true},
                      WaitCase{"play_again", GameDecided, true,
                               HeldFile{kPendingResultName, EncodeFameRecord("Ann", 6, 2)}},
                      WaitCase{
                          "pause_before_the_table",
                          [](Rig& rig) {
                            GameDecided(rig);
                            rig.keys.Type("n");
                          },
                          true, HeldFile{kPendingResultName, EncodeFameRecord("Ann", 6, 2)},
                          [](const Rig& rig) { return rig.Text(20, 30, 39) == "GAME OVER."; }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EndKeeperAfterTheGameTest, HoldsNothingOnceTheGameIsLeftOrDecided) {
  for (const auto& keys : std::vector<std::function<void(Rig&)>>{[](Rig& rig) {
                                                                   NewTwoSeatGame(rig);
                                                                   rig.keys.Escape();
                                                                   rig.keys.Type("y");
                                                                 },
                                                                 [](Rig& rig) {
                                                                   GameDecided(rig);
                                                                   rig.keys.Type("n");
                                                                 }}) {
    Rig rig;
    RecordingKeeper keeper;
    rig.context.endKeeper = &keeper;
    rig.files.files[kColourFile] = {0x04, 0x00};
    keys(rig);
    RunProgram(rig.context);
    ASSERT_FALSE(keeper.holds.empty());
    EXPECT_TRUE(keeper.holds.back().empty());
  }
}

}  // namespace
}  // namespace vondalix::testing
