/*
 * Accepts SSH connections on one listener thread and plays each on a detached thread of its own,
 * turning channel bytes into calls on a TerminalSession and its output back into channel writes.
 * libssh's callbacks run inside the connection's poll and mostly just record what the client asked
 * for; Step, run after the poll, acts on it, moves the phase on and flushes the output. Other
 * threads reach a connection by its eventfd, and by an atomic flag for a stop. The server counts
 * living connections under a mutex, and Stop waits for that count to reach zero before anything
 * they use is torn down.
 */
#include "server/ssh/ssh_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "posix/error_text.h"

namespace vondalix::server {
namespace {

constexpr Micros kCloseWait = 2'000'000;  // for the client to take a farewell and close
constexpr std::size_t kLargestWrite = std::size_t{16} * 1024;

// An eventfd adds up what is written to it, so several signals before the reader looks become a
// single wake-up.
void Signal(int fd) {
  const std::uint64_t one = 1;
  // A full counter already wakes the reader: nothing is lost when this write fails.
  (void)!::write(fd, &one, sizeof one);
}

// One read takes the whole count and sets it back to zero, however many signals came. The eventfd
// is non-blocking, so reading it with nothing there returns at once.
void Drain(int fd) {
  std::uint64_t count = 0;
  (void)!::read(fd, &count, sizeof count);
}

// The poll's timeout in milliseconds until `deadline`, rounded up so that a wait never ends
// early and spins; -1 for none.
int TimeoutUntil(std::optional<Micros> deadline, Micros now) {
  // No deadline gives poll's endless wait, and one already past gives 0, a look without waiting.
  if (!deadline) return -1;
  if (*deadline <= now) return 0;
  // With 1500 microseconds to go this is (1500 + 999) / 1000 = 2 ms; plain division would give 1
  // ms and wake before the deadline. The cap of a day, 86,400,000 ms, keeps the value within an
  // int; waking that early only makes the loop work out the wait again.
  const Micros millis = (*deadline - now + 999) / 1000;
  return static_cast<int>(std::min<Micros>(millis, Micros{24} * 3600 * 1000));
}

}  // namespace

// One client from key exchange to disconnect. Apart from Stop and Notify, which other threads may
// call, its state belongs to the thread in Run and needs no lock.
class SshServer::Connection final : public TerminalLink {
 public:
  // Takes over the session, which Run frees at its end. The eventfd may fail to open and be -1;
  // Run then skips the key exchange and goes straight to the disconnect.
  Connection(SshServer& server, ssh_session session, AddressLimits::Admission admission,
             std::string address)
      : server_(server),
        session_(session),
        wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        admission_(std::move(admission)),
        address_(std::move(address)) {}
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void Run();
  // Called from the thread that stops the server. The flag is set before the wake-up, so the loop
  // that wakes is sure to see it.
  void Stop() {
    stopAsked_ = true;
    Notify();
  }

  // Only queues. What a session sends while it handles input, inside the poll, goes out in the
  // Flush of the Step that follows.
  void Send(std::string_view bytes) override { out_.append(bytes); }
  // Takes effect once: after the first call the phase is no longer Playing, so a later one cannot
  // change the exit status. The channel stays open until Flush has emptied the queue.
  void Finish(int exitStatus) override {
    if (phase_ != Phase::Playing) return;
    exitStatus_ = exitStatus;
    phase_ = Phase::Finishing;
  }
  std::size_t Backlog() const override { return out_.size(); }
  void Notify() override { Signal(wakeFd_); }
  std::string Address() const override { return address_; }

 private:
  // A played connection goes through these in order. A refusal goes from Opening straight to
  // Closing, a log-in timeout or a stop from Opening to Done, and a client that leaves ends in
  // Done from wherever it was.
  enum class Phase { Opening, Playing, Finishing, Closing, Done };

  void Loop();
  void Step(Micros now);
  void Flush();
  void StartTerminal(Micros now);
  // Tells a client that asked for what is not here why, on its standard error, and closes.
  void Refuse(std::string message);
  void Close();
  void ClientLeft(Micros now);

  static int AuthNone(ssh_session session, const char* user, void* self);
  static int AuthPassword(ssh_session session, const char* user, const char* password, void* self);
  static int AuthPublicKey(ssh_session session, const char* user, ssh_key_struct* key,
                           char signatureState, void* self);
  void Banner(const std::string& text);
  // Waits `micros`, or less when the server stops meanwhile.
  void Hold(Micros micros);
  static int ServiceRequest(ssh_session session, const char* service, void* self);
  static ssh_channel OpenSession(ssh_session session, void* self);
  static int Data(ssh_session session, ssh_channel channel, void* data, uint32_t length,
                  int isStderr, void* self);
  static void Eof(ssh_session session, ssh_channel channel, void* self);
  static void ChannelClosed(ssh_session session, ssh_channel channel, void* self);
  static int PtyRequest(ssh_session session, ssh_channel channel, const char* term, int width,
                        int height, int pixelWidth, int pixelHeight, void* self);
  static int ShellRequest(ssh_session session, ssh_channel channel, void* self);
  static int WindowChange(ssh_session session, ssh_channel channel, int width, int height,
                          int pixelWidth, int pixelHeight, void* self);
  static int ExecRequest(ssh_session session, ssh_channel channel, const char* command, void* self);
  static int EnvRequest(ssh_session session, ssh_channel channel, const char* name,
                        const char* value, void* self);
  static int SubsystemRequest(ssh_session session, ssh_channel channel, const char* subsystem,
                              void* self);
  static int WriteWontBlock(ssh_session session, ssh_channel channel, uint32_t bytes, void* self);
  static int Woken(socket_t fd, int revents, void* self);

  // `self` is the userdata given to libssh in Run, so the callbacks can be static functions and
  // still reach their connection.
  static Connection& Of(void* self) { return *static_cast<Connection*>(self); }

  SshServer& server_;
  ssh_session session_;
  ssh_event event_ = nullptr;
  ssh_channel channel_ = nullptr;
  int wakeFd_;
  // Written by the stopping thread and read by this connection's, hence atomic; stopTold_ stays on
  // the connection's thread and makes Step act on the stop once.
  std::atomic<bool> stopAsked_{false};
  bool stopTold_ = false;
  ssh_server_callbacks_struct serverCallbacks_{};
  ssh_channel_callbacks_struct channelCallbacks_{};

  Phase phase_ = Phase::Opening;
  Micros deadline_ = 0;                 // of the opening, then of the closing
  AddressLimits::Admission admission_;  // its slot, held for its life; or the refusal it is told
  std::string address_;                 // the client's, for its address's limits and log-ins
  TerminalRequest request_;
  bool ptyAsked_ = false;
  // Set by the shell request and acted on in Step. From then on a pty, command or subsystem
  // request is turned down.
  bool shellAsked_ = false;
  bool bannerSent_ = false;
  // Why a command or subsystem is not served: recorded in the callback, told by Step.
  std::optional<std::string> refusal_;
  std::unique_ptr<TerminalSession> terminal_;
  std::string out_;
  int exitStatus_ = 0;
  // The newest size not yet passed on. Several changes within one poll overwrite each other, and
  // the session hears just the last.
  std::optional<std::pair<int, int>> resized_;
};

SshServer::Connection::~Connection() {
  // The session first: it stops the tables' wake-ups, which write to the eventfd.
  terminal_.reset();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

// The key exchange blocks; after it the session is made non-blocking and driven by Loop. Whichever
// way that ends, control falls through to the same teardown, so a failed exchange and a finished
// game release the same things.
void SshServer::Connection::Run() {
  const Micros start = server_.clock_.Now();
  deadline_ = start + Micros{server_.options_.handshakeSeconds} * 1'000'000;
  // Bounds the blocking key exchange, in seconds. The loop's own deadline_ runs from the same
  // start, so time spent on the keys is taken from the time for log-in.
  long timeout = server_.options_.handshakeSeconds;
  ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &timeout);

  ssh_callbacks_init(&serverCallbacks_);
  serverCallbacks_.userdata = this;
  serverCallbacks_.auth_none_function = &AuthNone;
  // Set only when the server has such accounts, so the callbacks can call these functions without
  // testing them for empty.
  if (server_.options_.accounts.password) serverCallbacks_.auth_password_function = &AuthPassword;
  if (server_.options_.accounts.publicKey) serverCallbacks_.auth_pubkey_function = &AuthPublicKey;
  serverCallbacks_.service_request_function = &ServiceRequest;
  serverCallbacks_.channel_open_request_session_function = &OpenSession;
  ssh_callbacks_init(&channelCallbacks_);
  channelCallbacks_.userdata = this;
  channelCallbacks_.channel_data_function = &Data;
  channelCallbacks_.channel_eof_function = &Eof;
  channelCallbacks_.channel_close_function = &ChannelClosed;
  channelCallbacks_.channel_pty_request_function = &PtyRequest;
  channelCallbacks_.channel_shell_request_function = &ShellRequest;
  channelCallbacks_.channel_pty_window_change_function = &WindowChange;
  channelCallbacks_.channel_exec_request_function = &ExecRequest;
  channelCallbacks_.channel_env_request_function = &EnvRequest;
  channelCallbacks_.channel_subsystem_request_function = &SubsystemRequest;
  channelCallbacks_.channel_write_wontblock_function = &WriteWontBlock;

  ssh_set_server_callbacks(session_, &serverCallbacks_);
  // "none" is taken for `play`; libssh answers no refusal that lists no method, so the refusal
  // of another name lists public keys, which then fail too, without a prompt for a password.
  int methods = SSH_AUTH_METHOD_NONE | SSH_AUTH_METHOD_PUBLICKEY;
  if (server_.options_.accounts.password) methods |= SSH_AUTH_METHOD_PASSWORD;
  ssh_set_auth_methods(session_, methods);
  // A stop that comes during the exchange is not lost: it leaves the eventfd readable, so the
  // loop's first poll returns at once and Step finds the flag.
  const bool exchanged = wakeFd_ >= 0 && !stopAsked_ && ssh_handle_key_exchange(session_) == SSH_OK;
  if (exchanged) {
    ssh_set_blocking(session_, 0);
    event_ = ssh_event_new();
    if (event_ != nullptr && ssh_event_add_session(event_, session_) == SSH_OK &&
        ssh_event_add_fd(event_, wakeFd_, POLLIN, &Woken, this) == SSH_OK) {
      Loop();
    }
  }
  // Taken apart from the inside out: the event lets go of the descriptor and the session before it
  // is freed, and the channel is freed before the session it belongs to. The eventfd stays open
  // for the destructor, since the terminal may still signal it.
  if (event_ != nullptr) {
    ssh_event_remove_fd(event_, wakeFd_);
    ssh_event_remove_session(event_, session_);
    ssh_event_free(event_);
    event_ = nullptr;
  }
  if (channel_ != nullptr) {
    ssh_channel_free(channel_);
    channel_ = nullptr;
  }
  ssh_disconnect(session_);
  ssh_free(session_);
  session_ = nullptr;
}

// Each turn polls, during which the callbacks run, and then takes one Step. The turn's timeout
// depends on the phase, so an idle connection sleeps until something is due.
void SshServer::Connection::Loop() {
  while (phase_ != Phase::Done) {
    Micros now = server_.clock_.Now();
    std::optional<Micros> wake;
    if (phase_ == Phase::Opening || phase_ == Phase::Closing) wake = deadline_;
    // With output still queued no timer is set: a session that waits for its backlog to fall has
    // nothing to draw yet.
    if (phase_ == Phase::Playing && terminal_ && out_.empty()) wake = terminal_->NextWake();
    // While output waits for the client's window, the window's growth wakes the loop.
    const int rc = ssh_event_dopoll(event_, TimeoutUntil(wake, now));
    // Read again because the poll may have slept for long; deadlines and the session need the time
    // after it.
    now = server_.clock_.Now();
    if (rc == SSH_ERROR || (ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0) {
      ClientLeft(now);
      break;
    }
    Step(now);
  }
}

// The order matters: a stop first, then the phase's own work, then the flush, and only then the
// checks that close. What a session sends in this step can thus leave in it, and the closing check
// sees what is really left.
void SshServer::Connection::Step(Micros now) {
  if (stopAsked_ && !stopTold_) {
    stopTold_ = true;
    if (terminal_ && phase_ == Phase::Playing) {
      // The session is told before Finish, while the phase is still Playing, so a farewell it
      // sends is queued ahead of the close.
      terminal_->Ended(SessionEnd::ServerStopping, now);
      Finish(0);
    } else if (phase_ == Phase::Opening) {
      // No terminal has started, so there is no farewell to wait for.
      phase_ = Phase::Done;
      return;
    }
  }
  switch (phase_) {
    case Phase::Opening:
      // Requests are looked at before the deadline, so one that arrives in the last poll is still
      // answered.
      if (refusal_) {
        Refuse(*refusal_);
      } else if (shellAsked_) {
        StartTerminal(now);
      } else if (now >= deadline_) {
        if (server_.options_.addresses != nullptr) {
          const std::string why =
              LimitMessage(server_.options_.addresses->limits(), Limit::SshLoginTimeout);
          // Kept by the session and sent by the ssh_disconnect at the end of Run; there may be no
          // channel yet to write it to.
          ssh_session_set_disconnect_message(session_, why.c_str());
        }
        phase_ = Phase::Done;
      }
      break;
    case Phase::Playing:
      // Passed on before Wake, so that whatever Wake draws already has the new size.
      if (resized_) {
        terminal_->Resized(resized_->first, resized_->second, now);
        resized_.reset();
      }
      // Called after each poll while playing, not just when NextWake is due: input, a Notify and a
      // grown window all lead here, so a session must bear being woken with nothing to do.
      terminal_->Wake(now);
      break;
    case Phase::Finishing:
    case Phase::Closing:
    case Phase::Done:
      break;
  }
  Flush();
  // Closing waits for an empty queue, since nothing can be written to a closed channel. The
  // client's time to close is counted from here, not from Finish.
  if (phase_ == Phase::Finishing && out_.empty()) {
    Close();
    deadline_ = now + kCloseWait;
  }
  // Once its channel is closed, a client closes the connection itself (and says nothing of
  // it); one that does not is let go after a while.
  if (phase_ == Phase::Closing && now >= deadline_) phase_ = Phase::Done;
}

// Runs from Step after the poll that brought the shell request, so the session's output starts
// after the request's answer.
void SshServer::Connection::StartTerminal(Micros now) {
  // Beyond a cap no log-in is taken; should a client ask for a shell regardless, it is told.
  if (!admission_.refused.empty()) {
    Refuse(admission_.refused + "\n");
    return;
  }
  if (!ptyAsked_) {
    Refuse("Vondalix needs a terminal, and this connection asked for none: connect with\n  " +
           server_.connectCommand_ + "\nwithout -T (or with -t).\n");
    return;
  }
  request_.connectCommand = server_.connectCommand_;
  // The request is complete by now: name and account from the log-in, the terminal's type and size
  // and the colour settings from the channel requests. The session may keep the link, since it is
  // destroyed before the connection.
  terminal_ = server_.maker_(request_, *this, now);
  if (!terminal_) {
    Refuse("The table server cannot take a terminal just now.\n");
    return;
  }
  phase_ = Phase::Playing;
}

// The message is taken by value because Step passes *refusal_, which the first line here resets.
// It is written straight to the channel's standard error, not queued in out_, and the client's
// exit status becomes 1.
void SshServer::Connection::Refuse(std::string message) {
  refusal_.reset();
  if (channel_ != nullptr)
    ssh_channel_write_stderr(channel_, message.data(), static_cast<uint32_t>(message.size()));
  exitStatus_ = 1;
  Close();
  deadline_ = server_.clock_.Now() + kCloseWait;
}

// The exit status and end of file must go before the close, after which the channel sends nothing
// more. The channel itself is freed in Run; the callers set the deadline for the client's own
// close.
void SshServer::Connection::Close() {
  if (channel_ != nullptr) {
    ssh_channel_request_send_exit_status(channel_, exitStatus_);
    ssh_channel_send_eof(channel_);
    ssh_channel_close(channel_);
  }
  phase_ = Phase::Closing;
}

// The session is told only while Playing, so one that has finished or was already told of the
// server's stop does not hear of a second end.
void SshServer::Connection::ClientLeft(Micros now) {
  if (terminal_ && phase_ == Phase::Playing) terminal_->Ended(SessionEnd::ClientLeft, now);
  phase_ = Phase::Done;
}

// Writes no more than the client's window allows, in pieces of at most 16,384 bytes. With 40,000
// bytes queued and a window of 20,000, the pieces are 16,384 and 3,616, if each is taken whole;
// the other 20,000 bytes stay queued until the window grows.
void SshServer::Connection::Flush() {
  while (!out_.empty() && channel_ != nullptr && ssh_channel_is_open(channel_) != 0) {
    const std::size_t room =
        std::min<std::size_t>(ssh_channel_window_size(channel_), kLargestWrite);
    if (room == 0) break;
    const std::size_t length = std::min(room, out_.size());
    const int written = ssh_channel_write(channel_, out_.data(), static_cast<uint32_t>(length));
    if (written == SSH_ERROR) {
      out_.clear();
      break;
    }
    if (written <= 0) break;
    // libssh may take less than it was offered, so only what it took leaves the queue.
    out_.erase(0, static_cast<std::size_t>(written));
  }
  // Output for a closed channel can never leave. Dropping it lets Finishing see an empty queue and
  // go on to Closing.
  if (channel_ == nullptr || ssh_channel_is_open(channel_) == 0) out_.clear();
}

// Clients commonly try "none" first to learn which methods are offered, so this is both the way in
// for the configured name and the place to explain the log-in to others. The account stays unset
// here, which marks the anonymous player.
int SshServer::Connection::AuthNone(ssh_session session, const char* user, void* self) {
  Connection& c = Of(self);
  // Beyond a cap: the log-in's banner is the line the client shows, and no log-in is taken.
  if (!c.admission_.refused.empty()) {
    if (!c.bannerSent_) {
      c.bannerSent_ = true;
      ssh_string banner = ssh_string_from_char((c.admission_.refused + "\n").c_str());
      if (banner != nullptr) {
        ssh_send_issue_banner(session, banner);
        ssh_string_free(banner);
      }
    }
    return SSH_AUTH_DENIED;
  }
  if (user != nullptr && c.server_.options_.user == user) {
    c.request_.user = user;
    return SSH_AUTH_SUCCESS;
  }
  // A client may try "none" more than once; the flag keeps the explanation from being repeated.
  if (!c.bannerSent_) {
    c.bannerSent_ = true;
    if (c.server_.options_.accounts.password) {
      c.Banner("Vondalix: log in with your account's password or key, or as " +
               c.server_.options_.user + " without one:\n  " + c.server_.connectCommand_ + "\n");
    } else {
      c.Banner("Vondalix: the user name is " + c.server_.options_.user + ":\n  " +
               c.server_.connectCommand_ + "\n");
    }
  }
  (void)session;
  return SSH_AUTH_DENIED;
}

void SshServer::Connection::Banner(const std::string& text) {
  ssh_string banner = ssh_string_from_char(text.c_str());
  if (banner != nullptr) {
    ssh_send_issue_banner(session_, banner);
    ssh_string_free(banner);
  }
}

// Sleeps on the eventfd instead of a plain sleep, so a stop cuts it short. The count is left
// unread on purpose: the loop's next poll must still find it and run Step.
void SshServer::Connection::Hold(Micros micros) {
  if (micros <= 0 || stopAsked_) return;
  pollfd wake{wakeFd_, POLLIN, 0};
  (void)::poll(&wake, 1, static_cast<int>((micros + 999) / 1000));
}

int SshServer::Connection::AuthPassword(ssh_session /*session*/, const char* user,
                                        const char* password, void* self) {
  Connection& c = Of(self);
  // The configured name needs no password and is never looked up as an account, so an account of
  // the same name cannot be reached this way.
  if (user == nullptr || password == nullptr || c.server_.options_.user == user)
    return SSH_AUTH_DENIED;
  const SshLogin login = c.server_.options_.accounts.password(user, password, c.address_);
  if (!login.accountId) {
    // Sent before the delay, so the client can show the reason while it waits for the answer. It
    // does not use bannerSent_, so each refusal with a message is told.
    if (!login.message.empty()) c.Banner("Vondalix: " + login.message + "\n");
    // Slowed in this connection's own thread: nothing else waits on it.
    c.Hold(login.answerAfter);
    return SSH_AUTH_DENIED;
  }
  c.request_.user = user;
  c.request_.accountId = login.accountId;
  c.request_.displayName = login.displayName;
  return SSH_AUTH_SUCCESS;
}

// Called up to twice for one key: for the probe and again for the signed request. Both ask the
// accounts, so a key withdrawn in between no longer logs in.
int SshServer::Connection::AuthPublicKey(ssh_session /*session*/, const char* user,
                                         ssh_key_struct* key, char signatureState, void* self) {
  Connection& c = Of(self);
  if (user == nullptr || key == nullptr || c.server_.options_.user == user) return SSH_AUTH_DENIED;
  // A probe (no signature) is told whether the key would do; a signed request, whose
  // signature libssh has checked, logs in.
  if (signatureState != SSH_PUBLICKEY_STATE_NONE && signatureState != SSH_PUBLICKEY_STATE_VALID)
    return SSH_AUTH_DENIED;
  char* encoded = nullptr;
  if (ssh_pki_export_pubkey_base64(key, &encoded) != SSH_OK || encoded == nullptr)
    return SSH_AUTH_DENIED;
  const char* type = ssh_key_type_to_char(ssh_key_type(key));
  // Key type, a space, then the base64 blob, the form the accounts compare. The string copies
  // `encoded`, which libssh allocated and which is freed right after.
  const std::string line = std::string(type != nullptr ? type : "") + " " + encoded;
  ssh_string_free_char(encoded);
  const SshLogin login = c.server_.options_.accounts.publicKey(user, line);
  if (!login.accountId) return SSH_AUTH_DENIED;
  // Success on a probe only invites the client to sign. The request is left untouched, as the
  // client has not yet proved that it holds the key.
  if (signatureState == SSH_PUBLICKEY_STATE_NONE) return SSH_AUTH_SUCCESS;
  c.request_.user = user;
  c.request_.accountId = login.accountId;
  c.request_.displayName = login.displayName;
  return SSH_AUTH_SUCCESS;
}

int SshServer::Connection::ServiceRequest(ssh_session /*session*/, const char* /*service*/,
                                          void* /*self*/) {
  return 0;
}

// Returning null makes libssh refuse the channel. channel_ goes back to null only at the end of
// Run, so a second channel is refused even after the first has closed.
ssh_channel SshServer::Connection::OpenSession(ssh_session session, void* self) {
  Connection& c = Of(self);
  // One terminal a connection.
  if (c.channel_ != nullptr) return nullptr;
  c.channel_ = ssh_channel_new(session);
  if (c.channel_ == nullptr) return nullptr;
  // libssh keeps the pointer, not a copy, so the callbacks live in the connection, which outlasts
  // the channel.
  ssh_set_channel_callbacks(c.channel_, &c.channelCallbacks_);
  return c.channel_;
}

// The full length is returned even when the bytes are dropped; libssh would otherwise keep them
// and offer them again. Input counts only while playing, so keys pressed after Finish go nowhere.
int SshServer::Connection::Data(ssh_session /*session*/, ssh_channel /*channel*/, void* data,
                                uint32_t length, int /*isStderr*/, void* self) {
  Connection& c = Of(self);
  if (c.terminal_ && c.phase_ == Phase::Playing)
    c.terminal_->Received(std::string_view(static_cast<const char*>(data), length),
                          c.server_.clock_.Now());
  return static_cast<int>(length);
}

// In Closing this is the client's expected answer to our own close, and the deadline stays in
// charge. Earlier it means the client has gone.
void SshServer::Connection::Eof(ssh_session /*session*/, ssh_channel /*channel*/, void* self) {
  Connection& c = Of(self);
  if (c.phase_ != Phase::Closing) c.ClientLeft(c.server_.clock_.Now());
}

void SshServer::Connection::ChannelClosed(ssh_session /*session*/, ssh_channel /*channel*/,
                                          void* self) {
  Connection& c = Of(self);
  if (c.phase_ != Phase::Closing) c.ClientLeft(c.server_.clock_.Now());
}

int SshServer::Connection::PtyRequest(ssh_session /*session*/, ssh_channel /*channel*/,
                                      const char* term, int width, int height, int /*pixelWidth*/,
                                      int /*pixelHeight*/, void* self) {
  Connection& c = Of(self);
  // Once a shell is asked for, the terminal's type and size are settled for the session about to
  // start.
  if (c.shellAsked_) return -1;
  c.ptyAsked_ = true;
  c.request_.term = term != nullptr ? term : "";
  c.request_.width = width;
  c.request_.height = height;
  return 0;
}

// Only notes the request. Starting the session here would let it send before libssh has answered
// the client.
int SshServer::Connection::ShellRequest(ssh_session /*session*/, ssh_channel /*channel*/,
                                        void* self) {
  Connection& c = Of(self);
  if (c.shellAsked_ || c.refusal_) return -1;
  c.shellAsked_ = true;
  return 0;
}

int SshServer::Connection::WindowChange(ssh_session /*session*/, ssh_channel /*channel*/, int width,
                                        int height, int /*pixelWidth*/, int /*pixelHeight*/,
                                        void* self) {
  Connection& c = Of(self);
  // Before the session exists the new size simply replaces the one it will be made with;
  // afterwards it waits for Step, which hands it over between polls.
  if (c.phase_ == Phase::Opening) {
    c.request_.width = width;
    c.request_.height = height;
  } else {
    c.resized_ = std::make_pair(width, height);
  }
  return 0;
}

// Answered as accepted although nothing runs: the client then keeps its channel open, and Step can
// write the reason to it and end with exit status 1.
int SshServer::Connection::ExecRequest(ssh_session /*session*/, ssh_channel /*channel*/,
                                       const char* /*command*/, void* self) {
  Connection& c = Of(self);
  if (c.shellAsked_ || c.refusal_) return -1;
  c.refusal_ = "Vondalix runs no commands: connect with\n  " + c.server_.connectCommand_ +
               "\nand nothing after it, to play.\n";
  return 0;
}

int SshServer::Connection::EnvRequest(ssh_session /*session*/, ssh_channel /*channel*/,
                                      const char* name, const char* value, void* self) {
  Connection& c = Of(self);
  if (name == nullptr || value == nullptr) return -1;
  const std::string_view variable = name;
  // Short values only: a colour setting is a word.
  if (std::strlen(value) > 32) return -1;
  if (variable == "COLORTERM") {
    c.request_.colorTerm = value;
    return 0;
  }
  if (variable == "VONDALIX_COLOURS") {
    c.request_.colourSetting = value;
    return 0;
  }
  return -1;
}

int SshServer::Connection::SubsystemRequest(ssh_session /*session*/, ssh_channel /*channel*/,
                                            const char* subsystem, void* self) {
  Connection& c = Of(self);
  if (c.shellAsked_ || c.refusal_) return -1;
  std::string name = subsystem != nullptr ? subsystem : "";
  // The name comes from the client and is echoed to its terminal, so it is cut to 32 bytes and its
  // control characters are replaced: "sftp", an escape byte and "[2J" come out as "sftp?[2J". The
  // cast keeps bytes from 0x80 up from counting as negative, and so as control characters, where
  // char is signed.
  if (name.size() > 32) name = name.substr(0, 32);
  for (char& ch : name)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
  c.refusal_ = "Vondalix has no subsystem \"" + name +
               "\" (no file transfer, no commands): " + "connect with\n  " +
               c.server_.connectCommand_ + "\nto play.\n";
  return 0;
}

int SshServer::Connection::WriteWontBlock(ssh_session /*session*/, ssh_channel /*channel*/,
                                          uint32_t /*bytes*/, void* /*self*/) {
  // The loop writes what waits after every poll.
  return 0;
}

// Reading the count is what matters: left unread, it would keep the descriptor readable and the
// loop would spin. The work itself is done by the Step after this poll.
int SshServer::Connection::Woken(socket_t fd, int /*revents*/, void* /*self*/) {
  Drain(fd);
  return 0;
}

SshServer::SshServer(SshOptions options, Clock& clock, SessionMaker maker)
    : options_(std::move(options)), clock_(clock), maker_(std::move(maker)) {
  ssh_init();
  try {
    Open();
  } catch (...) {
    if (bind_ != nullptr) ssh_bind_free(bind_);
    if (listenFd_ >= 0) ::close(listenFd_);
    ssh_finalize();
    throw;
  }
  stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Started last, since Listen uses the socket, the bind and the stop descriptor at once.
  listener_ = std::thread([this] { Listen(); });
}

// The host key comes first, because libssh is given its file by path further down. A throw may
// leave the socket or the bind set; the constructor releases them.
void SshServer::Open() {
  key_ = LoadOrMakeHostKey(options_.dataFolder);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(options_.port);
  // With AI_PASSIVE, a null address means every interface.
  const char* address = options_.address.empty() ? nullptr : options_.address.c_str();
  if (const int rc = ::getaddrinfo(address, port.c_str(), &hints, &found); rc != 0)
    throw std::runtime_error("SSH: cannot listen on " + options_.address + ": " +
                             ::gai_strerror(rc));
  int error = 0;
  // Tries the addresses found in turn and keeps the first that can be bound and listened on. If
  // none can, the error reported is that of the last failure.
  for (addrinfo* at = found; at != nullptr && listenFd_ < 0; at = at->ai_next) {
    const int fd = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    // Lets the server start again on its port while connections of an earlier run linger in
    // TIME_WAIT.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, at->ai_addr, at->ai_addrlen) == 0 && ::listen(fd, 64) == 0) {
      listenFd_ = fd;
    } else {
      error = errno;
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (listenFd_ < 0)
    throw std::runtime_error("SSH: cannot listen on " + options_.address + " port " + port + ": " +
                             ErrorText(error));
  // The port is read back from the socket because port 0 leaves the choice to the system.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                      : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

  std::string host = options_.address;
  // An address that stands for every interface is no use to a player, so the machine's name takes
  // its place, or the word HOST when it has none. The buffer is zeroed and one byte is held back,
  // so a name cut short still ends in a null.
  if (host.empty() || host == "0.0.0.0" || host == "::") {
    char name[256] = {};
    host = ::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? name : "HOST";
  }
  connectCommand_ = "ssh -p " + std::to_string(port_) + " " + options_.user + "@" + host;

  bind_ = ssh_bind_new();
  const std::string keyFile = (options_.dataFolder / kHostKeyFile).string();
  // Keeps libssh from reading the machine's own SSH server configuration, which could change these
  // settings.
  bool no = false;
  if (bind_ == nullptr ||
      ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_PROCESS_CONFIG, &no) != SSH_OK ||
      ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_HOSTKEY, keyFile.c_str()) != SSH_OK) {
    throw std::runtime_error("SSH: cannot set up the server");
  }
}

// Stop comes first: connection threads use this object until the last has gone.
SshServer::~SshServer() {
  Stop();
  if (bind_ != nullptr) ssh_bind_free(bind_);
  if (stopFd_ >= 0) ::close(stopFd_);
  ssh_finalize();
}

std::string SshServer::HostKeyFingerprint() const { return Fingerprint(key_); }

// The listener is joined before the connections are told, so none can be added after the pass over
// them. The mutex held during that pass keeps each connection from being let go and destroyed
// meanwhile; the wait then releases it, so their threads can go through LetGo and Gone.
void SshServer::Stop() {
  if (stopped_) return;
  stopped_ = true;
  Signal(stopFd_);
  if (listener_.joinable()) listener_.join();
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  for (Connection* connection : connections_) connection->Stop();
  allGone_.wait(lock, [this] { return alive_ == 0; });
}

void SshServer::Listen() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The stop is looked at before a new client, so one that arrives together with it is not
    // accepted.
    if ((fds[1].revents & POLLIN) != 0) break;
    if ((fds[0].revents & POLLIN) != 0) Accept();
  }
  ::close(listenFd_);
  listenFd_ = -1;
}

void SshServer::Accept() {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (fd < 0) return;
  char shown[INET6_ADDRSTRLEN] = {};
  const void* bytes =
      peer.ss_family == AF_INET6
          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr)
          : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&peer)->sin_addr);
  ::inet_ntop(peer.ss_family, bytes, shown, sizeof shown);
  std::string address = AddressKey(shown);
  bool full = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Connection threads lower alive_, hence the lock. Only this listener thread raises it, so the
    // count cannot grow between this check and Start.
    full = alive_ >= options_.mostConnections;
  }
  AddressLimits* limits = options_.addresses;
  // Without limits the admission is empty and `full` alone decides. With them, a full server asks
  // for a refusal, which may carry a message, and otherwise the address's own limits decide.
  AddressLimits::Admission admission = limits == nullptr ? AddressLimits::Admission{}
                                       : full ? limits->Refuse(address, Limit::SshConnections)
                                              : limits->Connect(address);
  // Beyond a cap, and not to be told why: closed at once.
  if (limits == nullptr ? full : !admission.Served() && !admission.Told()) {
    ::close(fd);
    return;
  }
  Start(fd, std::move(admission), std::move(address));
}

void SshServer::Start(int fd, AddressLimits::Admission admission, std::string address) {
  ssh_session session = ssh_new();
  if (session == nullptr) {
    ::close(fd);
    return;
  }
  if (ssh_bind_accept_fd(bind_, session, fd) != SSH_OK) {
    ssh_free(session);
    ::close(fd);
    return;
  }
  // From here the session owns the socket, and the connection owns the session and the address's
  // slot.
  auto connection =
      std::make_unique<Connection>(*this, session, std::move(admission), std::move(address));
  Connection* raw = connection.get();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Listed and counted before the thread starts, so its LetGo and Gone cannot run ahead of this,
    // and a stop finds it from the start.
    connections_.insert(raw);
    ++alive_;
  }
  std::thread([this, owned = std::move(connection)]() mutable {
    owned->Run();
    // Let go before it is destroyed, so that a stop never asks a destroyed connection to stop;
    // destroyed before the server hears that it is gone, since once it has heard of the last
    // one, the server and what the connection holds a part of (its address's slot) may go.
    LetGo(owned.get());
    owned.reset();
    Gone();
  }).detach();
}

void SshServer::LetGo(Connection* connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(connection);
}

void SshServer::Gone() {
  // Notified with the mutex still held: once it is released, Stop may return and the server be
  // destroyed, condition variable included.
  const std::lock_guard<std::mutex> lock(mutex_);
  --alive_;
  allGone_.notify_all();
}

}  // namespace vondalix::server
