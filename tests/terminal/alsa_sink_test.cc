/*
 * Drives a ToneStreamer against a scripted device, with the time passed in by hand, so that the
 * frames written can be counted exactly. Tones go in through Add, Step moves the stream on to the
 * given time, and the device records the samples, starts and stops for the test to read back. A
 * device's scripted answers must be queued before the step that is to meet them. The tests after
 * those load the real ALSA library and open sinks on a SystemClock, so they need ALSA installed,
 * though no sound card, as they play to its "null" device.
 */
#include "terminal/alsa_sink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "posix/system_clock.h"
#include "terminal/alsa_library.h"

namespace vondalix {
namespace {

constexpr int kRate = 48000;
constexpr Micros kLead = 20'000;
// The lead in frames, written out by hand: 20'000 * 48'000 / 1'000'000 = 960. It must change along
// with kRate or kLead.
constexpr std::int64_t kLeadFrames = 960;

// Multiplies before it divides, so 5'000 microseconds give 240 frames and not 0; a fraction of a
// frame is cut off.
std::int64_t Frames(Micros t) { return t * kRate / 1'000'000; }

// A device that takes whatever it is given, or what the test scripts.
class FakePcm final : public PcmOutput {
 public:
  bool Start() override {
    ++starts;
    return startWorks;
  }
  long Room() override {
    // Scripted answers are used up one a call. After them the device has room for a million
    // frames, over 20 seconds of sound, so room sets no limit in tests that script none.
    if (!rooms.empty()) {
      const long room = rooms.front();
      rooms.pop_front();
      return room;
    }
    return 1'000'000;
  }
  long Write(std::span<const std::int16_t> frames) override {
    // Takes everything at once, so a partial write does not arise here. One sample counts as one
    // frame, and the size of each call is kept apart from the samples so a test can tell one large
    // write from several small ones.
    samples.insert(samples.end(), frames.begin(), frames.end());
    writes.push_back(static_cast<long>(frames.size()));
    return static_cast<long>(frames.size());
  }
  void Stop() override { ++stops; }

  bool startWorks = true;
  std::deque<long> rooms;
  std::vector<std::int16_t> samples;
  std::vector<long> writes;
  int starts = 0;
  int stops = 0;
};

class ToneStreamerTest : public ::testing::Test {
 protected:
  // Steps every 5 ms from `from` up to `to`; returns the last state.
  ToneStreamer::State StepUntil(Micros from, Micros to) {
    // Stays Idle if `from` lies after `to`, as no step is made then.
    ToneStreamer::State state = ToneStreamer::State::Idle;
    for (Micros now = from; now <= to; now += 5'000) state = streamer.Step(now);
    return state;
  }

  // Must stay above `streamer`, which is constructed from it: members are built in the order of
  // their declaration and destroyed in reverse.
  FakePcm pcm;
  ToneStreamer streamer{pcm, kRate, kLead};
};

TEST_F(ToneStreamerTest, IdleWithoutTonesAndNothingWritten) {
  EXPECT_EQ(streamer.Step(0), ToneStreamer::State::Idle);
  EXPECT_EQ(pcm.starts, 0);
  EXPECT_TRUE(pcm.samples.empty());
}

TEST_F(ToneStreamerTest, ToneLandsTheLeadBehindTheClockAndStopsAfterIt) {
  const Micros start = 1'000'000;
  streamer.Add({800, start, 100'000, ToneKind::Beep});
  // Both ends are stepped, 21 steps in all, the last with the clock 100 ms into the tone: 4800
  // frames plus the lead's 960 make 5760.
  EXPECT_EQ(StepUntil(start, start + 100'000), ToneStreamer::State::Playing);
  EXPECT_EQ(pcm.starts, 1);
  // Never more written than the clock has reached, plus the lead.
  EXPECT_EQ(static_cast<std::int64_t>(pcm.samples.size()), Frames(100'000) + kLeadFrames);
  // The lead goes out as 960 silent frames, so the tone begins at index 960 and its first sample
  // that is not zero is at 961.
  std::size_t first = 0;
  while (first < pcm.samples.size() && pcm.samples[first] == 0) ++first;
  // The tone's first frame is the foot of its ramp, still silent.
  EXPECT_EQ(static_cast<std::int64_t>(first), kLeadFrames + 1);

  // Once the tone has played out of the lead, the device is stopped.
  EXPECT_EQ(StepUntil(start + 105'000, start + 130'000), ToneStreamer::State::Idle);
  // The tone is heard until 120 ms after its start, its own 100 ms plus the lead. The steps at 125
  // and 130 ms find the stream already stopped and must not stop it again.
  EXPECT_EQ(pcm.stops, 1);
  const std::size_t written = pcm.samples.size();
  EXPECT_EQ(streamer.Step(start + 200'000), ToneStreamer::State::Idle);
  EXPECT_EQ(pcm.samples.size(), written);

  // The next tone starts the stream again.
  streamer.Add({45, start + 300'000, 50'000, ToneKind::Note});
  EXPECT_EQ(streamer.Step(start + 300'000), ToneStreamer::State::Playing);
  EXPECT_EQ(pcm.starts, 2);
}

TEST_F(ToneStreamerTest, QuietGapsBetweenTonesKeepTheStreamRunning) {
  // The gap runs from 437.5 to 500 ms. At 62.5 ms it is longer than the lead, so the stream would
  // run dry if silence were not written through it.
  streamer.Add({1057, 0, 437'500, ToneKind::Note});
  streamer.Add({1188, 500'000, 437'500, ToneKind::Note});
  EXPECT_EQ(StepUntil(0, 900'000), ToneStreamer::State::Playing);
  EXPECT_EQ(pcm.starts, 1);
  EXPECT_EQ(pcm.stops, 0);
}

TEST_F(ToneStreamerTest, UnderrunRefillsTheLead) {
  streamer.Add({800, 0, 1'000'000, ToneKind::Beep});
  StepUntil(0, 100'000);
  // One underrun only: the queue is empty after it, and the device has ample room again at the
  // next step.
  pcm.rooms = {PcmOutput::kUnderrun};
  EXPECT_EQ(streamer.Step(105'000), ToneStreamer::State::Playing);
  pcm.writes.clear();
  EXPECT_EQ(streamer.Step(110'000), ToneStreamer::State::Playing);
  ASSERT_EQ(pcm.writes.size(), 1u);
  // 240 frames for the 5 ms since the underrun and a new lead of 960 make 1200, which shows that
  // the count began afresh at 105'000.
  EXPECT_EQ(pcm.writes[0], Frames(5'000) + kLeadFrames);
}

TEST_F(ToneStreamerTest, LateThreadSkipsAheadInsteadOfCatchingUp) {
  streamer.Add({800, 0, 5'000'000, ToneKind::Beep});
  StepUntil(0, 100'000);
  pcm.writes.clear();
  // Two seconds passed since the last step. Catching up would mean 96'000 frames in one go; a
  // single lead of 960 is written instead.
  EXPECT_EQ(streamer.Step(2'100'000), ToneStreamer::State::Playing);
  ASSERT_EQ(pcm.writes.size(), 1u);
  EXPECT_EQ(pcm.writes[0], kLeadFrames);
}

TEST_F(ToneStreamerTest, FailuresSilenceTheStreamForGood) {
  const struct {
    const char* what;
    bool startWorks;
    std::deque<long> rooms;
  } cases[] = {
      {"start", false, {}},
      {"room", true, {1000, PcmOutput::kFailed}},
  };
  for (const auto& c : cases) {
    // A device and streamer of its own for each case, because a failure lasts for the streamer's
    // whole life.
    FakePcm device;
    device.startWorks = c.startWorks;
    device.rooms = c.rooms;
    ToneStreamer failing(device, kRate, kLead);
    failing.Add({800, 0, 1'000'000, ToneKind::Beep});
    // Any state but Failed would do: it lets the loop make its first step, so that a Failed at the
    // end can only have come from Step.
    ToneStreamer::State state = ToneStreamer::State::Playing;
    for (Micros now = 0; now < 50'000 && state != ToneStreamer::State::Failed; now += 5'000) {
      state = failing.Step(now);
    }
    EXPECT_EQ(state, ToneStreamer::State::Failed) << c.what;
    // A tone added after the failure must not start the stream again.
    failing.Add({800, 100'000, 1'000'000, ToneKind::Beep});
    EXPECT_EQ(failing.Step(100'000), ToneStreamer::State::Failed) << c.what;
  }
}

TEST_F(ToneStreamerTest, DeviceThatTakesNothingIsGivenUpAfterTwoSeconds) {
  streamer.Add({800, 0, 10'000'000, ToneKind::Beep});
  EXPECT_EQ(streamer.Step(0), ToneStreamer::State::Playing);
  // More zeros than are needed: the two ranges below make 300 and 200 steps, and the device would
  // have room again if the queue ran out.
  pcm.rooms.assign(1000, 0);
  // The limit is tested from both sides, still playing at 1.5 seconds and failed by 2.5, without
  // fixing the exact step.
  EXPECT_EQ(StepUntil(5'000, 1'500'000), ToneStreamer::State::Playing);
  EXPECT_EQ(StepUntil(1'505'000, 2'500'000), ToneStreamer::State::Failed);
}

TEST(AlsaLibraryTest, LoadsWithEveryCallOrSaysWhyNot) {
  auto loaded = AlsaLibrary::Load();
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const AlsaLibrary>>(loaded))
      << std::get<std::string>(loaded);
  // The reference holds only as long as `loaded`, which keeps the shared pointer.
  const AlsaLibrary& alsa = *std::get<std::shared_ptr<const AlsaLibrary>>(loaded);
  EXPECT_STREQ(alsa.errorText(-ENOENT), "No such file or directory");

  auto missing = AlsaLibrary::Load("libvondalix-no-such-library.so.0");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_NE(std::get<std::string>(missing).find("libvondalix-no-such-library.so.0"),
            std::string::npos)
      << std::get<std::string>(missing);
  // A library without ALSA's calls is no ALSA.
  auto other = AlsaLibrary::Load("libm.so.6");
  ASSERT_TRUE(std::holds_alternative<std::string>(other));
  // The C maths library itself loads, so the failure comes from looking up a call in it, and the
  // message names both.
  EXPECT_EQ(std::get<std::string>(other), "libm.so.6 has no snd_config_update_free_global");
}

TEST(AlsaSinkTest, MissingDeviceDoesNotOpenAndSaysWhich) {
  SystemClock clock;
  const AlsaSink::Opened opened = AlsaSink::Open(clock, "vondalix_no_such_device");
  EXPECT_EQ(opened.sink, nullptr);
  // A result of 0 means the failure begins with this text; the reason that follows is left open.
  EXPECT_EQ(opened.failure.find("the audio device did not open:\n  vondalix_no_such_device\n  "),
            0u)
      << opened.failure;
}

TEST(AlsaSinkTest, NullDevicePlaysAndClosesWithoutHanging) {
  SystemClock clock;
  auto sink = AlsaSink::Open(clock, "null").sink;
  ASSERT_NE(sink, nullptr);
  const Micros now = clock.Now();
  // The notes lie end to end: each starts 5'149 microseconds after the one before, and 41 * 5'149
  // = 211'109, which is where the beep below starts.
  for (int i = 0; i < 41; ++i) {
    sink->Play({540.0 + 9 * i, now + i * Micros{5'149}, 5'149, ToneKind::Note});
  }
  sink->Play({800, now + 211'109, 245'000, ToneKind::Beep});
  EXPECT_FALSE(sink->failed());
  // Nearly half a second of sound is still queued here, so the sink is destroyed in the middle of
  // playing.
  sink.reset();

  // A second sink on the same device, destroyed while idle.
  EXPECT_NE(AlsaSink::Open(clock, "null").sink, nullptr);
}

}  // namespace
}  // namespace vondalix
