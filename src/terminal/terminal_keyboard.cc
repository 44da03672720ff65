#include "terminal/terminal_keyboard.h"

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/escape_delay.h"
#include "terminal/signals.h"

namespace vondalix {
namespace {

constexpr std::size_t kMaxQueuedKeys = 1 << 16;

bool IsEndSignal(int signal) {
  return signal == SIGINT || signal == SIGTERM || signal == SIGHUP || signal == SIGQUIT;
}

// The end a terminating signal asks for. SIGHUP and SIGTERM say the session is going away, so
// a game in progress is kept; Ctrl-C and Ctrl-\ mean "stop now".
ProgramEnd EndBySignal(int signal) {
  const EndCause cause =
      signal == SIGHUP || signal == SIGTERM ? EndCause::HangUp : EndCause::Interrupt;
  return ProgramEnd{128 + signal, signal, cause, {}};
}

// The terminal went away without a signal (end of input, a read error).
ProgramEnd TerminalLost() { return ProgramEnd{1, 0, EndCause::HangUp, {}}; }

// How long the end waits for the kernel's SIGHUP after the input went: it comes within
// microseconds when the game is the terminal's controlling process, and not at all otherwise.
constexpr Micros kLateHangUpPatience = 100'000;

// The poll timeout in milliseconds that reaches `wake`, rounded up so that the wake-up never
// comes early and spins.
int PollTimeout(Micros wake, Micros now) {
  return static_cast<int>(std::min<Micros>((wake - now + 999) / 1000, 1 << 30));
}

Micros EscapeDelay() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start-up; nothing ever sets the environment.
  return EscapeDelayMicros(std::getenv("ESCDELAY"));
}

}  // namespace

void SetKeyModes(termios modes, OutputTranslation output) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  modes.c_lflag |= ISIG;
  if (output == OutputTranslation::Off) modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

TerminalKeyboard::~TerminalKeyboard() {
  if (open_) RemoveSignalHandlers();
}

void TerminalKeyboard::Open() {
  if (tcgetattr(STDIN_FILENO, &savedModes_) != 0)
    throw std::runtime_error("cannot read the terminal's modes");
  escapeDelay_ = EscapeDelay();
  InstallSignalHandlers(savedModes_);
  open_ = true;
}

void TerminalKeyboard::RestoreModes() const { tcsetattr(STDIN_FILENO, TCSADRAIN, &savedModes_); }

std::optional<Key> TerminalKeyboard::WaitKey(std::optional<Micros> deadline) {
  if (hungUp_) return WaitAfterHangUp(deadline);
  bool polledPastDeadline = false;
  for (;;) {
    hooks_.BeforeLook();
    if (hooks_.OutputLost()) {
      HandleSignals();  // a hang-up signal on its way gives its own status
      End(TerminalLost());
    }
    if (!hooks_.KeysBlind() && !keys_.empty()) {
      const Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    const Micros now = clock_.Now();
    if (pendingSince_ && now >= *pendingSince_ + escapeDelay_) {
      Queue(decoder_.FlushPending());
      pendingSince_.reset();
      continue;
    }
    const std::optional<Micros> extraWake = hooks_.NextWake();
    if (extraWake && now >= *extraWake) {
      hooks_.WakeDue(now);
      continue;
    }

    int timeout = -1;
    if (deadline && now >= *deadline) {
      if (polledPastDeadline) return std::nullopt;
      polledPastDeadline = true;
      timeout = 0;
    } else {
      std::optional<Micros> wake = deadline;
      for (auto next :
           {pendingSince_ ? std::optional(*pendingSince_ + escapeDelay_) : std::nullopt, extraWake})
        if (next && (!wake || *next < *wake)) wake = next;
      if (wake) timeout = PollTimeout(*wake, now);
    }

    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalPipe(), POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      inputLost_ = true;
      End(TerminalLost());
    }
    if (fds[1].revents != 0) HandleSignals();
    if (fds[0].revents & POLLIN) {
      ReadInput();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      HandleSignals();  // a hang-up signal on its way gives its own status
      inputLost_ = true;
      End(TerminalLost());
    }
  }
}

void TerminalKeyboard::End(ProgramEnd end) {
  if (end.cause == EndCause::HangUp) hungUp_ = end;
  throw end;
}

std::optional<Key> TerminalKeyboard::WaitAfterHangUp(std::optional<Micros> deadline) {
  // Whatever still runs (the Hall of Fame of a game just decided) must neither hang nor read.
  if (!deadline) throw *hungUp_;
  for (;;) {
    const Micros now = clock_.Now();
    if (now >= *deadline) return std::nullopt;
    pollfd fd{SignalPipe(), POLLIN, 0};
    if (poll(&fd, 1, PollTimeout(*deadline, now)) <= 0) continue;
    // A further SIGHUP or SIGTERM asks for the end already under way; after a terminal lost
    // without one, it is the kernel's word on why.
    for (int signal : TakeSignals()) {
      if (signal == SIGINT || signal == SIGQUIT) throw EndBySignal(signal);
      if ((signal == SIGHUP || signal == SIGTERM) && !lateHangUp_) lateHangUp_ = signal;
    }
  }
}

ProgramEnd TerminalKeyboard::FinalEnd(ProgramEnd end) {
  if (end.signal != 0 || end.cause != EndCause::HangUp) return end;
  // The kernel wakes the terminal's readers before it signals the hang-up: when the input
  // went, the signal is waited for a moment, should it not be here yet. Only then may the
  // program end, since nothing after the end reads the signals.
  const Micros deadline = clock_.Now() + (inputLost_ ? kLateHangUpPatience : 0);
  while (!lateHangUp_) {
    for (int signal : TakeSignals())
      if ((signal == SIGHUP || signal == SIGTERM) && !lateHangUp_) lateHangUp_ = signal;
    const Micros now = clock_.Now();
    if (lateHangUp_ || now >= deadline) break;
    pollfd fd{SignalPipe(), POLLIN, 0};
    (void)poll(&fd, 1, PollTimeout(deadline, now));
  }
  if (!lateHangUp_) return end;
  ProgramEnd bySignal = EndBySignal(*lateHangUp_);
  bySignal.note = std::move(end.note);
  return bySignal;
}

void TerminalKeyboard::ReadInput() {
  char buffer[4096];
  const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (count <= 0) {
    HandleSignals();
    inputLost_ = true;
    End(TerminalLost());
  }
  Queue(decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(count))));
  if (decoder_.TakeRedrawRequest()) hooks_.RedrawAsked();
  if (decoder_.Pending())
    pendingSince_ = clock_.Now();
  else
    pendingSince_.reset();
}

void TerminalKeyboard::Queue(const std::vector<Key>& keys) {
  // Typed blind: dropped rather than acted on later. Keys typed before wait in the queue.
  if (hooks_.KeysBlind()) return;
  for (const Key& key : keys)
    if (keys_.size() < kMaxQueuedKeys) keys_.push_back(key);
}

void TerminalKeyboard::HandleSignals() {
  bool changed = false;
  bool suspend = false;
  for (int signal : TakeSignals()) {
    if (IsEndSignal(signal)) End(EndBySignal(signal));
    switch (signal) {
      case SIGTSTP:
        suspend = true;
        break;
      case SIGCONT:
        hooks_.Continued();
        changed = true;
        break;
      case SIGWINCH:
        changed = true;
        break;
      default:
        break;
    }
  }
  if (suspend)
    Suspend();
  else if (changed)
    hooks_.ScreenChanged();
}

void TerminalKeyboard::Suspend() {
  hooks_.Suspending();
  RestoreModes();
  StopSelf();
  // Continued. The continuation (and any resize meanwhile) is the host's to catch up on; an
  // end signal still ends the program.
  for (int signal : TakeSignals())
    if (IsEndSignal(signal)) End(EndBySignal(signal));
  hooks_.Resumed();
}

bool UseLocaleCharacters() {
  // NOLINTBEGIN(concurrency-mt-unsafe): set and read at start-up, before the sound thread.
  (void)std::setlocale(LC_CTYPE, "");
  std::string codeset = nl_langinfo(CODESET);
  // NOLINTEND(concurrency-mt-unsafe)
  std::transform(codeset.begin(), codeset.end(), codeset.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return codeset == "utf-8" || codeset == "utf8";
}

}  // namespace vondalix
