/*
 * Checks both halves of how a game's end becomes the program's exit. RunCatching runs a callable
 * and turns what it throws into a GameOutcome, and FinishGame turns an outcome and the pending
 * notices into lines on stderr and an exit status. The halves are tested apart, with outcomes
 * built by hand for the second. The wording of the note about an unreadable save is checked as
 * well.
 */
#include "terminal/game_outcome.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vondalix {
namespace {

// How each way a game can come out ends the program (the ways that die by a signal are the
// end-to-end tests' own): its status, and what it prints on stderr, notices first.
TEST(FinishGameTest, GivesTheStatusOfEachEndAfterTheNotices) {
  struct Case {
    const char* label;
    // Holds the end first and the failure's text second, each optional; {} is a game that returned
    // normally. When both are set the failure decides: status 70 and not the end's 1.
    GameOutcome outcome;
    std::vector<std::string> notices;
    int status;
    std::string stderrText;
  };
  const Case cases[] = {
      {"a game that ended by itself", {}, {}, 0, ""},
      {"notices, then the end",
       {},
       {"sound: none", "kept"},
       0,
       "vondalix: sound: none\nvondalix: kept\n"},
      {"an internal error",
       {std::nullopt, "boom"},
       {"kept"},
       70,
       "vondalix: kept\nvondalix: internal error: boom\n"},
      {"an internal error after an end",
       {ProgramEnd{1, 0, EndCause::HangUp, {}}, "boom"},
       {},
       70,
       "vondalix: internal error: boom\n"},
      {"the terminal lost", {ProgramEnd{1, 0, EndCause::HangUp, {}}, std::nullopt}, {}, 1, ""},
      {"the terminal lost, with the save's note",
       {ProgramEnd{1, 0, EndCause::HangUp, "the game could not be saved"}, std::nullopt},
       {"kept"},
       1,
       "vondalix: kept\nvondalix: the game could not be saved\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::testing::internal::CaptureStderr();
    // Nothing is checked until the capture is over, so a failed expectation cannot mix its own
    // output into the captured text.
    const int status = FinishGame(c.outcome, c.notices);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderrText);
    EXPECT_EQ(status, c.status);
  }
}

TEST(RunCatchingTest, KeepsTheEndOrTheErrorThatLeftTheGame) {
  const GameOutcome ended = RunCatching([] { throw ProgramEnd{1, 0, EndCause::HangUp, "x"}; });
  ASSERT_TRUE(ended.end.has_value());
  EXPECT_EQ(ended.end->status, 1);
  EXPECT_EQ(ended.end->note, "x");
  EXPECT_FALSE(ended.failure.has_value());

  const GameOutcome failed = RunCatching([] { throw std::runtime_error("boom"); });
  // Comparing the optional itself also fails when no failure was recorded.
  EXPECT_EQ(failed.failure, "boom");
  EXPECT_FALSE(failed.end.has_value());

  // An int is no std::exception and has no message to pass on, so a fixed text takes its place.
  const GameOutcome odd = RunCatching([] { throw 7; });
  EXPECT_EQ(odd.failure, "unknown error");

  const GameOutcome fine = RunCatching([] {});
  EXPECT_FALSE(fine.end || fine.failure);
}

TEST(UnreadableSaveNoteTest, NamesThePathAndHowToStartAfresh) {
  EXPECT_EQ(UnreadableSaveNote("/home/ann/.local/share/vondalix/display.rdb"),
            "the saved game /home/ann/.local/share/vondalix/display.rdb cannot be read; delete "
            "it to start afresh");
}

}  // namespace
}  // namespace vondalix
