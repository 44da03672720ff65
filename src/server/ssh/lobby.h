#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/lobby.h"
#include "ui/key_source.h"

namespace vondalix::server {

// What the SSH lobby asks of the server. It waits for the answer (Hosted or Refused) before it
// takes further keys, except Q.
struct HostAsked {
  View view;
  Visibility visibility = Visibility::Private;
};
struct ListAsked {};  // the open tables
struct CodeGiven {    // join a seat, or watch, by the code of a link
  std::string code;
  View view;
};
struct SitDown {  // the host, once it has seen the links
  View view;
};
struct LeaveLobby {};
struct RecordingPrivacy {  // the host's switch: the table's recording private, or listed
  bool isPrivate = false;
};
using LobbyRequest =
    std::variant<HostAsked, CodeGiven, SitDown, LeaveLobby, ListAsked, RecordingPrivacy>;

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
  // The page's address of a link, for those who join from a browser.
  std::function<std::string(const Link&)> linkAddress;
  // The account logged in (its user name), or "" for the anonymous lobby.
  std::string userName;
};

// The text interface an SSH connection meets first: host a table, join or watch one by the
// code of its link, and the choice of the grid or the screen-reader lines. Pure: keys in, text
// and requests out. Plain lines only, so that a screen reader follows it as it is.
class SshLobby {
 public:
  explicit SshLobby(LobbyOptions options);

  LobbyOutput Start();
  LobbyOutput Press(Key key);
  // The server's answers to a request. With `recordingPrivate` (where the server records its
  // tables), the links offer P, which switches the recording between private and listed.
  LobbyOutput Hosted(const std::vector<Link>& links,
                     std::optional<bool> recordingPrivate = std::nullopt);
  LobbyOutput Refused(std::string_view reason);
  // The answer to ListAsked: the tables, each with the codes that join or watch it.
  LobbyOutput Listed(const std::vector<TableListing>& tables);
  // The connection is back from a table, with what to tell it.
  LobbyOutput Back(std::string_view note);

  View view() const { return view_; }

  // The lines that give a table's links: each label with its code and its address in the page.
  std::string LinksText(const std::vector<Link>& links) const;

 private:
  enum class State { Menu, Code, Waiting, Links, Gone };

  LobbyOutput Menu(std::string text);
  LobbyOutput AtMenu(Key key);
  LobbyOutput AtCode(Key key);
  LobbyOutput AtLinks(Key key);

  LobbyOptions options_;
  State state_ = State::Menu;
  View view_ = View::Grid;
  std::string typed_;
  std::optional<bool> recordingPrivate_;  // the hosted table's, while its links are shown
};

}  // namespace vondalix::server
