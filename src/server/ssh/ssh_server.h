#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "server/limits/address_limits.h"
#include "server/ssh/host_key.h"
#include "ui/clock.h"

struct ssh_bind_struct;

namespace vondalix::server {

// What an SSH client asked for when it opened its terminal.
struct TerminalRequest {
  std::string user;
  std::string term;  // its TERM
  int width = 80;
  int height = 24;
  std::string colorTerm;       // COLORTERM, where the client sent it
  std::string colourSetting;   // VONDALIX_COLOURS, where the client sent it
  std::string connectCommand;  // how to reach this server, as SshServer::ConnectCommand
  // The account logged in by its password or key; none for the anonymous lobby.
  std::optional<std::int64_t> accountId;
  std::string displayName;  // code page 437
};

// The SSH connection as a terminal session sees it.
class TerminalLink {
 public:
  virtual ~TerminalLink() = default;
  // Queues bytes for the client. From the connection's own calls only.
  virtual void Send(std::string_view bytes) = 0;
  // Ends the connection, with `exitStatus`, once what was sent has gone.
  virtual void Finish(int exitStatus) = 0;
  // Bytes sent and not yet taken by the client (flow control): a session that draws by
  // difference waits for it to fall before it draws again.
  virtual std::size_t Backlog() const = 0;
  // From any thread: the session's Wake is called soon on the connection's thread.
  virtual void Notify() = 0;
  // The client's address, as AddressKey gives it, for its address's limits; empty if unknown.
  virtual std::string Address() const { return {}; }
};

enum class SessionEnd { ClientLeft, ServerStopping };

// One terminal over SSH. Every call comes on the connection's own thread.
class TerminalSession {
 public:
  virtual ~TerminalSession() = default;
  virtual void Received(std::string_view bytes, Micros now) = 0;
  virtual void Resized(int width, int height, Micros now) = 0;
  // When Wake is next due of itself; nullopt for never.
  virtual std::optional<Micros> NextWake() const = 0;
  // At NextWake, after a Notify, and when the backlog has gone.
  virtual void Wake(Micros now) = 0;
  // The client went away, or the server stops (when the session may still Send a farewell).
  virtual void Ended(SessionEnd end, Micros now) = 0;
};

using SessionMaker = std::function<std::unique_ptr<TerminalSession>(
    const TerminalRequest& request, TerminalLink& link, Micros now)>;

// An account's SSH login, as the server's accounts answer it.
struct SshLogin {
  std::optional<std::int64_t> accountId;  // none: refused
  std::string displayName;
  std::string message;     // why refused, for the client's banner ("" for a plain refusal)
  Micros answerAfter = 0;  // a wrong password is answered this much later
};
struct SshAccounts {
  std::function<SshLogin(const std::string& user, const std::string& password,
                         const std::string& address)>
      password;
  // The key as a line of an authorized_keys file: its type, then its blob in base64.
  std::function<SshLogin(const std::string& user, const std::string& keyLine)> publicKey;
};

struct SshOptions {
  std::string address = "127.0.0.1";
  int port = 2222;                   // 0 picks a free one
  std::filesystem::path dataFolder;  // holds the host key
  // The only user name taken, without a password.
  std::string user = "play";
  int handshakeSeconds = 30;  // for the key exchange, the log-in and the terminal's request
  // Connections at once, each a thread: one more is told so, or closed as soon as it comes.
  std::size_t mostConnections = 512;
  // What each address may hold, shared with the other transports; none: no cap of its own.
  AddressLimits* addresses = nullptr;
  // Other user names are accounts, logged in by password or key; without these, `user` alone.
  SshAccounts accounts;
};

// The SSH side of the table server, on libssh's server API: user `play` without a password,
// a terminal (pty) required, one shell channel a connection, its bytes handed to a
// TerminalSession. A client that asks for no pty, for a command or for a subsystem is told
// why not and closed. Each connection runs on a thread of its own, blocked in libssh's poll
// on its socket and its wake-up; nothing spins.
class SshServer {
 public:
  // Listens at once. Throws std::runtime_error when the host key cannot be read or made or
  // the address cannot be listened on.
  SshServer(SshOptions options, Clock& clock, SessionMaker maker);
  // Stop, if not done.
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  // The port listened on (the one picked, for 0).
  int Port() const { return port_; }
  // How players connect: "ssh -p 2222 play@127.0.0.1" (the machine's name for an address of
  // every interface).
  const std::string& ConnectCommand() const { return connectCommand_; }
  std::string HostKeyFingerprint() const;
  // Accepts no more connections and ends every one (their sessions told ServerStopping),
  // waiting for their farewells to go out, a few seconds at most.
  void Stop();

  class Connection;

 private:
  // The host key, the listening socket and libssh's bind; throws std::runtime_error.
  void Open();
  void Listen();
  void Accept();
  // Starts the connection's thread: it plays, or it is only told `refused` once its keys are
  // exchanged, then closed.
  void Start(int fd, AddressLimits::Admission admission, std::string address);
  // A connection's end, in two steps: once it is let go, a stop no longer reaches it; once it is
  // gone, it holds nothing of the server's any more.
  void LetGo(Connection* connection);
  void Gone();

  SshOptions options_;
  Clock& clock_;
  SessionMaker maker_;
  HostKey key_;
  ssh_bind_struct* bind_ = nullptr;
  int listenFd_ = -1;
  int stopFd_ = -1;  // an eventfd: the listener's wake-up to stop
  int port_ = 0;
  std::string connectCommand_;
  std::thread listener_;
  bool stopped_ = false;

  std::mutex mutex_;
  std::condition_variable allGone_;
  std::set<Connection*> connections_;  // those a stop reaches
  std::size_t alive_ = 0;              // not yet destroyed, let go or not
  bool stopping_ = false;
};

}  // namespace vondalix::server
