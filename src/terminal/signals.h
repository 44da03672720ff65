#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>
#include <vector>

namespace vondalix {

// Signals reach the program through a self-pipe: a handler only writes the signal's number
// there, and the terminal's wait loop reads it back. Crash signals are the exception: their
// handler puts the terminal back in order itself and lets the signal kill the program.

// Opens the pipe and installs the handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH,
// SIGTSTP, SIGCONT and the crash signals, and ignores SIGPIPE for good. `modes` are restored
// before a crash kills the program. Install before the curses library starts, so it keeps its
// hands off these.
void InstallSignalHandlers(const termios& modes);
// What a crash writes to the terminal before dying (attributes off, cursor on, normal
// screen). At most 255 bytes are kept.
void SetCrashReset(std::string_view bytes);
// Back to the default actions; the pipe stays open.
void RemoveSignalHandlers();

// The pipe's end to poll; -1 before InstallSignalHandlers.
int SignalPipe();
// The signals that came since the last call, in order; 0 stands for a WakeWaiter call.
// Never blocks.
std::vector<int> TakeSignals();
// Wakes the waiting loop from any thread (async-signal-safe).
void WakeWaiter();
// Stops the program as SIGTSTP would by default, and returns once it is continued.
void StopSelf();
// Ends the program by `signal` as if it had never been caught, so that a shell sees it killed
// by it: stdio flushed, the signal at its default action, unblocked and raised. Call it once
// everything is put back in order. Returns only if the signal did not end the program.
void DieBySignal(int signal);

// While one exists, the noted signals wait (or go to another thread) instead of breaking into
// the calling thread, so that a long write to the terminal is never cut short by one.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace vondalix
