/*
 * Tests how the sound output is chosen and when it is opened. ChooseSoundMode is given the
 * setting, the SSH variable and a callback that tries the device, so its table runs without sound
 * hardware. OpenSound is run for the two modes that need no device. The DeferredSound tests use an
 * opener that counts its calls and logs tones, to show that opening waits for the first tone or
 * for the first screen shown, and happens once.
 */
#include "terminal/sound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "posix/system_clock.h"

namespace vondalix {
namespace {

// Any text that is not empty counts as a session over SSH; the table also has an empty value,
// which counts as none.
constexpr const char* kSsh = "10.0.0.1 5000 10.0.0.2 22";
constexpr const char* kNoDevice = "the audio device did not open:\n  default\n  No such device";

TEST(ChooseSoundModeTest, SettingSshAndDevice) {
  const struct {
    const char* setting;
    const char* ssh;
    bool opens;
    SoundMode mode;
    // Under auto, a session over SSH must settle on the bell without trying the device, while
    // "audio" tries it even there.
    bool tried;          // whether the device was tried
    const char* notice;  // the one line for stderr, if any
  } cases[] = {
      {nullptr, nullptr, true, SoundMode::Audio, true, nullptr},
      {nullptr, nullptr, false, SoundMode::Bell, true, nullptr},
      {"auto", nullptr, true, SoundMode::Audio, true, nullptr},
      {"auto", nullptr, false, SoundMode::Bell, true, nullptr},
      {"auto", "", true, SoundMode::Audio, true, nullptr},
      {"auto", kSsh, true, SoundMode::Bell, false, nullptr},
      {nullptr, kSsh, true, SoundMode::Bell, false, nullptr},
      {"", nullptr, true, SoundMode::Audio, true, nullptr},
      {"audio", nullptr, true, SoundMode::Audio, true, nullptr},
      {"audio", nullptr, false, SoundMode::Off, true,
       "no sound: the audio device did not open:\n  default\n  No such device"},
      {"audio", kSsh, true, SoundMode::Audio, true, nullptr},
      {"bell", nullptr, true, SoundMode::Bell, false, nullptr},
      {"off", nullptr, true, SoundMode::Off, false, nullptr},
      {"off", kSsh, true, SoundMode::Off, false, nullptr},
      // An unknown value is played as auto, with a warning whatever auto then picks.
      {"loud", nullptr, true, SoundMode::Audio, true,
       "warning: unknown VONDALIX_SOUND, played as auto:\n  loud"},
      {"Audio", nullptr, false, SoundMode::Bell, true,
       "warning: unknown VONDALIX_SOUND, played as auto:\n  Audio"},
      {"loud", kSsh, true, SoundMode::Bell, false,
       "warning: unknown VONDALIX_SOUND, played as auto:\n  loud"},
  };
  for (const auto& c : cases) {
    bool tried = false;
    const SoundChoice choice =
        ChooseSoundMode(c.setting, c.ssh, [&]() -> std::optional<std::string> {
          // The callback's answer is the reason for a failure, so nullopt means that the device
          // opened.
          tried = true;
          if (c.opens) return std::nullopt;
          return kNoDevice;
        });
    const std::string label = std::string(c.setting ? c.setting : "(unset)") +
                              " ssh=" + (c.ssh ? c.ssh : "(unset)") +
                              " opens=" + (c.opens ? "1" : "0");
    EXPECT_EQ(choice.mode, c.mode) << label;
    EXPECT_EQ(tried, c.tried) << label;
    const std::vector<std::string> notices =
        c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{};
    // Compares the whole list, so a surplus notice fails too. A device that fails under auto falls
    // back to the bell without a word; only "audio" reports it.
    EXPECT_EQ(choice.notices, notices) << label;
    // Each line fits an 80-column terminal after "vondalix: ", whatever value it quotes.
    for (const std::string& notice : choice.notices) {
      // Walks the lines of the notice. On the last one `end` is npos, substr stops at the end of
      // the text, and the condition then ends the loop.
      for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
        end = notice.find('\n', start);
        const std::string line = notice.substr(start, end - start);
        // Indented lines carry quoted values, such as a device's name, whose length the program
        // does not control.
        if (!line.starts_with("  ")) {
          // The 10 is the length of "vondalix: ", and 79 leaves the last column free.
          EXPECT_LE(line.size() + 10, 79u) << line;
        }
      }
    }
  }
}

// Sets VONDALIX_SOUND for one test and puts the old value back.
class SoundSetting {
 public:
  explicit SoundSetting(const char* value) {
    // Copied before setenv, which may make the pointer from getenv invalid. A variable that was
    // not set stays nullopt, so that the destructor removes it instead of leaving it empty.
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

// Neither mode touches the sound card: the bell rings for beeps only, off never.
TEST(OpenSoundTest, BellRingsForBeepsOnlyAndOffIsSilent) {
  const struct {
    const char* setting;
    int rings;
  } cases[] = {{"bell", 2}, {"off", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // Comes before OpenSound, which is to see the value, and lasts to the end of this round of the
    // loop.
    SoundSetting setting(c.setting);
    SystemClock clock;
    // Declared before the sink, whose callback refers to it.
    int rings = 0;
    auto sink = OpenSound(clock, [&] { ++rings; }).sink;
    ASSERT_NE(sink, nullptr);
    sink->Play({800, 0, 245'000, ToneKind::Beep});
    // A note between two beeps: counting it as well would give 3 rings.
    sink->Play({540, 0, 5'000, ToneKind::Note});
    sink->Play({800, 0, 245'000, ToneKind::Beep});
    EXPECT_EQ(rings, c.rings);
  }
}

// Records the tones it is handed.
class ToneLog final : public ToneSink {
 public:
  // Keeps a reference and not a copy, so the tones can still be read after the sink is gone; the
  // vector must outlive the log.
  explicit ToneLog(std::vector<ScheduledTone>& tones) : tones_(tones) {}
  void Play(const ScheduledTone& tone) override { tones_.push_back(tone); }

 private:
  std::vector<ScheduledTone>& tones_;
};

class DeferredSoundTest : public ::testing::Test {
 protected:
  // The closure refers to the fixture, and each call counts itself and makes a new log that writes
  // into the same `played`.
  std::function<SoundSetup()> Opener() {
    return [this] {
      ++opened;
      return SoundSetup{std::make_unique<ToneLog>(played), {"no sound: gone"}};
    };
  }
  int opened = 0;
  std::vector<ScheduledTone> played;
};

TEST_F(DeferredSoundTest, OpensOnceAtTheFirstToneWithTheToneSounded) {
  DeferredSound sound(Opener());
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(sound.TakeNotices().empty());
  const ScheduledTone beep{800, 0, 245'000, ToneKind::Beep};
  const ScheduledTone note{540, 10, 5'000, ToneKind::Note};
  // This tone causes the opening and must not be lost by it. The second Play and the explicit Open
  // then find the sound open, so the count stays at 1.
  sound.Play(beep);
  sound.Play(note);
  sound.Open();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(played, (std::vector<ScheduledTone>{beep, note}));
  // The notice exists only once the sound has been opened; the same call gave an empty list
  // before.
  EXPECT_EQ(sound.TakeNotices(), std::vector<std::string>{"no sound: gone"});
}

// The title is presented first; only then is the sound card probed.
TEST_F(DeferredSoundTest, OpensAfterTheFirstScreenIsPresented) {
  struct Presenter final : ScreenPresenter {
    explicit Presenter(const int& opened) : opened_(opened) {}
    void Present(const Screen&) override { openedBefore.push_back(opened_); }
    // A reference, so that each Present reads the count as it stands at that moment; a copy would
    // stay at 0.
    const int& opened_;
    std::vector<int> openedBefore;
  } terminal(opened);
  DeferredSound sound(Opener());
  std::vector<int> tidiedWithOpened;  // how often the sound was opened at each tidy-up
  SoundAfterFirstScreen screen(terminal, sound,
                               [this, &tidiedWithOpened] { tidiedWithOpened.push_back(opened); });
  // The first Present hands the screen on while the count is 0, then tidies up, then opens the
  // sound. The second one finds the count at 1 and does neither again.
  screen.Present(Screen{});
  screen.Present(Screen{});
  EXPECT_EQ(terminal.openedBefore, (std::vector<int>{0, 1}));
  EXPECT_EQ(opened, 1);
  // The tidy-up ran once, after the first screen and before the sound card.
  EXPECT_EQ(tidiedWithOpened, std::vector<int>{0});
}

}  // namespace
}  // namespace vondalix
