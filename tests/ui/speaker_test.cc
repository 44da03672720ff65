/*
 * Checks when the speaker starts each tone, how long it lasts and how long a call holds up its
 * caller. Time is a fake clock that jumps to each deadline, and the tones go to a recording sink,
 * so start times and waits can be compared exactly. Tones line up behind one another in a queue,
 * while the calls that wait do so through a Waiter. The first tests cover the tick arithmetic on
 * which the others build.
 */
#include "ui/speaker.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fakes.h"

namespace vondalix::testing {
namespace {

TEST(SpeakerTicksTest, PauseRoundsSecondsToTicks) {
  // Rounded to the nearest tick, not cut off: 0.3 seconds is 5.46 ticks and gives 5, while 3
  // seconds is 54.62 and gives 55.
  const struct {
    double seconds;
    int ticks;
  } cases[] = {{0.3, 5}, {1, 18}, {2, 36}, {3, 55}, {4, 73}, {9, 164}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(PauseTicks(c.seconds), c.ticks) << c.seconds;
}

// The tick is the PC timer's: 18.2065 a second. The figures are written out, not computed
// from the constant they check.
TEST(SpeakerTicksTest, ATickIsOneSecondOver18Point2065) {
  // Results are rounded to whole micros: 18 ticks come to 988657.9 and give 988658.
  const struct {
    double ticks;
    Micros micros;
  } cases[] = {{1, 54'925}, {18, 988'658}, {18.2065, 1'000'000}, {164, 9'007'772}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(TicksToMicros(c.ticks), c.micros) << c.ticks;
}

// Rounds to the nearest 1/32 with a floor of 1/32, so no tone vanishes: 0.09 * 32 is 2.88 and
// gives 3/32, while 0.001 and 0 both give 1/32.
TEST(SpeakerTicksTest, ToneRoundsToThirtySecondsOfATick) {
  const struct {
    double ticks;
    double rounded;
  } cases[] = {{0.09, 3.0 / 32}, {0.001, 1.0 / 32}, {0, 1.0 / 32},        {4.5, 4.5},
               {27, 27},         {9.01, 9},         {1.0 / 64, 1.0 / 32}, {0.05, 2.0 / 32}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ToneTicks(c.ticks), c.rounded) << c.ticks;
}

// Moves the fake clock to each deadline, as the console would after waiting.
class JumpingWaiter final : public Waiter {
 public:
  explicit JumpingWaiter(FakeClock& clock) : clock_(clock) {}
  void WaitUntil(Micros deadline) override { clock_.WaitUntil(deadline); }

 private:
  FakeClock& clock_;
};

class SpeakerTest : public ::testing::Test {
 protected:
  // Micros of a duration in ticks, as the speaker computes it.
  static Micros Ticks(double ticks) { return TicksToMicros(ticks); }

  FakeClock clock;
  // The waiter and the speaker share this one clock, so a wait moves the time at which the speaker
  // queues its next tone.
  JumpingWaiter waiter{clock};
  RecordingToneSink sink;
  Speaker speaker{clock, waiter, sink};
};

TEST_F(SpeakerTest, TonesQueueBackToBackAndReturnAtOnce) {
  clock.now = 1000;
  speaker.Tone(70, 9);
  speaker.Tone(45, 13);
  EXPECT_TRUE(clock.waits.empty());
  const std::vector<ScheduledTone> expected = {
      {70, 1000, Ticks(9), ToneKind::Note},
      {45, 1000 + Ticks(9), Ticks(13), ToneKind::Note},
  };
  EXPECT_EQ(sink.tones, expected);
}

TEST_F(SpeakerTest, ToneAfterTheQueueRanDryStartsNow) {
  speaker.Tone(45, 27);
  // The 27 ticks have long passed, so the new tone starts at 40 and not at the old end of the
  // queue.
  clock.now = Ticks(40);
  speaker.Tone(70, 1);
  ASSERT_EQ(sink.tones.size(), 2u);
  EXPECT_EQ(sink.tones[1].start, Ticks(40));
}

TEST_F(SpeakerTest, SweepWaitsOnlyWhileTheQueueIsFull) {
  // The rising sweep of one three: 41 tones of 3/32 tick.
  for (int f = 540; f <= 900; f += 9) speaker.Tone(f, 0.09);
  // Rounded once per tone, 5149 micros, and the starts add up from that. Converting the total
  // instead would differ: tone 40 starts at 205960, while 3.75 ticks make 205970.
  const Micros each = Ticks(3.0 / 32);
  ASSERT_EQ(sink.tones.size(), 41u);
  for (int i = 0; i < 41; ++i) {
    EXPECT_EQ(sink.tones[i].frequency, 540 + 9 * i);
    EXPECT_EQ(sink.tones[i].start, i * each) << i;
    EXPECT_EQ(sink.tones[i].duration, each);
  }
  // Tones 33 to 41 each waited for the earliest queued tone to end.
  EXPECT_EQ(clock.waits, std::vector<Micros>(9, each));
  // The queue has room for 32, so 41 tones force nine waits, and 32 are still to sound on return.
  EXPECT_EQ(clock.now, 9 * each);
}

TEST_F(SpeakerTest, BeepReturnsEightTicksAfterTheCall) {
  clock.now = 500;
  speaker.Beep();
  // The tone lasts 4.5 ticks, but the call takes 8, leaving 3.5 of silence.
  EXPECT_EQ(sink.tones, (std::vector<ScheduledTone>{{800, 500, Ticks(4.5), ToneKind::Beep}}));
  EXPECT_EQ(clock.now, 500 + Ticks(8));
  EXPECT_EQ(clock.WaitTicks(), std::vector<double>{8});
}

TEST_F(SpeakerTest, BeepSoundsBehindQueuedTones) {
  speaker.Tone(45, 27);
  speaker.Beep();
  ASSERT_EQ(sink.tones.size(), 2u);
  EXPECT_EQ(sink.tones[1].start, Ticks(27));
  EXPECT_EQ(sink.tones[1].kind, ToneKind::Beep);
  // The call still returns after 8 ticks; the beep sounds on after it.
  EXPECT_EQ(clock.now, Ticks(8));
}

TEST_F(SpeakerTest, PauseWaitsItsTicksWhileTonesGoOn) {
  speaker.Tone(45, 27);
  speaker.Pause(1);
  EXPECT_EQ(clock.WaitTicks(), std::vector<double>{18});
  speaker.Tone(70, 1);
  // The pause is over at tick 18 with the first tone still sounding, so the next one queues behind
  // it at 27.
  EXPECT_EQ(sink.tones[1].start, Ticks(27));
}

TEST_F(SpeakerTest, ForegroundTuneSoundsSevenEighthsAndWaitsForItsEnd) {
  clock.now = 100;
  speaker.PlayTune("mf gfedc");
  const double frequencies[] = {1585, 1409, 1321, 1188, 1057};
  ASSERT_EQ(sink.tones.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(sink.tones[i].frequency, frequencies[i]);
    EXPECT_EQ(sink.tones[i].start, 100 + i * 500'000) << i;
    // A note takes up 500000 micros, of which 7/8 sounds and the rest is silence.
    EXPECT_EQ(sink.tones[i].duration, 437'500);
    EXPECT_EQ(sink.tones[i].kind, ToneKind::Note);
  }
  // The wait includes the silence after the last note.
  EXPECT_EQ(clock.now, 100 + 5 * 500'000);
}

TEST_F(SpeakerTest, TuneWaitsBehindQueuedTones) {
  speaker.Tone(45, 27);
  speaker.PlayTune("mf c");
  ASSERT_EQ(sink.tones.size(), 2u);
  EXPECT_EQ(sink.tones[1].start, Ticks(27));
  EXPECT_EQ(clock.now, Ticks(27) + 500'000);
}

TEST_F(SpeakerTest, BackgroundTuneReturnsAtOnce) {
  speaker.PlayTune("MB ggeage");
  EXPECT_EQ(sink.tones.size(), 6u);
  EXPECT_TRUE(clock.waits.empty());
  // A tone after it follows the last note's silence.
  speaker.Tone(45, 1);
  EXPECT_EQ(sink.tones.back().start, 6 * 500'000);
}

TEST_F(SpeakerTest, TuneSkipsUnknownCharacters) {
  // The character after \xff must not be a hex digit, or it would become part of the escape.
  speaker.PlayTune("mf c?\x01\xff!zq;e");
  ASSERT_EQ(sink.tones.size(), 2u);
  EXPECT_EQ(sink.tones[0].frequency, 1057);
  EXPECT_EQ(sink.tones[1].frequency, 1321);
}

TEST_F(SpeakerTest, LongTuneWaitsForRoomInTheQueue) {
  std::string music = "mf l64";
  // More notes than the 32 the queue holds, so the tune has to wait partway through.
  for (int i = 0; i < 40; ++i) music += "c";
  speaker.PlayTune(music);
  ASSERT_EQ(sink.tones.size(), 40u);
  // A whole note at 120 quarter notes a minute is 2000000 micros, and 1/64 of that is 31250.
  const Micros length = 240'000'000 / (64 * 120);  // 31250
  for (int i = 0; i < 40; ++i) EXPECT_EQ(sink.tones[i].start, i * length) << i;
  EXPECT_EQ(clock.now, 40 * length);
}

TEST(SpeakerRigTest, WaitsGoThroughTheConsole) {
  Rig rig;
  rig.keys.typedAhead.push_back(Key::Char('y'));
  rig.speaker.Beep();
  rig.speaker.Pause(1);
  rig.speaker.PlayTune("mf c");
  // The tune's wait is one note, 500000 micros, or about 9.1 ticks.
  EXPECT_EQ(rig.clock.WaitTicks(), (std::vector<double>{8, 18, 9.1}));
  ASSERT_EQ(rig.tones.tones.size(), 2u);
  EXPECT_EQ(rig.tones.tones[0].kind, ToneKind::Beep);
  // Each wait is converted by itself and then added, as the clock does; converting 26 ticks at
  // once may round differently.
  EXPECT_EQ(rig.tones.tones[1].start, TicksToMicros(8) + TicksToMicros(18));
  // A key pressed meanwhile waits for the game.
  EXPECT_EQ(rig.console.WaitKey(), Key::Char('y'));
}

}  // namespace
}  // namespace vondalix::testing
