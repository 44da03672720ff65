#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/virtual_terminal.h"

namespace vondalix::e2e {

using Millis = std::chrono::milliseconds;

// Generous, so that a slow, shared machine does not fail a test; a hung program still fails.
inline constexpr Millis kDefaultTimeout{30000};
// How long the screen must stay unchanged before a state counts as settled: longer than the
// gap between two writes of one frame, shorter than any wait for a key.
inline constexpr Millis kDefaultSettle{120};

// Bytes a terminal sends for ordinary keys.
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kEsc = "\x1b";

struct SessionOptions {
  std::vector<std::string> argv;  // the program and its arguments
  std::filesystem::path workDir;  // the program's working directory, also its HOME
  int rows = 25;
  int cols = 80;
  // "NAME=value", added to the clean environment or replacing its entry of that name
  std::vector<std::string> extraEnv;
  DefaultColours defaultColours = DefaultColours::kLightOnDark;
};

struct WaitOptions {
  Millis timeout = kDefaultTimeout;
  // When set, the condition counts only once the screen has been quiet this long while it
  // holds, so that half a frame never satisfies it.
  Millis settle{0};
  // When set, the condition counts only once more output than this has arrived (see
  // BytesSeen): a state left over from before a key press is not taken for the answer to it.
  std::optional<std::uint64_t> after;

  WaitOptions& Within(Millis limit) {
    timeout = limit;
    return *this;
  }
  WaitOptions& Settled(Millis quiet = kDefaultSettle) {
    settle = quiet;
    return *this;
  }
  WaitOptions& After(std::uint64_t mark) {
    after = mark;
    return *this;
  }
};

inline WaitOptions Within(Millis limit) { return WaitOptions{}.Within(limit); }
inline WaitOptions Settled(Millis quiet = kDefaultSettle) { return WaitOptions{}.Settled(quiet); }

// The status as a shell reports it: the exit code, or 128 plus the signal that ended it.
int ShellStatus(int waitStatus);

// Processes whose parent is `pid` (a program started by a shell, say).
std::vector<pid_t> ChildrenOf(pid_t pid);

// A program running in a pseudo-terminal of its own, with the terminal side emulated.
// Every wait has an overall timeout and answers whether its condition came true; the
// program is killed, with its whole process group, when the session ends.
class PtySession {
 public:
  using Condition = std::function<bool(const VirtualTerminal&)>;

  // Starts the program with TERM=xterm-256color, LANG=C.UTF-8, VONDALIX_SOUND=off, HOME and
  // PATH, changed or added to by the extra variables; nothing else of the caller's environment.
  explicit PtySession(SessionOptions options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }
  const VirtualTerminal& screen() const { return terminal_; }
  // All output read so far, counted in bytes; a mark for WaitOptions::after.
  std::uint64_t BytesSeen() const { return bytesSeen_; }

  // `watch` sees every byte the program writes from now on, as it is read.
  void WatchOutput(std::function<void(std::string_view)> watch) { watch_ = std::move(watch); }

  void Send(std::string_view bytes);
  void Press(SpecialKey key);
  // Sets the terminal's size; the kernel signals SIGWINCH to the foreground process group.
  void Resize(int rows, int cols);
  // The terminal's modes as they stand, set by whichever program has it now.
  std::optional<termios> Modes() const;
  void Signal(int signal);

  bool WaitUntil(const Condition& condition, WaitOptions options = {});
  // `text` shows at (row, col).
  bool WaitForText(int row, int col, std::string_view text, WaitOptions options = {});
  // No output for `quiet`, counted from the call or the last output, whichever is later.
  bool WaitQuiet(Millis quiet, Millis timeout = kDefaultTimeout);
  // The program's status once it has ended (see ShellStatus), with its output read to the end.
  std::optional<int> WaitExit(Millis timeout = kDefaultTimeout);

  bool Exited() const { return waitStatus_.has_value(); }
  // The program's raw wait status once it has ended, for WIFSIGNALED and WTERMSIG: a shell's
  // 130 cannot tell death by SIGINT from exit(130).
  std::optional<int> WaitStatus() const { return waitStatus_; }
  // Closes the terminal's master side, as a closed window or a dropped connection does: the
  // kernel hangs up the program's terminal. Nothing more is read or sent.
  void CloseTerminal();
  // Resources the ended program used (user and system time among them).
  std::optional<rusage> Usage() const { return usage_; }

  // The screen and the program's state, for failure messages.
  std::string Describe() const;

 private:
  using Clock = std::chrono::steady_clock;

  // Reads what the program writes until something arrives or `until` passes.
  void Pump(Clock::time_point until);
  void ReadAvailable();
  void Reap();
  void WriteAll(std::string_view bytes);

  SessionOptions options_;
  VirtualTerminal terminal_;
  pid_t pid_ = -1;
  int master_ = -1;
  int pidFd_ = -1;
  bool outputEnded_ = false;
  std::function<void(std::string_view)> watch_;
  std::uint64_t bytesSeen_ = 0;
  Clock::time_point lastOutput_;
  std::optional<int> waitStatus_;
  std::optional<rusage> usage_;
  std::string startError_;
};

}  // namespace vondalix::e2e
