#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/key_decoder.h"
#include "server/key_rate.h"
#include "server/lobby.h"
#include "server/participant.h"
#include "server/recording/recordings.h"
#include "server/ssh/grid_writer.h"
#include "server/ssh/lobby.h"
#include "server/ssh/ssh_server.h"
#include "server/ssh/terminal_type.h"
#include "server/web_server.h"

namespace vondalix::server {

struct SshTerminalSetup {
  Lobby* lobby = nullptr;
  TerminalTypes* types = nullptr;
  std::function<std::string(const Link&)> linkAddress;  // a link's address in the page
  Limits limits;  // keys a second, the flood and the idle time
  // The address's own limits (new tables, lobby requests, keys), where the server keeps them.
  AddressLimits* addresses = nullptr;
  // The server's recordings, for the host's switch that keeps a table's private; none without.
  Recordings* recordings = nullptr;
};

// One person at a terminal over SSH: the lobby first, then a place at a table, followed as
// the grid (drawn by a GridWriter of its own) or as the screen-reader lines. Keys go through
// the terminal key decoder and its escape delay. The table's calls come on the table's thread
// into a mailbox; the connection's thread, woken, draws what they left.
class SshTerminal final : public TerminalSession {
 public:
  SshTerminal(const SshTerminalSetup& setup, const TerminalRequest& request, TerminalLink& link,
              Micros now);
  // Leaves the table, if at one; the table's later calls reach nothing.
  ~SshTerminal() override;
  SshTerminal(const SshTerminal&) = delete;
  SshTerminal& operator=(const SshTerminal&) = delete;

  void Received(std::string_view bytes, Micros now) override;
  void Resized(int width, int height, Micros now) override;
  std::optional<Micros> NextWake() const override;
  void Wake(Micros now) override;
  void Ended(SessionEnd end, Micros now) override;

  class Mailbox;

 private:
  enum class Phase { Lobby, Table, Closed };

  void Keys(const std::vector<Key>& keys, Micros now);
  void LobbyKey(Key key, Micros now);
  void Handle(const LobbyRequest& request, Micros now);
  // The address's limit that a new table or a code would pass, or nothing.
  std::optional<Refusal> AddressRefuses(const LobbyRequest& request);
  void Sit(const std::string& tokenOrCode, View view, Micros now);
  void TableKey(Key key, Micros now);
  void EnterTable(Micros now);
  // `links` are those this connection printed last.
  bool SameTable(const std::vector<Link>& links) const;
  void DrawTable(Micros now);
  void LeaveTable();
  void BackToLobby(const std::string& note);
  void Close(const std::string& farewell, int status);
  void Say(const NarrationLine& line);
  void WriteLine(std::string_view text);
  void ShowStatus();

  SshTerminalSetup setup_;
  TerminalLink& link_;
  TypeLookup type_;
  ColourDepth depth_;
  int width_;
  int height_;
  Phase phase_ = Phase::Lobby;
  SshLobby lobby_;
  KeyDecoder decoder_;
  std::optional<Micros> escapeDue_;
  Micros lastInput_;
  KeyRate rate_;
  std::string address_;           // the client's, for its address's limits
  Person person_;                 // the account logged in, if any
  std::string hostToken_;         // of the table this connection hosted
  std::vector<Link> shownLinks_;  // the links printed last

  // At a table.
  std::shared_ptr<Mailbox> mailbox_;
  std::shared_ptr<Attachment> attachment_;
  Place place_ = Place::Watcher;
  bool holding_ = false;  // a host shown the links: the table waits for Enter
  View view_ = View::Grid;
  std::optional<GridWriter> writer_;
  std::optional<Screen> screen_;  // the grid not yet drawn, while the client is behind
  std::string tableStatus_;
  std::string dropNote_;
  std::string saidStatus_;  // the lines: the status as last said, without its prompt
  bool lineOpen_ = false;   // the lines: a question waits for its answer
  int echoed_ = 0;          // characters echoed onto it
};

}  // namespace vondalix::server
