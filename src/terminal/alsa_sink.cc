#include "terminal/alsa_sink.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include "posix/error_text.h"
#include "terminal/alsa_library.h"

namespace vondalix {
namespace {

// Further behind the clock than this, the stream skips ahead instead of catching up.
constexpr Micros kMaxLag = 200'000;
// A device that takes no frame for this long is given up.
constexpr Micros kStallLimit = 2'000'000;
// How often the audio thread writes while it plays.
constexpr int kCycleMillis = 5;

// ALSA prints its errors to stderr, which would tear the game's screen.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA keeps the configuration it read for the whole process unless told otherwise; with no
// device open it is of no further use, and a leak checker would report it.
void ForgetAlsaConfiguration(const AlsaLibrary& alsa) { alsa.configUpdateFreeGlobal(); }

}  // namespace

ToneStreamer::ToneStreamer(PcmOutput& output, int sampleRate, Micros lead)
    : output_(output), synth_(sampleRate), lead_(lead) {}

std::int64_t ToneStreamer::FramesIn(Micros time) const {
  return time * synth_.sampleRate() / 1'000'000;
}

Micros ToneStreamer::TimeOf(std::int64_t frames) const {
  return frames * 1'000'000 / synth_.sampleRate();
}

void ToneStreamer::Add(const ScheduledTone& tone) {
  if (failed_) return;
  tones_.push_back(tone);
  lastEnd_ = std::max(lastEnd_, tone.start + tone.duration);
}

ToneStreamer::State ToneStreamer::Fail() {
  failed_ = true;
  running_ = false;
  tones_.clear();
  return State::Failed;
}

ToneStreamer::State ToneStreamer::Step(Micros now) {
  if (failed_) return State::Failed;
  if (!running_) {
    if (tones_.empty()) return State::Idle;
    if (!output_.Start()) return Fail();
    // The first write fills the lead with what was due up to now.
    origin_ = now - lead_;
    written_ = 0;
    lastProgress_ = now;
    running_ = true;
  }

  const std::int64_t target = FramesIn(now - origin_);
  const std::int64_t leadFrames = FramesIn(lead_);
  if (target - written_ > FramesIn(kMaxLag)) written_ = target - leadFrames;

  const Micros rendered = origin_ + TimeOf(written_);
  // Keep a little of the past: a restart after an underrun renders the lead again.
  std::erase_if(tones_, [&](const ScheduledTone& tone) {
    return tone.start + tone.duration < rendered - 2 * lead_;
  });
  if (rendered >= lastEnd_ + lead_) {
    // The last tone has played out of the device's buffer.
    output_.Stop();
    running_ = false;
    tones_.clear();
    return State::Idle;
  }

  const std::int64_t need = target - written_;
  if (need <= 0) return State::Playing;
  const long room = output_.Room();
  if (room == PcmOutput::kFailed) return Fail();
  if (room == PcmOutput::kUnderrun) {
    written_ = target - leadFrames;
    return State::Playing;
  }
  if (room <= 0) return now - lastProgress_ > kStallLimit ? Fail() : State::Playing;

  buffer_.resize(static_cast<std::size_t>(std::min<std::int64_t>(need, room)));
  relative_.clear();
  for (const ScheduledTone& tone : tones_) {
    relative_.push_back({tone.frequency, tone.start - origin_, tone.duration, tone.kind});
  }
  synth_.Render(relative_, written_, buffer_);
  const long taken = output_.Write(buffer_);
  if (taken == PcmOutput::kFailed) return Fail();
  if (taken == PcmOutput::kUnderrun) {
    written_ = target - leadFrames;
    return State::Playing;
  }
  if (taken > 0) {
    written_ += taken;
    lastProgress_ = now;
  } else if (now - lastProgress_ > kStallLimit) {
    return Fail();
  }
  return State::Playing;
}

namespace {

// The ALSA device, non-blocking throughout: a blocking write or drain could hang the thread
// on a device that stopped answering.
class AlsaOutput final : public PcmOutput {
 public:
  AlsaOutput(std::shared_ptr<const AlsaLibrary> alsa, snd_pcm_t* pcm)
      : alsa_(std::move(alsa)), pcm_(pcm) {}
  ~AlsaOutput() override {
    alsa_->pcmDrop(pcm_);
    alsa_->pcmClose(pcm_);
    ForgetAlsaConfiguration(*alsa_);
  }
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  bool Start() override { return alsa_->pcmPrepare(pcm_) >= 0; }

  long Room() override {
    const snd_pcm_sframes_t room = alsa_->pcmAvailUpdate(pcm_);
    return room >= 0 ? static_cast<long>(room) : Recover(static_cast<int>(room));
  }

  long Write(std::span<const std::int16_t> frames) override {
    const snd_pcm_sframes_t taken = alsa_->pcmWritei(pcm_, frames.data(), frames.size());
    if (taken >= 0) return static_cast<long>(taken);
    if (taken == -EAGAIN) return 0;
    return Recover(static_cast<int>(taken));
  }

  void Stop() override { alsa_->pcmDrop(pcm_); }

 private:
  long Recover(int error) {
    if (error != -EPIPE && error != -ESTRPIPE) return kFailed;
    return alsa_->pcmRecover(pcm_, error, 1) >= 0 ? kUnderrun : kFailed;
  }

  std::shared_ptr<const AlsaLibrary> alsa_;
  snd_pcm_t* pcm_;
};

struct OpenedOutput {
  std::unique_ptr<AlsaOutput> output;
  Micros lead = AlsaSink::kLatency;
  std::string failure;
};

OpenedOutput NotOpened(std::string failure) { return {nullptr, 0, std::move(failure)}; }

// What went wrong, then the device's name and ALSA's reason on lines of their own: either may
// be long.
OpenedOutput DeviceFailure(const AlsaLibrary& alsa, const std::string& device, const char* what,
                           int error) {
  return NotOpened(std::string("the audio device ") + what + ":\n  " + device + "\n  " +
                   alsa.errorText(error));
}

// Opens and sets up the device; without an output when it does not open or refuses the format.
OpenedOutput OpenOutput(const std::string& device) {
  auto loaded = AlsaLibrary::Load();
  if (auto* why = std::get_if<std::string>(&loaded))
    return NotOpened("ALSA's library could not be loaded:\n  " + *why);
  const std::shared_ptr<const AlsaLibrary> library =
      std::get<std::shared_ptr<const AlsaLibrary>>(std::move(loaded));
  const AlsaLibrary& alsa = *library;
  alsa.libErrorSetHandler(IgnoreAlsaError);
  snd_pcm_t* pcm = nullptr;
  if (const int error =
          alsa.pcmOpen(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
      error < 0) {
    ForgetAlsaConfiguration(alsa);
    return DeviceFailure(alsa, device, "did not open", error);
  }
  auto output = std::make_unique<AlsaOutput>(library, pcm);
  if (const int error =
          alsa.pcmSetParams(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                            AlsaSink::kSampleRate, 1, static_cast<unsigned>(AlsaSink::kLatency));
      error < 0) {
    return DeviceFailure(alsa, device, "refused 16-bit mono at 48000 Hz", error);
  }
  snd_pcm_uframes_t bufferFrames = 0;
  snd_pcm_uframes_t periodFrames = 0;
  if (const int error = alsa.pcmGetParams(pcm, &bufferFrames, &periodFrames); error < 0) {
    return DeviceFailure(alsa, device, "could not be set up", error);
  }
  if (bufferFrames == 0) return NotOpened("the audio device has no buffer:\n  " + device);
  // Start with the first frame written: the stream is filled by the clock, not to the brim.
  snd_pcm_sw_params_t* sw = nullptr;
  if (const int error = alsa.pcmSwParamsMalloc(&sw); error < 0) {
    return DeviceFailure(alsa, device, "could not be set up", error);
  }
  int swError = alsa.pcmSwParamsCurrent(pcm, sw);
  if (swError >= 0) swError = alsa.pcmSwParamsSetStartThreshold(pcm, sw, 1);
  if (swError >= 0) swError = alsa.pcmSwParams(pcm, sw);
  alsa.pcmSwParamsFree(sw);
  if (swError < 0) return DeviceFailure(alsa, device, "could not be set up", swError);
  const Micros lead = std::min<Micros>(
      AlsaSink::kLatency, static_cast<Micros>(bufferFrames) * 1'000'000 / AlsaSink::kSampleRate);
  return {std::move(output), lead, {}};
}

}  // namespace

struct AlsaSink::Impl {
  Impl(Clock& clock, std::unique_ptr<AlsaOutput> output, Micros lead, int wakeFd)
      : clock(clock),
        output(std::move(output)),
        streamer(*this->output, kSampleRate, lead),
        wakeFd(wakeFd) {}
  ~Impl() {
    stop = true;
    Wake();
    if (thread.joinable()) thread.join();
    close(wakeFd);
  }

  void Wake() const {
    const std::uint64_t one = 1;
    // A full counter already means "wake up"; nothing else can go wrong that matters here.
    [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof one);
  }

  // Blocks until woken or, with a timeout, until it passes.
  void WaitForWake(int timeoutMillis) const {
    pollfd wake{wakeFd, POLLIN, 0};
    if (poll(&wake, 1, timeoutMillis) > 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t read = ::read(wakeFd, &count, sizeof count);
    }
  }

  void Run() {
    std::vector<ScheduledTone> arrived;
    while (!stop) {
      {
        std::lock_guard lock(mutex);
        arrived.swap(pending);
      }
      for (const ScheduledTone& tone : arrived) streamer.Add(tone);
      arrived.clear();
      switch (streamer.Step(clock.Now())) {
        case ToneStreamer::State::Playing:
          WaitForWake(kCycleMillis);
          break;
        case ToneStreamer::State::Idle:
          WaitForWake(-1);
          break;
        case ToneStreamer::State::Failed:
          failed = true;
          return;
      }
    }
  }

  Clock& clock;
  std::unique_ptr<AlsaOutput> output;
  ToneStreamer streamer;
  int wakeFd;
  std::mutex mutex;
  std::vector<ScheduledTone> pending;
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  std::thread thread;
};

AlsaSink::Opened AlsaSink::Open(Clock& clock, const std::string& device) {
  OpenedOutput opened = OpenOutput(device);
  if (!opened.output) return {nullptr, std::move(opened.failure)};
  const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) return {nullptr, "no audio thread: " + ErrorText(errno)};
  auto impl = std::make_unique<Impl>(clock, std::move(opened.output), opened.lead, wakeFd);

  // Signals belong to the game thread, which watches for them; crashes stay deliverable.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  for (int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&all, crash);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  std::string failure;
  try {
    impl->thread = std::thread([raw = impl.get()] { raw->Run(); });
  } catch (const std::system_error& error) {
    failure = "no audio thread: " + error.code().message();
    impl.reset();
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!impl) return {nullptr, std::move(failure)};
  return {std::unique_ptr<AlsaSink>(new AlsaSink(std::move(impl))), {}};
}

AlsaSink::AlsaSink(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AlsaSink::~AlsaSink() = default;

void AlsaSink::Play(const ScheduledTone& tone) {
  if (impl_->failed) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->pending.push_back(tone);
  }
  impl_->Wake();
}

bool AlsaSink::failed() const { return impl_->failed; }

AudioDevice OpenAudioDevice(Clock& clock) {
  AlsaSink::Opened opened = AlsaSink::Open(clock);
  return {std::move(opened.sink), std::move(opened.failure)};
}

}  // namespace vondalix
