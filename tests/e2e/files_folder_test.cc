// A game whose files live in a folder of their own, chosen by --dir or VONDALIX_DIR.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

std::unique_ptr<PtySession> StartGameWith(const ScratchDir& dir, std::vector<std::string> args,
                                          std::vector<std::string> extraEnv) {
  args.insert(args.begin(), VONDALIX_BINARY);
  return std::make_unique<PtySession>(SessionOptions{
      .argv = std::move(args),
      .workDir = dir.path(),
      .extraEnv = std::move(extraEnv),
  });
}

// The folder is named relative to the working folder, as a player would type it, and does
// not exist yet: the game creates it.
TEST(FilesFolderTest, AGameSavedInTheChosenFolderIsContinuedFromThere) {
  ScratchDir dir;
  {
    // --dir wins over the variable, which names a folder that must stay untouched.
    auto game = StartGameWith(dir, {"--dir", "games/vondalix"}, {"VONDALIX_DIR=elsewhere"});
    ASSERT_TRUE(ToMainMenu(*game, 'y'));
    ASSERT_TRUE(SetUpNewGame(*game, "37", {"Ann", "Bob"}));
    const std::optional<PromptSeen> prompt = WaitForPrompt(*game, 0);
    ASSERT_TRUE(prompt && prompt->prompt == Prompt::kRoll) << game->Describe();
    ASSERT_TRUE(LeaveGame(*game, 'y'));
  }
  const std::optional<std::string> saved = dir.Read("games/vondalix/display.rdb");
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->substr(9, 9), "Ann      ");
  EXPECT_EQ(dir.Read("games/vondalix/kwcolor.rdb"), std::string("\x04\x00", 2));
  for (const char* name : {"display.rdb", "kwcolor.rdb", "kwfame.rdb", "elsewhere"}) {
    EXPECT_FALSE(dir.Exists(name)) << name << " in the working folder";
  }

  // The variable alone names the same folder, where the saved game waits.
  auto game = StartGameWith(dir, {}, {"VONDALIX_DIR=games/vondalix"});
  ASSERT_TRUE(ToMainMenu(*game));
  game->Send("c");
  const std::optional<PromptSeen> prompt = WaitForPrompt(*game, game->BytesSeen());
  ASSERT_TRUE(prompt && prompt->prompt == Prompt::kRoll && prompt->name == "Ann")
      << game->Describe();
  EXPECT_FALSE(dir.Exists("games/vondalix/display.rdb"));
}

}  // namespace
}  // namespace vondalix::e2e
