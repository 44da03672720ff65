#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/key_source.h"

namespace vondalix {

// How a participant follows the table: the drawn grid, or the screen-reader lines.
enum class View { Grid, Lines };

// One of a hosted table's links, as the lobby prints it.
struct LobbyLink {
  std::string label;  // "Host", "Watch", "Seat 2" to "Seat 6"
  std::string code;   // its short code, "7K2M-9QXD"
  std::string url;
};

// What the lobby asks of the server. It waits for the answer (Hosted, Refused or Back) before
// it takes further keys, except Q and Esc.
struct HostTable {
  View view;
};
struct UseCode {
  enum class As { Player, Watcher };
  std::string code;  // as ReadCode gives it
  As as;
  View view;
};
struct SitDown {  // the host, once it has seen the links
  View view;
};
struct LeaveLobby {};
using LobbyRequest = std::variant<HostTable, UseCode, SitDown, LeaveLobby>;

struct LobbyOutput {
  std::string text;  // UTF-8, lines ended by CR LF
  std::optional<LobbyRequest> request;
};

struct LobbyOptions {
  // The terminal cannot show the grid (it cannot place its cursor): the lines it is.
  bool gridAvailable = true;
  std::string terminalType;
  // How others reach this lobby, "ssh -p 2222 play@127.0.0.1".
  std::string sshCommand;
};

// The text interface an SSH connection meets first: host a table, join one or watch one by
// its code, and the choice of the grid or the screen-reader lines. Pure: keys in, text and
// requests out. Plain lines only, so that a screen reader follows it as it is.
class Lobby {
 public:
  explicit Lobby(LobbyOptions options);

  LobbyOutput Start();
  LobbyOutput Press(Key key);
  // The server's answers to a request.
  LobbyOutput Hosted(const std::vector<LobbyLink>& links);
  LobbyOutput Refused(std::string_view reason);
  // The connection is back from a table, with what to tell it.
  LobbyOutput Back(std::string_view note);

  View view() const { return view_; }

 private:
  enum class State { Menu, Code, Waiting, Links, Gone };

  LobbyOutput Menu(std::string text);
  LobbyOutput AtMenu(Key key);
  LobbyOutput AtCode(Key key);
  LobbyOutput AtLinks(Key key);
  std::string CodePrompt() const;

  LobbyOptions options_;
  State state_ = State::Menu;
  View view_ = View::Grid;
  UseCode::As as_ = UseCode::As::Player;
  std::string typed_;
};

}  // namespace vondalix
