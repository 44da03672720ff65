#include "terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vondalix {
namespace {

// Handlers can reach nothing but file-level state.
int pipeRead = -1;
int pipeWrite = -1;
termios savedModes{};
bool haveModes = false;
char crashReset[256] = {};
volatile sig_atomic_t crashResetLength = 0;

constexpr int kNotedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Signals that were ignored when the program started (nohup, a background job without job
// control) stay ignored.
sigset_t ignoredAtStart;

void Note(int signal) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  // A full pipe already holds enough to wake the loop.
  [[maybe_unused]] ssize_t written = write(pipeWrite, &byte, 1);
  errno = saved;
}

void OnCrash(int signal) {
  [[maybe_unused]] ssize_t written =
      write(STDOUT_FILENO, crashReset, static_cast<std::size_t>(crashResetLength));
  if (haveModes) tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
  // SA_RESETHAND put back the default action; the signal now ends the program as it would
  // have without us.
  (void)raise(signal);
}

void Install(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

// The signal does to the program what it does by default, as if it had never been caught.
void RaiseAtDefault(int signal) {
  Install(signal, SIG_DFL, 0);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  (void)pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  (void)raise(signal);
}

}  // namespace

void InstallSignalHandlers(const termios& modes) {
  savedModes = modes;
  haveModes = true;
  if (pipeRead < 0) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      pipeRead = fds[0];
      pipeWrite = fds[1];
    }
  }
  sigemptyset(&ignoredAtStart);
  for (int signal : kNotedSignals) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler == SIG_IGN)
      sigaddset(&ignoredAtStart, signal);
    else
      Install(signal, Note, SA_RESTART);
  }
  for (int signal : kCrashSignals) Install(signal, OnCrash, SA_RESETHAND | SA_NODEFER);
  // A write to a closed pipe fails with EPIPE instead, which the writer takes as its reader
  // gone; it stays ignored to the end, so that nothing said after the game can kill it.
  Install(SIGPIPE, SIG_IGN, 0);
}

void SetCrashReset(std::string_view bytes) {
  crashResetLength = 0;
  const std::size_t length = std::min(bytes.size(), sizeof crashReset - 1);
  std::memcpy(crashReset, bytes.data(), length);
  crashResetLength = static_cast<sig_atomic_t>(length);
}

void RemoveSignalHandlers() {
  for (int signal : kNotedSignals)
    if (!sigismember(&ignoredAtStart, signal)) Install(signal, SIG_DFL, 0);
  for (int signal : kCrashSignals) Install(signal, SIG_DFL, 0);
  haveModes = false;
}

int SignalPipe() { return pipeRead; }

std::vector<int> TakeSignals() {
  std::vector<int> signals;
  if (pipeRead < 0) return signals;
  unsigned char buffer[64];
  for (;;) {
    const ssize_t count = read(pipeRead, buffer, sizeof buffer);
    if (count > 0) {
      signals.insert(signals.end(), buffer, buffer + count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    break;
  }
  return signals;
}

void WakeWaiter() {
  if (pipeWrite >= 0) Note(0);
}

void StopSelf() {
  if (sigismember(&ignoredAtStart, SIGTSTP)) return;
  RaiseAtDefault(SIGTSTP);
  // Continued (or, in an orphaned process group, never stopped).
  Install(SIGTSTP, Note, SA_RESTART);
}

void DieBySignal(int signal) {
  (void)std::fflush(nullptr);
  RaiseAtDefault(signal);
}

HeldSignals::HeldSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : kNotedSignals) sigaddset(&held, signal);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace vondalix
