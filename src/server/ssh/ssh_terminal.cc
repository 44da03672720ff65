#include "server/ssh/ssh_terminal.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "common/escape_delay.h"

namespace vondalix::server {
namespace {

// Output the client has not taken beyond which a new grid waits: it is drawn, by difference,
// once the client has caught up, so that a slow client gets fewer frames, not a queue.
constexpr std::size_t kMostBacklog = std::size_t{64} * 1024;
// Lines kept for a client that has fallen behind; beyond them the oldest go.
constexpr std::size_t kMostLines = 2000;
constexpr int kWidestLine = 80;
// Between the parts of a status line, as the table writes it.
constexpr std::string_view kStatusSeparator = " \u00B7 ";

// The key rate's keys a second, as a whole number.
std::string KeysASecond(const Limits& limits) {
  return std::to_string(std::max<Micros>(1, kSecond / limits.keysPerConnection.refill));
}

// Rows of at most `width` characters, broken at blanks where the text allows, the first
// starting at `column`. UTF-8: a character is one column, whatever its bytes.
std::vector<std::string> Wrap(std::string_view text, int column, int width) {
  width = std::max(width, 1);
  std::vector<std::string> rows(1);
  std::size_t start = 0;
  const auto length = [](std::string_view word) {
    return static_cast<int>(
        std::count_if(word.begin(), word.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    if (column > 0 && column + length(word) > width) {
      rows.emplace_back();
      column = 0;
    }
    while (length(word) > width - column) {
      // A word longer than a row is cut.
      std::size_t cut = 0;
      for (int taken = 0; cut < word.size() && taken < width - column; ++taken) {
        ++cut;
        while (cut < word.size() && (word[cut] & 0xC0) == 0x80) ++cut;
      }
      rows.back() += word.substr(0, cut);
      word.remove_prefix(cut);
      rows.emplace_back();
      column = 0;
    }
    rows.back() += word;
    column += length(word);
    if (end < text.size() && column < width) {
      rows.back() += ' ';
      ++column;
    }
    start = end + 1;
  }
  return rows;
}

constexpr Key kInterrupt = Key::Char(3);  // Ctrl-C

// A size the client gave, where it gave one: 0 stands for none.
int KnownOr(int size, int otherwise) { return size > 0 ? size : otherwise; }

}  // namespace

// The participant the table calls: it keeps what it is told for the connection's thread and
// wakes it. Every call is short and never blocks.
class SshTerminal::Mailbox final : public Participant {
 public:
  explicit Mailbox(TerminalLink& link) : link_(&link) {}

  struct Post {
    std::optional<Screen> screen;
    std::optional<std::string> status;
    int bells = 0;
    std::deque<NarrationLine> lines;
    std::optional<std::pair<Ending, std::string>> end;
  };

  void ShowGrid(const Screen& screen, std::uint64_t /*version*/) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    screen_ = screen;
    post_.screen = screen_;
    Poke();
  }
  void ChangeGrid(const GridChange& change) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const CellChange& cell : change.cells)
      if (cell.index >= 0 && cell.index < kRows * kColumns)
        screen_.cells[static_cast<std::size_t>(cell.index)] = cell.cell;
    screen_.cursorRow = change.cursorRow;
    screen_.cursorColumn = change.cursorColumn;
    screen_.cursorVisible = change.cursorVisible;
    post_.screen = screen_;
    Poke();
  }
  void PlayTone(const ToneEvent& tone) override {
    // As the terminal build's bell: beeps ring it, notes and sweeps stay silent.
    if (tone.kind != ToneKind::Beep) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    ++post_.bells;
    Poke();
  }
  void ShowStatus(const std::string& line) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    post_.status = line;
    Poke();
  }
  void Narrate(const NarrationLine& line) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    post_.lines.push_back(line);
    if (post_.lines.size() > kMostLines) post_.lines.pop_front();
    Poke();
  }
  void ShowLinks(const std::vector<Link>& links) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    links_ = links;
    Poke();
  }
  void End(Ending ending, const std::string& text) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    post_.end = std::make_pair(ending, text);
    Poke();
  }

  std::optional<std::vector<Link>> TakeLinks() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(links_, std::nullopt);
  }

  Post Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(post_, Post{});
  }
  // The connection is gone: later calls reach nothing.
  void Detach() {
    const std::lock_guard<std::mutex> lock(mutex_);
    link_ = nullptr;
  }

 private:
  void Poke() {
    if (link_ != nullptr) link_->Notify();
  }

  std::mutex mutex_;
  TerminalLink* link_;
  Screen screen_;
  Post post_;
  std::optional<std::vector<Link>> links_;
};

SshTerminal::SshTerminal(const SshTerminalSetup& setup, const TerminalRequest& request,
                         TerminalLink& link, Micros now)
    : setup_(setup),
      link_(link),
      type_(setup.types->Get(request.term)),
      depth_(DepthForClient(*type_.type, request.term, request.colorTerm, request.colourSetting)),
      width_(KnownOr(request.width, kColumns)),
      height_(KnownOr(request.height, kMinimumRows)),
      lobby_(LobbyOptions{type_.type->addressable, request.term, request.connectCommand,
                          setup.linkAddress, request.accountId ? request.user : std::string()}),
      lastInput_(now),
      rate_(setup.limits.keysPerConnection, setup.limits.keyFloodTimeout),
      address_(link.Address()) {
  if (request.accountId) person_ = {request.accountId, request.displayName};
  link_.Send(lobby_.Start().text);
}

SshTerminal::~SshTerminal() { LeaveTable(); }

void SshTerminal::Received(std::string_view bytes, Micros now) {
  if (phase_ == Phase::Closed) return;
  lastInput_ = now;
  std::vector<Key> keys = decoder_.Feed(bytes);
  escapeDue_.reset();
  if (decoder_.Pending()) escapeDue_ = now + Micros{kDefaultEscapeDelayMs} * 1000;
  if (decoder_.TakeRedrawRequest() && phase_ == Phase::Table && writer_)
    link_.Send(writer_->Redraw(now));
  Keys(keys, now);
}

void SshTerminal::Keys(const std::vector<Key>& keys, Micros now) {
  for (Key key : keys) {
    if (phase_ == Phase::Lobby)
      LobbyKey(key, now);
    else if (phase_ == Phase::Table)
      TableKey(key, now);
  }
}

void SshTerminal::Resized(int width, int height, Micros now) {
  width_ = KnownOr(width, kColumns);
  height_ = KnownOr(height, kMinimumRows);
  if (phase_ == Phase::Table && writer_) {
    link_.Send(writer_->Resize(width_, height_, now));
    ShowStatus();
  }
}

std::optional<Micros> SshTerminal::NextWake() const {
  if (phase_ == Phase::Closed) return std::nullopt;
  std::optional<Micros> wake = lastInput_ + setup_.limits.idleTimeout;
  const auto earlier = [&wake](std::optional<Micros> other) {
    if (other && (!wake || *other < *wake)) wake = other;
  };
  earlier(escapeDue_);
  if (writer_ && phase_ == Phase::Table) earlier(writer_->NextWake());
  return wake;
}

void SshTerminal::Wake(Micros now) {
  if (phase_ == Phase::Closed) return;
  if (escapeDue_ && now >= *escapeDue_) {
    escapeDue_.reset();
    Keys(decoder_.FlushPending(), now);
  }
  if (now - lastInput_ >= setup_.limits.idleTimeout) {
    Close(LimitMessage(setup_.limits, Limit::IdleTimeout), 1);
    return;
  }
  if (phase_ == Phase::Table) DrawTable(now);
}

void SshTerminal::Ended(SessionEnd end, Micros now) {
  if (end == SessionEnd::ClientLeft) {
    LeaveTable();
    phase_ = Phase::Closed;
    return;
  }
  // The server stops: the tables have said their last (their games saved) into the mailbox.
  if (phase_ == Phase::Table) DrawTable(now);
  if (phase_ != Phase::Closed) Close("The table server is stopping.", 0);
}

void SshTerminal::LobbyKey(Key key, Micros now) {
  // Ctrl-C leaves, as it ends a program at a terminal.
  if (key == kInterrupt) {
    Close("Goodbye.", 0);
    return;
  }
  LobbyOutput out = lobby_.Press(key);
  link_.Send(out.text);
  if (out.request) Handle(*out.request, now);
}

void SshTerminal::Handle(const LobbyRequest& request, Micros now) {
  if (std::optional<Refusal> refused = AddressRefuses(request)) {
    link_.Send(lobby_.Refused(refused->message).text);
    return;
  }
  if (const auto* host = std::get_if<HostAsked>(&request)) {
    const HostedTable hosted = setup_.lobby->HostTable(HostRequest{host->visibility, person_});
    if (!hosted.refused.empty()) {
      link_.Send(lobby_.Refused(hosted.refused).text);
      return;
    }
    for (const Link& link : hosted.links)
      if (link.place == Place::Host) hostToken_ = link.token;
    shownLinks_ = hosted.links;
    std::optional<bool> recordingPrivate;
    if (setup_.recordings != nullptr)
      recordingPrivate = setup_.recordings->PrivateForHost(hostToken_);
    link_.Send(lobby_.Hosted(hosted.links, recordingPrivate).text);
  } else if (const auto* code = std::get_if<CodeGiven>(&request)) {
    Sit(code->code, code->view, now);
  } else if (const auto* sit = std::get_if<SitDown>(&request)) {
    Sit(hostToken_, sit->view, now);
  } else if (std::holds_alternative<ListAsked>(request)) {
    link_.Send(lobby_.Listed(setup_.lobby->ListTables(person_.accountId)).text);
  } else if (const auto* privacy = std::get_if<RecordingPrivacy>(&request)) {
    if (setup_.recordings != nullptr && !hostToken_.empty())
      setup_.recordings->SetPrivateForHost(hostToken_, privacy->isPrivate);
  } else if (std::holds_alternative<LeaveLobby>(request)) {
    phase_ = Phase::Closed;
    link_.Finish(0);
  }
}

std::optional<Refusal> SshTerminal::AddressRefuses(const LobbyRequest& request) {
  const bool hosting = std::holds_alternative<HostAsked>(request);
  if (setup_.addresses == nullptr || (!hosting && !std::holds_alternative<CodeGiven>(request)))
    return std::nullopt;
  if (std::optional<Refusal> refused = setup_.addresses->LobbyRequest(address_)) return refused;
  if (hosting) return setup_.addresses->NewTable(address_);
  return std::nullopt;
}

void SshTerminal::Sit(const std::string& tokenOrCode, View view, Micros now) {
  auto mailbox = std::make_shared<Mailbox>(link_);
  JoinResult joined = setup_.lobby->Join(tokenOrCode, mailbox, view, person_);
  if (joined.error != JoinError::None || !joined.attachment) {
    mailbox->Detach();
    // At a terminal it was a code that was typed, not a link that was followed.
    const std::string why =
        joined.error == JoinError::UnknownToken || joined.message.empty()
            ? "No table has the code " + tokenOrCode + ": ask the table's host for it again."
            : joined.message;
    link_.Send(lobby_.Refused(why).text);
    return;
  }
  mailbox_ = std::move(mailbox);
  attachment_ = std::move(joined.attachment);
  place_ = joined.place;
  view_ = view;
  phase_ = Phase::Table;
  tableStatus_.clear();
  saidStatus_.clear();
  dropNote_.clear();
  lineOpen_ = false;
  echoed_ = 0;
  // A host who comes back by a code (to a table that runs on, or to continue a saved game at
  // a new one) is given the table's links, as they are now, before the grid.
  holding_ = place_ == Place::Host;
  if (holding_) {
    DrawTable(now);
    return;
  }
  EnterTable(now);
}

void SshTerminal::EnterTable(Micros now) {
  holding_ = false;
  if (view_ == View::Grid) {
    writer_.emplace(type_.type, depth_, width_, height_);
    link_.Send(writer_->Open(now));
  } else {
    WriteLine("At the table. F2 says the last line again, F3 the standings.");
  }
  if (place_ == Place::Watcher && view_ == View::Lines)
    WriteLine("You are watching: Esc takes you back to the lobby.");
  DrawTable(now);
}

bool SshTerminal::SameTable(const std::vector<Link>& links) const {
  if (links.size() != shownLinks_.size()) return false;
  for (std::size_t i = 0; i < links.size(); ++i)
    if (links[i].token != shownLinks_[i].token) return false;
  return true;
}

void SshTerminal::TableKey(Key key, Micros now) {
  // Ctrl-C leaves the table, as a dropped connection does: a seat keeps its place.
  if (key == kInterrupt) {
    Close(place_ == Place::Watcher ? "Goodbye."
                                   : "You have left the table; your seat waits for you: its "
                                     "code takes you back.",
          0);
    return;
  }
  if (holding_) {
    if (key == Key::Char(keys::kEnter)) {
      link_.Send("\r\n");
      EnterTable(now);
    }
    return;
  }
  // A watcher's keys never reach the game: Esc and Q take it back to the lobby, and the
  // table answers F2 and F3.
  if (place_ == Place::Watcher && (key == Key::Char(keys::kEscape) || key.IsLetter('Q'))) {
    LeaveTable();
    BackToLobby("");
    return;
  }
  // As in the terminal build, keys typed blind at the too-small notice are dropped.
  if (view_ == View::Grid && writer_ && writer_->fit() == GridFit::TooSmall) return;
  switch (rate_.Key(now)) {
    case KeyRate::Verdict::Taken:
      if (setup_.addresses != nullptr && setup_.addresses->Key(address_)) {
        if (dropNote_.empty()) {
          dropNote_ = "keys dropped: too fast from your address";
          ShowStatus();
        }
        return;
      }
      break;
    case KeyRate::Verdict::Dropped:
      if (dropNote_.empty()) {
        dropNote_ = "keys dropped: more than " + KeysASecond(setup_.limits) + " a second";
        ShowStatus();
      }
      return;
    case KeyRate::Verdict::Close:
      Close(LimitMessage(setup_.limits, Limit::KeyFloodTimeout), 1);
      return;
  }
  if (view_ == View::Lines && lineOpen_) {
    // The question's answer is echoed as it is typed, and replaced by the table's own once
    // the answer is taken.
    if (key == Key::Char(keys::kBackspace) && echoed_ > 0) {
      link_.Send("\b \b");
      --echoed_;
    } else if (!key.IsExtended() && key.code >= 0x20 && key.code != 0x7F) {
      std::string glyph;
      AppendUtf8(glyph, Cp437Glyph(key.code));
      link_.Send(glyph);
      ++echoed_;
    }
  }
  attachment_->Press(key);
}

void SshTerminal::DrawTable(Micros now) {
  if (!mailbox_) return;
  if (std::optional<std::vector<Link>> links = mailbox_->TakeLinks(); links && holding_) {
    if (SameTable(*links)) {
      EnterTable(now);
      return;
    }
    shownLinks_ = *links;
    link_.Send(lobby_.LinksText(*links) + "Press Enter to sit down at your table. ");
  }
  // What the table says waits in the mailbox until the host has seen the links.
  if (holding_) return;
  Mailbox::Post post = mailbox_->Take();
  if (post.status) {
    tableStatus_ = *post.status;
    dropNote_.clear();
    ShowStatus();
  }
  if (view_ == View::Grid && writer_) {
    if (post.screen) screen_ = post.screen;
    if (screen_ && link_.Backlog() < kMostBacklog) {
      link_.Send(writer_->Present(*screen_, now));
      screen_.reset();
    }
    for (int i = 0; i < post.bells; ++i) link_.Send(writer_->Bell());
    link_.Send(writer_->WakeDue(now));
  } else {
    for (const NarrationLine& line : post.lines) Say(line);
    if (post.bells > 0) link_.Send("\a");
  }
  if (post.end) {
    const auto& [ending, text] = *post.end;
    attachment_.reset();
    mailbox_->Detach();
    mailbox_.reset();
    if (ending == Ending::TakenOver)
      Close(text, 0);
    else
      BackToLobby(text);
  }
}

void SshTerminal::LeaveTable() {
  if (attachment_) attachment_->Leave();
  attachment_.reset();
  if (mailbox_) mailbox_->Detach();
  mailbox_.reset();
}

void SshTerminal::BackToLobby(const std::string& note) {
  if (writer_) link_.Send(writer_->Close(""));
  if (lineOpen_) link_.Send("\r\n");
  writer_.reset();
  screen_.reset();
  lineOpen_ = false;
  phase_ = Phase::Lobby;
  link_.Send(lobby_.Back(note).text);
}

void SshTerminal::Close(const std::string& farewell, int status) {
  LeaveTable();
  if (writer_) {
    link_.Send(writer_->Close(farewell));
  } else {
    if (lineOpen_) link_.Send("\r\n");
    link_.Send("\r\n" + farewell + "\r\n");
  }
  writer_.reset();
  phase_ = Phase::Closed;
  link_.Finish(status);
}

void SshTerminal::ShowStatus() {
  std::string status = tableStatus_;
  if (!dropNote_.empty())
    status += (status.empty() ? std::string() : std::string(kStatusSeparator)) + dropNote_;
  if (view_ == View::Grid && writer_) {
    link_.Send(writer_->SetStatus(status));
    return;
  }
  // The lines say whose prompt waits already: the status is said when anything else in it
  // changes (someone away or waited for, a key of this person's dropped, the watchers).
  if (phase_ != Phase::Table || status.empty()) return;
  std::string rest;
  std::size_t start = 0;
  while (start <= status.size()) {
    std::size_t end = status.find(kStatusSeparator, start);
    if (end == std::string::npos) end = status.size();
    const std::string part = status.substr(start, end - start);
    const bool prompt =
        part.find(" to ") != std::string::npos && part.find('(') == std::string::npos;
    if (!prompt) rest += part + "\n";
    start = end + kStatusSeparator.size();
  }
  if (rest == saidStatus_) return;
  saidStatus_ = rest;
  WriteLine("Status: " + status);
}

void SshTerminal::Say(const NarrationLine& line) {
  switch (line.kind) {
    case LineKind::Said:
      WriteLine(line.text);
      break;
    case LineKind::Asked: {
      if (lineOpen_) link_.Send("\r\n");
      const std::vector<std::string> rows = Wrap(line.text, 0, std::min(width_, kWidestLine));
      for (std::size_t i = 0; i < rows.size(); ++i)
        link_.Send(rows[i] + (i + 1 < rows.size() ? "\r\n" : ""));
      lineOpen_ = true;
      echoed_ = 0;
      break;
    }
    case LineKind::Answered: {
      std::string erase;
      for (int i = 0; i < echoed_; ++i) erase += "\b \b";
      link_.Send(erase + line.text + "\r\n");
      lineOpen_ = false;
      echoed_ = 0;
      break;
    }
  }
}

void SshTerminal::WriteLine(std::string_view text) {
  // A line said while a question waits goes on a row of its own; the question is not asked
  // again (the table's narrator does that where it must).
  if (lineOpen_) {
    link_.Send("\r\n");
    lineOpen_ = false;
    echoed_ = 0;
  }
  for (const std::string& row : Wrap(text, 0, std::min(width_, kWidestLine)))
    link_.Send(row + "\r\n");
}

}  // namespace vondalix::server
