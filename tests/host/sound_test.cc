#include "host/sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/system_clock.h"

namespace vondalix {
namespace {

TEST(ChooseSoundModeTest, SettingSshAndDevice) {
  const struct {
    const char* setting;
    const char* ssh;
    bool opens;
    SoundMode mode;
    bool tried;  // whether the device was tried
  } cases[] = {
      {nullptr, nullptr, true, SoundMode::Audio, true},
      {nullptr, nullptr, false, SoundMode::Bell, true},
      {"auto", nullptr, true, SoundMode::Audio, true},
      {"auto", "", true, SoundMode::Audio, true},
      {"auto", "10.0.0.1 5000 10.0.0.2 22", true, SoundMode::Bell, false},
      {nullptr, "10.0.0.1 5000 10.0.0.2 22", true, SoundMode::Bell, false},
      {"loud", nullptr, false, SoundMode::Bell, true},
      {"", nullptr, true, SoundMode::Audio, true},
      {"audio", nullptr, true, SoundMode::Audio, true},
      {"audio", nullptr, false, SoundMode::Off, true},
      {"audio", "10.0.0.1 5000 10.0.0.2 22", true, SoundMode::Audio, true},
      {"bell", nullptr, true, SoundMode::Bell, false},
      {"off", nullptr, true, SoundMode::Off, false},
      {"off", "10.0.0.1 5000 10.0.0.2 22", true, SoundMode::Off, false},
  };
  for (const auto& c : cases) {
    bool tried = false;
    const SoundMode mode = ChooseSoundMode(c.setting, c.ssh, [&] {
      tried = true;
      return c.opens;
    });
    const std::string label = std::string(c.setting ? c.setting : "(unset)") +
                              " ssh=" + (c.ssh ? c.ssh : "(unset)") +
                              " opens=" + (c.opens ? "1" : "0");
    EXPECT_EQ(mode, c.mode) << label;
    EXPECT_EQ(tried, c.tried) << label;
  }
}

// Sets VONDALIX_SOUND for one test and puts the old value back.
class SoundSetting {
 public:
  explicit SoundSetting(const char* value) {
    if (const char* old = std::getenv("VONDALIX_SOUND")) old_ = old;
    setenv("VONDALIX_SOUND", value, 1);
  }
  ~SoundSetting() {
    if (old_) {
      setenv("VONDALIX_SOUND", old_->c_str(), 1);
    } else {
      unsetenv("VONDALIX_SOUND");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(OpenSoundTest, BellRingsForBeepsOnly) {
  SoundSetting setting("bell");
  SystemClock clock;
  int rings = 0;
  auto sink = OpenSound(clock, [&] { ++rings; });
  ASSERT_NE(sink, nullptr);
  sink->Play({800, 0, 245'000, ToneKind::Beep});
  sink->Play({540, 0, 5'000, ToneKind::Note});
  sink->Play({800, 0, 245'000, ToneKind::Beep});
  EXPECT_EQ(rings, 2);
}

TEST(OpenSoundTest, OffIsSilent) {
  SoundSetting setting("off");
  SystemClock clock;
  int rings = 0;
  auto sink = OpenSound(clock, [&] { ++rings; });
  ASSERT_NE(sink, nullptr);
  sink->Play({800, 0, 245'000, ToneKind::Beep});
  EXPECT_EQ(rings, 0);
}

}  // namespace
}  // namespace vondalix
