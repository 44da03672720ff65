#include "e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vondalix::e2e {

namespace {

constexpr int kLastClassicSignal = 31;
// Without a pidfd the end of the program is noticed by looking this often.
constexpr Millis kExitPollInterval{20};
// After the program has ended, output still buffered is read until it has been quiet this long.
constexpr Millis kDrainQuiet{200};

int MillisUntil(std::chrono::steady_clock::time_point until) {
  const auto left = until - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  return static_cast<int>(std::chrono::ceil<Millis>(left).count());
}

}  // namespace

int ShellStatus(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    pid_t candidate = 0;
    const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), candidate);
    if (parsed != std::errc() || end != name.data() + name.size()) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    std::getline(in, stat);
    // The command name may hold blanks and parentheses; the fields after it do not.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (fields >> state >> parent && parent == pid) children.push_back(candidate);
  }
  return children;
}

PtySession::PtySession(SessionOptions options)
    : options_(std::move(options)),
      terminal_(options_.rows, options_.cols, [this](std::string_view bytes) { WriteAll(bytes); }),
      lastOutput_(Clock::now()) {
  if (options_.argv.empty()) throw std::invalid_argument("PtySession needs a program");
  terminal_.SetDefaultColours(options_.defaultColours);

  // Everything the child needs is prepared here: after the fork it only changes directory
  // and executes.
  std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "VONDALIX_SOUND=off",
                                  "HOME=" + options_.workDir.string(),
                                  "PATH=/usr/local/bin:/usr/bin:/bin"};
  // An extra variable replaces a default of the same name (TERM=vt100, say): the C library
  // would find the first of two.
  for (const std::string& extra : options_.extraEnv) {
    const std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(name); });
    env.push_back(extra);
  }
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.reserve(options_.argv.size() + 1);
  for (std::string& arg : options_.argv) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string dir = options_.workDir.string();

  winsize size{};
  size.ws_row = static_cast<unsigned short>(options_.rows);
  size.ws_col = static_cast<unsigned short>(options_.cols);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "forkpty");
  if (pid == 0) {
    // A clean start: signals at their defaults, none blocked, whatever the test runner set.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig <= kLastClassicSignal; ++sig) (void)signal(sig, SIG_DFL);
    // No test wants a core file of a program it ends with SIGQUIT.
    const rlimit noCore{0, 0};
    (void)setrlimit(RLIMIT_CORE, &noCore);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    static constexpr char kFailed[] = "exec failed\r\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kFailed, sizeof kFailed - 1);
    _exit(127);
  }
  pid_ = pid;
  master_ = master;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (pidFd_ >= 0) fcntl(pidFd_, F_SETFD, FD_CLOEXEC);
}

PtySession::~PtySession() {
  if (!waitStatus_) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidFd_ >= 0) close(pidFd_);
  if (master_ >= 0) close(master_);
}

void PtySession::Send(std::string_view bytes) { WriteAll(bytes); }

void PtySession::CloseTerminal() {
  if (master_ < 0) return;
  close(master_);
  master_ = -1;
  outputEnded_ = true;
}

void PtySession::Press(SpecialKey key) { terminal_.Press(key); }

std::optional<termios> PtySession::Modes() const {
  termios modes{};
  if (master_ < 0 || tcgetattr(master_, &modes) != 0) return std::nullopt;
  return modes;
}

void PtySession::Resize(int rows, int cols) {
  // The emulator first, so that the redraw the program answers with is read at the new size.
  terminal_.Resize(rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::Signal(int signal) {
  if (!waitStatus_) kill(pid_, signal);
}

void PtySession::WriteAll(std::string_view bytes) {
  const auto deadline = Clock::now() + kDefaultTimeout;
  while (!bytes.empty() && Clock::now() < deadline) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && errno == EAGAIN) {
      // The program is not reading; keep reading its output so that it is never stuck on us.
      pollfd fd{master_, POLLOUT, 0};
      poll(&fd, 1, 50);
      ReadAvailable();
    } else {
      return;  // the terminal is gone with the program
    }
  }
}

void PtySession::ReadAvailable() {
  if (outputEnded_) return;
  char buffer[8192];
  for (;;) {
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) {
      const std::string_view bytes(buffer, static_cast<std::size_t>(got));
      if (watch_) watch_(bytes);
      terminal_.Feed(bytes);
      bytesSeen_ += static_cast<std::uint64_t>(got);
      lastOutput_ = Clock::now();
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    outputEnded_ = true;  // EIO: no process holds the terminal any more
    return;
  }
}

void PtySession::Reap() {
  if (waitStatus_) return;
  int status = 0;
  rusage usage{};
  if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
    waitStatus_ = status;
    usage_ = usage;
  }
}

void PtySession::Pump(Clock::time_point until) {
  pollfd fds[2];
  nfds_t count = 0;
  if (!outputEnded_) fds[count++] = pollfd{master_, POLLIN, 0};
  if (!waitStatus_ && pidFd_ >= 0) fds[count++] = pollfd{pidFd_, POLLIN, 0};
  int timeout = MillisUntil(until);
  if (!waitStatus_ && pidFd_ < 0) timeout = std::min(timeout, int(kExitPollInterval.count()));
  const int ready = poll(count > 0 ? fds : nullptr, count, timeout);
  if (ready > 0) ReadAvailable();
  Reap();
}

bool PtySession::WaitUntil(const Condition& condition, WaitOptions options) {
  const auto deadline = Clock::now() + options.timeout;
  for (;;) {
    const bool fresh = !options.after || bytesSeen_ > *options.after;
    const auto now = Clock::now();
    if (fresh && condition(terminal_)) {
      const auto quietUntil = lastOutput_ + options.settle;
      if (now >= quietUntil) return true;
      if (now >= deadline) return false;
      Pump(std::min(quietUntil, deadline));
      continue;
    }
    if (now >= deadline) return false;
    if (outputEnded_ && waitStatus_) return false;  // nothing can change any more
    Pump(deadline);
  }
}

bool PtySession::WaitForText(int row, int col, std::string_view text, WaitOptions options) {
  const std::string wanted(text);
  // As many cells as `text` has characters: every UTF-8 byte but the continuation bytes.
  const int cells = static_cast<int>(std::count_if(wanted.begin(), wanted.end(), [](char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
  return WaitUntil(
      [&](const VirtualTerminal& screen) { return screen.Text(row, col, cells) == wanted; },
      options);
}

bool PtySession::WaitQuiet(Millis quiet, Millis timeout) {
  const auto start = Clock::now();
  const auto deadline = start + timeout;
  for (;;) {
    const auto now = Clock::now();
    const auto quietSince = std::max(start, lastOutput_);
    if (now - quietSince >= quiet) return true;
    if (now >= deadline) return false;
    Pump(std::min(quietSince + quiet, deadline));
  }
}

std::optional<int> PtySession::WaitExit(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!waitStatus_ && Clock::now() < deadline) Pump(deadline);
  if (!waitStatus_) return std::nullopt;
  // What the program wrote last may still sit in the terminal's buffer.
  while (!outputEnded_ && Clock::now() < deadline && Clock::now() - lastOutput_ < kDrainQuiet) {
    pollfd fd{master_, POLLIN, 0};
    poll(&fd, 1, MillisUntil(std::min(deadline, lastOutput_ + kDrainQuiet)));
    ReadAvailable();
  }
  return ShellStatus(*waitStatus_);
}

std::string PtySession::Describe() const {
  std::ostringstream out;
  out << "program " << options_.argv.front();
  if (waitStatus_) {
    out << " ended with status " << ShellStatus(*waitStatus_);
  } else {
    out << " running (pid " << pid_ << ")";
  }
  out << "\n" << terminal_.Dump();
  return out.str();
}

}  // namespace vondalix::e2e
