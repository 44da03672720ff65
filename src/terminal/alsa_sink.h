#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/synth.h"
#include "terminal/audio_device.h"
#include "ui/clock.h"
#include "ui/tone_sink.h"

namespace vondalix {

// A PCM device as the streamer sees it. Nothing here may block.
class PcmOutput {
 public:
  // Results of Room and Write besides a count of frames.
  static constexpr long kUnderrun = -1;  // the device ran dry and has been restarted
  static constexpr long kFailed = -2;    // the device is gone for good

  virtual ~PcmOutput() = default;
  // Gets the device ready to play again after Stop; false when it failed.
  virtual bool Start() = 0;
  // Frames that can be written now without waiting, or kUnderrun or kFailed.
  virtual long Room() = 0;
  // Writes at most Room() frames; returns the frames taken, or kUnderrun or kFailed.
  virtual long Write(std::span<const std::int16_t> frames) = 0;
  // Drops whatever is still buffered.
  virtual void Stop() = 0;
};

// Turns tones on the clock's timeline into PCM, paced by the clock rather than by the device,
// which may take frames faster than it plays them. Sound reaches the device `lead` ahead of
// being heard; once the last tone has played out, the device is stopped until the next one.
class ToneStreamer {
 public:
  enum class State { Playing, Idle, Failed };

  ToneStreamer(PcmOutput& output, int sampleRate, Micros lead);

  // Tones arrive in the order the speaker queues them.
  void Add(const ScheduledTone& tone);
  // Writes the sound up to `now`. Playing: call again within a few milliseconds. Idle: nothing
  // is left to play; call again when a tone is added. Failed: the device is given up.
  State Step(Micros now);

 private:
  std::int64_t FramesIn(Micros time) const;
  Micros TimeOf(std::int64_t frames) const;
  State Fail();

  PcmOutput& output_;
  SquareSynth synth_;
  Micros lead_;
  std::vector<ScheduledTone> tones_;  // on the clock's timeline
  std::vector<ScheduledTone> relative_;
  std::vector<std::int16_t> buffer_;
  Micros lastEnd_ = 0;
  bool running_ = false;
  bool failed_ = false;
  Micros origin_ = 0;  // clock time of the stream's first frame
  std::int64_t written_ = 0;
  Micros lastProgress_ = 0;
};

// Plays the speaker's tones on an ALSA device from a thread of its own, about 20 ms behind
// the clock. Play never blocks; when the device fails, the sink falls silent for good.
class AlsaSink final : public ToneSink {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr Micros kLatency = 20'000;

  // The sink, or without one, why the device is of no use (one line naming it).
  struct Opened {
    std::unique_ptr<AlsaSink> sink;
    std::string failure;
  };

  // Opens `device` ("default" or any ALSA name). `clock` is read from the audio thread and
  // must allow that.
  static Opened Open(Clock& clock, const std::string& device = "default");
  ~AlsaSink() override;
  AlsaSink(const AlsaSink&) = delete;
  AlsaSink& operator=(const AlsaSink&) = delete;

  void Play(const ScheduledTone& tone) override;
  // True once the device has failed and the sink is silent.
  bool failed() const;

 private:
  struct Impl;
  explicit AlsaSink(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vondalix
