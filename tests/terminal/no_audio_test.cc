// Built only without a sound library.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "posix/system_clock.h"
#include "terminal/sound.h"

namespace vondalix {
namespace {

TEST(NoAudioTest, AudioAskedForSaysTheBuildHasNone) {
  // OpenSound is to find the variable in the environment. It is removed right after the call, so
  // that tests run later in this process do not see it.
  setenv("VONDALIX_SOUND", "audio", 1);
  SystemClock clock;
  const SoundSetup sound = OpenSound(clock, [] {});
  unsetenv("VONDALIX_SOUND");
  // The player still gets a sink to play to.
  EXPECT_NE(sound.sink, nullptr);
  EXPECT_EQ(sound.notices, std::vector<std::string>{"no sound: built without audio support"});
}

}  // namespace
}  // namespace vondalix
