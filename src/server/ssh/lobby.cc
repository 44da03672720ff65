#include "server/ssh/lobby.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace vondalix::server {
namespace {

// Longer than any code or token, so that a pasted token fits.
constexpr std::size_t kLongestTyped = 64;
constexpr std::string_view kNewLine = "\r\n";
constexpr std::string_view kCodePrompt = "Code (Esc goes back): ";
constexpr std::string_view kLinksPrompt =
    "Press Enter to sit down at your table, Esc for the menu. ";

std::string Line(std::string_view text) { return std::string(text) + std::string(kNewLine); }

// The host's switch, as the links offer it.
std::string PrivacyLine(bool isPrivate) {
  return Line(std::string("  P  Keep the recording private: ") + (isPrivate ? "on" : "off"));
}

}  // namespace

SshLobby::SshLobby(LobbyOptions options) : options_(std::move(options)) {
  if (!options_.gridAvailable) view_ = View::Lines;
}

LobbyOutput SshLobby::Start() {
  std::string text = Line("Vondalix: a table of the dice game, to play together.");
  if (!options_.userName.empty()) text += Line("Logged in as " + options_.userName + ".");
  if (!options_.gridAvailable) {
    text += Line("This terminal (" + options_.terminalType +
                 ") cannot place text, so the table comes as the screen-reader lines.");
  }
  return Menu(std::move(text));
}

LobbyOutput SshLobby::Menu(std::string text) {
  state_ = State::Menu;
  typed_.clear();
  text += kNewLine;
  text += Line("  H  Host a table, reached by its links");
  text += Line("  O  Host an open table, listed for anyone to join");
  text += Line("  L  List the open tables");
  text += Line("  J  Join or watch a table with its code");
  if (options_.gridAvailable) {
    text += Line(std::string("  R  Screen-reader lines instead of the grid: ") +
                 (view_ == View::Lines ? "on" : "off"));
  }
  text += Line("  Q  Leave");
  text += "Your choice: ";
  return {std::move(text), std::nullopt};
}

LobbyOutput SshLobby::Press(Key key) {
  switch (state_) {
    case State::Menu:
      return AtMenu(key);
    case State::Code:
      return AtCode(key);
    case State::Links:
      return AtLinks(key);
    case State::Waiting:
      // The answer is on its way; only leaving is taken meanwhile.
      if (key.IsLetter('Q')) {
        state_ = State::Gone;
        return {Line(""), LeaveLobby{}};
      }
      return {};
    case State::Gone:
      break;
  }
  return {};
}

LobbyOutput SshLobby::AtMenu(Key key) {
  if (key.IsLetter('H') || key.IsLetter('O')) {
    state_ = State::Waiting;
    const bool open = key.IsLetter('O');
    return {Line(open ? "O" : "H") + Line("Setting up your table..."),
            HostAsked{view_, open ? Visibility::Public : Visibility::Private}};
  }
  if (key.IsLetter('L')) {
    state_ = State::Waiting;
    return {Line("L"), ListAsked{}};
  }
  if (key.IsLetter('J')) {
    state_ = State::Code;
    typed_.clear();
    return {Line("J") + std::string(kCodePrompt), std::nullopt};
  }
  if (key.IsLetter('R') && options_.gridAvailable) {
    view_ = view_ == View::Grid ? View::Lines : View::Grid;
    return Menu(Line("R") + Line(view_ == View::Lines
                                     ? "The table will come as the screen-reader lines."
                                     : "The table will come as the grid."));
  }
  if (key.IsLetter('Q') || key == Key::Char(keys::kEscape)) {
    state_ = State::Gone;
    return {Line(key.IsLetter('Q') ? "Q" : "") + Line("Goodbye."), LeaveLobby{}};
  }
  return {};
}

LobbyOutput SshLobby::AtCode(Key key) {
  if (key == Key::Char(keys::kEscape)) return Menu(Line(""));
  if (key == Key::Char(keys::kBackspace) || key == Key::Char(0x7F) ||
      key == Key::Extended(keys::kLeft)) {
    if (typed_.empty()) return {};
    typed_.pop_back();
    return {"\b \b", std::nullopt};
  }
  if (key == Key::Char(keys::kEnter)) {
    std::string text = Line("");
    // Blanks and dashes are for reading; the code is its letters and digits.
    std::string code;
    for (char c : typed_)
      if (c != ' ' && c != '-') code += c;
    typed_.clear();
    if (code.empty()) return Menu(std::move(text));
    state_ = State::Waiting;
    return {text + Line("Joining..."), CodeGiven{code, view_}};
  }
  // Only what a code or a token can hold is taken, so nothing typed reaches the terminal as a
  // control code.
  const bool codeCharacter = !key.IsExtended() && key.code < 0x80 &&
                             (std::isalnum(key.code) != 0 || key.code == '-' || key.code == ' ');
  if (!codeCharacter || typed_.size() >= kLongestTyped) return {};
  typed_ += static_cast<char>(key.code);
  return {std::string(1, static_cast<char>(key.code)), std::nullopt};
}

LobbyOutput SshLobby::AtLinks(Key key) {
  if (key.IsLetter('P') && recordingPrivate_) {
    const bool isPrivate = !*recordingPrivate_;
    recordingPrivate_ = isPrivate;
    std::string text = Line("P");
    text += Line(isPrivate ? "The recording of this table is private: only you, its players and "
                             "the host's link see it."
                           : "The recording of this table is listed for everyone to watch.");
    text += PrivacyLine(isPrivate);
    text += kLinksPrompt;
    return {std::move(text), RecordingPrivacy{isPrivate}};
  }
  if (key == Key::Char(keys::kEnter)) {
    state_ = State::Gone;
    return {Line(""), SitDown{view_}};
  }
  if (key == Key::Char(keys::kEscape)) {
    return Menu(Line("") + Line("Your table waits: the host code takes you back to it."));
  }
  return {};
}

LobbyOutput SshLobby::Hosted(const std::vector<Link>& links, std::optional<bool> recordingPrivate) {
  if (state_ != State::Waiting) return {};
  state_ = State::Links;
  recordingPrivate_ = recordingPrivate;
  std::string text = Line("Your table is ready. You are its host, at seat 1.");
  text += LinksText(links);
  if (recordingPrivate_) text += PrivacyLine(*recordingPrivate_);
  text += kLinksPrompt;
  return {std::move(text), std::nullopt};
}

std::string SshLobby::LinksText(const std::vector<Link>& links) const {
  std::string text = Line("Give each player a link, or a code to type at this lobby:");
  text += Line("  " + options_.sshCommand);
  text += kNewLine;
  std::size_t width = 0;
  for (const Link& link : links) width = std::max(width, link.label.size());
  for (const Link& link : links) {
    std::string label = link.label;
    label.resize(width, ' ');
    std::string line = "  " + label + "  " + link.code;
    if (options_.linkAddress) line += "  " + options_.linkAddress(link);
    if (!link.note.empty()) line += "  (" + link.note + ")";
    text += Line(line);
  }
  text += kNewLine;
  text += Line("The host code and link take you back to your table if you leave it.");
  return text;
}

LobbyOutput SshLobby::Refused(std::string_view reason) {
  if (state_ != State::Waiting) return {};
  return Menu(Line(reason));
}

LobbyOutput SshLobby::Listed(const std::vector<TableListing>& tables) {
  if (state_ != State::Waiting) return {};
  if (tables.empty()) return Menu(Line("No table is open just now: O hosts one."));
  std::string text = Line("The open tables (J and a code joins or watches):");
  int number = 0;
  for (const TableListing& table : tables) {
    std::string line = "  " + std::to_string(++number) + ". ";
    line += table.hostName.empty() ? "a new table" : table.hostName + "'s table";
    line += table.resumable                          ? " (yours, stopped: back to it resumes it)"
            : table.visibility == Visibility::Public ? " (open)"
                                                     : " (yours, by link)";
    if (table.seats > 0) line += ", " + std::to_string(table.seats) + " players";
    line += ", " + std::to_string(table.seatsFree) + (table.seatsFree == 1 ? " seat" : " seats") +
            " free";
    if (table.watchers > 0) line += ", " + std::to_string(table.watchers) + " watching";
    text += Line(line);
    if (!table.seated.empty()) {
      std::string seated;
      for (const std::string& name : table.seated) seated += (seated.empty() ? "" : ", ") + name;
      text += Line("     seated: " + seated);
    }
    std::string codes;
    if (!table.joinCode.empty())
      codes += std::string(table.mine ? "back to it " : "join ") + table.joinCode;
    if (!table.watchCode.empty())
      codes += std::string(codes.empty() ? "" : "   ") + "watch " + table.watchCode;
    if (!codes.empty()) text += Line("     " + codes);
    // Its codes are answered by the server that holds it, in its own SSH lobby.
    if (!table.elsewhereSsh.empty()) {
      text += Line("     on another server: " + table.elsewhereSsh);
    } else if (!table.elsewhere.empty()) {
      text += Line("     on another server: " + table.elsewhere);
    }
  }
  return Menu(std::move(text));
}

LobbyOutput SshLobby::Back(std::string_view note) {
  std::string text;
  if (!note.empty()) text = Line(note);
  return Menu(std::move(text));
}

}  // namespace vondalix::server
