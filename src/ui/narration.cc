/*
 * Turns the events, waits and keys of the console into lines of text for a NarrationSink. The On
 * handlers queue lines in pending_; a wait, a key, a line prompt or Flush sends the queue out, and
 * before a key or line answer the last line stays open so that the answer is echoed onto it. Many
 * lines have a short form to say now and a full form to repeat later. A copy of the board's last
 * told values keeps unchanged cells silent. NarratedKeys stands in front of a key source and turns
 * reserved keys into repeats and standings.
 */
#include "ui/narration.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace vondalix {
namespace {

// The best score of a round before any seat has set one: above every turn score.
constexpr int kNoBestScore = 31;

// Codes 0 and 255 also show as empty cells in code page 437.
bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

std::string Join(const std::vector<std::string>& parts, std::string_view between) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += between;
    text += part;
  }
  return text;
}

std::string ListFaces(const std::vector<int>& faces) {
  std::vector<std::string> parts;
  parts.reserve(faces.size());
  for (int face : faces) parts.push_back(std::to_string(face));
  return Join(parts, ", ");
}

std::string Dollars(long amount) { return "$" + std::to_string(amount); }

// The loan a seat holds, if any.
std::optional<Money> LoanOf(const LoanTable& loans, int seat) {
  // `nextFree` counts from 1, so 3 means that entries 0 and 1 are held. The clamp keeps the loop
  // inside the array whatever the table says.
  const int held = std::clamp(loans.nextFree - 1, 0, static_cast<int>(loans.amounts.size()));
  for (int i = 0; i < held; ++i)
    if (loans.borrowers[static_cast<std::size_t>(i)] == seat)
      return loans.amounts[static_cast<std::size_t>(i)];
  return std::nullopt;
}

bool ValidSeat(int seat) { return seat >= 1 && seat <= kSeatCount; }
std::size_t Index(int seat) { return static_cast<std::size_t>(seat - 1); }

}  // namespace

// A run of blanks becomes one space, written only when a further character follows, so leading and
// trailing blanks vanish: "  Ann   rolls " gives "Ann rolls".
std::string CollapseBlanks(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (IsBlank(static_cast<std::uint8_t>(c))) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

ReservedKeys TerminalReservedKeys() {
  return ReservedKeys{{kRepeatKey, kAltRepeatKey}, {kStandingsKey, kAltStandingsKey}};
}

Narrator::Narrator(const GameSession& session, NarrationSink& sink)
    : session_(session), sink_(sink) {}

template <>
void Narrator::On(const event::Title& e) {
  // Drawn again over itself (a saved game that was not there), the title says nothing new.
  if (shown_ == Shown::Title) return;
  shown_ = Shown::Title;
  turnSeat_ = 0;
  Add(e.name);
  Add(e.notice);
}

template <>
void Narrator::On(const event::Question& e) {
  Add(Named(e.text, e.seat));
}

template <>
void Narrator::On(const event::Message& e) {
  // Collapsed before the comparison because lastTold_ holds collapsed text; otherwise a difference
  // in padding alone would make it a new message.
  const std::string text = CollapseBlanks(Named(e.text, e.seat));
  // Written again unchanged with nothing told between: the same message, said once.
  if (text == lastTold_) return;
  Add(text);
}

template <>
void Narrator::On(const event::RollPrompt& e) {
  const std::string full = Named(e.text, e.seat);
  // A new turn is a first roll or another seat than turnSeat_. The board, a new round, a round's
  // end and the fame screen set turnSeat_ to 0, so the next prompt after them is said in full even
  // in mid-turn.
  if (e.roll <= 1 || turnSeat_ != e.seat) {
    turnSeat_ = e.seat;
    choices_ = 0;
    rolls_ = 0;
    roller_ = e.roller;
    Add(SeatName(e.seat) + "'s turn");
    Add(full);
  } else if (e.roller == Roller::Person) {
    // The same words before every roll: the turn's first prompt said them.
    Add("roll", full);
  }
}

template <>
void Narrator::On(const event::ChoicePrompt& e) {
  // While this is set, SayAgain and SayStandings add the dice to what they say.
  choosing_ = true;
  // As the roll prompt: until a die is chosen in full (asked again after an illegal move
  // too), then as one word.
  if (e.seat == turnSeat_ && choices_ > 0)
    Add("choose", Named(e.text, e.seat));
  else
    Add(Named(e.text, e.seat));
}

template <>
void Narrator::On(const event::Rolled& e) {
  // Kept for DiceLine, which may be asked for long after the roll was told.
  faces_ = e.faces;
  const std::string full = SeatName(e.seat) + " rolls " + ListFaces(e.faces);
  // The turn's later rolls: after "roll", the faces alone; the computer's, which no prompt
  // announces, as "rolls" and the faces.
  if (e.seat != turnSeat_ || rolls_++ == 0)
    Add(full);
  else if (roller_ == Roller::Person)
    Add(ListFaces(e.faces), full);
  else
    Add("rolls " + ListFaces(e.faces), full);
}

template <>
void Narrator::On(const event::ThreeSetAside& e) {
  // One for each three: a real repeat, said each time.
  Add(e.text);
}

template <>
void Narrator::On(const event::DieChosen& e) {
  choosing_ = false;
  if (e.seat == turnSeat_) ++choices_;
  // A person's key said it already.
  if (!e.text.empty()) Add(e.text);
}

template <>
void Narrator::On(const event::TrayErased& /*e*/) {
  choosing_ = false;
}

template <>
void Narrator::On(const event::PerfectScore& e) {
  std::string text = e.text;
  // It ends with the name and " !".
  if (ValidSeat(e.seat) && session_.Seat(e.seat).name.empty() && text.ends_with(" !"))
    text.insert(text.size() - 2, SeatName(e.seat));
  Add(std::move(text));
}

template <>
void Narrator::On(const event::CannotBeat& e) {
  choosing_ = false;
  // The spoken line is built from the seat's name and score; the text as drawn is kept as the full
  // form for a repeat.
  Add("Sorry! You can't beat " + SeatName(e.bestSeat) + "'s " + std::to_string(e.bestScore) +
          ". Turn is over.",
      e.text);
}

template <>
void Narrator::On(const event::BoardShown& e) {
  Board board;
  board.round = e.round;
  board.bank = e.bank;
  board.ante = e.ante;
  for (std::size_t i = 0; i < e.seats.size() && i < board.money.size(); ++i)
    board.money[i] = e.seats[i].money;
  // Compared before shown_ and board_ are overwritten: the same values drawn after the title or
  // the fame screen must still be said.
  const bool same = shown_ == Shown::Board && board == board_;
  shown_ = Shown::Board;
  board_ = board;
  // Loans standing when the board is drawn count as known, so a later money change does not
  // announce them as new.
  saidLoans_ = session_.roundState.loans;
  turnSeat_ = 0;
  if (same) return;  // drawn again as it stood
  Add("Round " + std::to_string(e.round) + ", bank " + Dollars(e.bank) + ", ante " +
      std::to_string(e.ante));
  for (std::size_t i = 0; i < e.seats.size(); ++i)
    Add(SeatName(static_cast<int>(i) + 1) + ": " + Dollars(e.seats[i].money));
}

template <>
void Narrator::On(const event::CellChanged& e) {
  const bool seatCell =
      e.cell != BoardCell::Round && e.cell != BoardCell::Bank && e.cell != BoardCell::Ante;
  // Index(0) would wrap to a huge array index, so a seat cell without a valid seat is dropped
  // before any lookup.
  if (seatCell && !ValidSeat(e.seat)) return;
  switch (e.cell) {
    case BoardCell::Round:
      board_.round = static_cast<int>(e.value);
      turnSeat_ = 0;
      Add("Round " + std::to_string(e.value) + ", ante " + std::to_string(session_.ante));
      break;
    case BoardCell::Bank:
      // Each value is compared with the copy before the copy is updated; the other order would
      // silence every change.
      if (e.value != board_.bank) Add("Bank " + Dollars(e.value));
      board_.bank = e.value;
      break;
    case BoardCell::Ante:
      // Said with its announcement, when it had one.
      if (e.value != board_.ante) Add("Ante " + std::to_string(e.value));
      board_.ante = e.value;
      break;
    case BoardCell::Money: {
      long& money = board_.money[Index(e.seat)];
      if (e.value != money) AddSeatPart(e.seat, Dollars(e.value));
      money = e.value;
      // A loan is said only when it differs from the one known before. If seat 2, Bob, borrows 50
      // and his money goes from 50 to 100, the line is "Bob: $100, loan $50".
      const std::optional<Money> loan = LoanOf(session_.roundState.loans, e.seat);
      if (loan && LoanOf(saidLoans_, e.seat) != loan) AddSeatPart(e.seat, "loan " + Dollars(*loan));
      saidLoans_ = session_.roundState.loans;
      break;
    }
    case BoardCell::Score: {
      long& score = board_.score[Index(e.seat)];
      // A score cleared for a new round says nothing; in its seat's turn, the seat goes without
      // saying.
      if (e.value != 0 && e.value != score) {
        if (e.seat == turnSeat_)
          Add("score " + std::to_string(e.value),
              SeatName(e.seat) + ": score " + std::to_string(e.value));
        else
          AddSeatPart(e.seat, "score " + std::to_string(e.value));
      }
      score = e.value;
      // Any score, a cleared one included, ends the out state, so that a later Out is said again.
      board_.out[Index(e.seat)] = false;
      break;
    }
    case BoardCell::Out:
      if (!board_.out[Index(e.seat)]) AddSeatPart(e.seat, "out");
      board_.out[Index(e.seat)] = true;
      board_.score[Index(e.seat)] = 0;
      break;
    case BoardCell::Eliminated:
      AddSeatPart(e.seat, "eliminated");
      break;
    case BoardCell::BackInPlay:
      AddSeatPart(e.seat, "back in play");
      board_.out[Index(e.seat)] = false;
      board_.score[Index(e.seat)] = 0;
      break;
  }
}

template <>
void Narrator::On(const event::RoundWon& e) {
  turnSeat_ = 0;
  choosing_ = false;
  std::string line = SeatName(e.seat) + " wins round " + std::to_string(e.round) + ", takes " +
                     Dollars(e.collected);
  if (e.repaid > 0) line += ", repays " + Dollars(e.repaid);
  Add(std::move(line), Named(e.text, e.seat));
}

template <>
void Narrator::On(const event::AnteSet& e) {
  // Updating the copy now keeps the Ante cell silent when it is rewritten with the same value. If
  // the computer sets 25, its own text is said, and both the announcement of 25 and the cell stay
  // silent.
  board_.ante = e.ante;
  if (e.by == AnteBy::Computer) {
    computerAnte_ = e.ante;
    Add(e.text);
    return;
  }
  // The computer's own words said it already.
  const bool said = computerAnte_ == e.ante;
  // Reset to a value that no real ante matches, so that one computer choice silences one
  // announcement at most.
  computerAnte_ = -1;
  if (!said) Add(e.text);
}

template <>
void Narrator::On(const event::AnteAsked& e) {
  // Nothing is said yet: LineStarted uses the seat to put a name before the question if the seat
  // has none, then clears it.
  anteAsker_ = e.seat;
}

template <>
void Narrator::On(const event::GameOver& e) {
  turnSeat_ = 0;
  Add(e.text);
}

template <>
void Narrator::On(const event::FameShown& e) {
  shown_ = Shown::Fame;
  turnSeat_ = 0;
  Add(e.title);
  Add(e.headings);
}

template <>
void Narrator::On(const event::FameRecord& e) {
  Add((e.name.empty() ? std::string("no name") : e.name) + ", " + std::to_string(e.round) + ", " +
      std::to_string(e.players));
}

template <>
void Narrator::On(const event::Notice& e) {
  Add(e.text);
}

template <>
void Narrator::On(const event::SavedGameNotice& e) {
  Add(e.text);
}

// After every On, which it instantiates.
void Narrator::Told(const GameEvent& event) {
  std::visit([this](const auto& e) { On(e); }, event);
}

// Without a full form the text serves as both. Seat 0 marks a plain line, which AddSeatPart will
// not extend.
void Narrator::Add(std::string text, std::string full) {
  text = CollapseBlanks(text);
  full = full.empty() ? text : CollapseBlanks(full);
  lastTold_ = text;
  pending_.push_back(Pending{std::move(text), std::move(full), 0, {}});
}

void Narrator::AddSeatPart(int seat, std::string part) {
  // Changes of one seat, told one after the other, make one line.
  if (pending_.empty() || pending_.back().seat != seat) {
    pending_.push_back(Pending{{}, {}, seat, {}});
  }
  Pending& line = pending_.back();
  // Elimination implies being out, so "Ann: $3, out" becomes "Ann: $3, eliminated". This reaches
  // only parts still queued, not a line already said.
  if (part == "eliminated") std::erase(line.parts, std::string("out"));
  line.parts.push_back(std::move(part));
  line.text = SeatName(seat) + ": " + Join(line.parts, ", ");
  line.full = line.text;
  lastTold_ = line.text;
}

void Narrator::Waiting(WaitKind kind) {
  // Line input waits for each of its keys; its prompt is already open, and flushing here could end
  // it in the middle of the answer.
  if (inLine_) return;
  FlushPending(kind == WaitKind::ForKey ? Ending::Open : Ending::Closed);
}

void Narrator::Flush() { FlushPending(Ending::Closed); }

void Narrator::FlushPending(Ending ending) {
  if (pending_.empty()) return;
  // The queue is emptied before the sink is called, and the explicit clear is needed because a
  // moved-from vector has no promised content.
  std::vector<Pending> lines = std::move(pending_);
  pending_.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // With three lines queued before a key, two are said and the third is opened for the answer.
    if (ending == Ending::Open && i + 1 == lines.size())
      Open(lines[i].text, lines[i].full);
    else
      Say(lines[i].text, lines[i].full);
  }
  sink_.EndBatch();
}

void Narrator::KeyTaken(Key key) {
  // Typed ahead, the key comes with no wait before it.
  FlushPending(Ending::Open);
  // With no open line, as after a timed pause, there is nothing to echo the key onto.
  if (!open_) return;
  // Blanks, control codes and extended keys end the line without an echo, leaving typed_ empty.
  if (!key.IsExtended() && key.code > ' ' && key.code != 127) {
    const std::string typed(1, static_cast<char>(key.code));
    sink_.Echo(typed);
    typed_ += typed;
  }
  Close();
}

void Narrator::LineStarted(std::string_view prompt) {
  std::string text(prompt);
  if (anteAsker_ != 0) text = Named(text, anteAsker_);
  anteAsker_ = 0;
  Add(std::move(text));
  // Flushed before inLine_ is set, so that the prompt just added becomes the open line the typed
  // characters go to.
  FlushPending(Ending::Open);
  inLine_ = true;
}

void Narrator::LineTyped(std::uint8_t ch) {
  if (!open_) return;
  // A Tab stands in the name as a blank would.
  const std::string typed(1, ch == keys::kTab ? ' ' : static_cast<char>(ch));
  sink_.Echo(typed);
  typed_ += typed;
}

void Narrator::LineErased() {
  if (!open_ || typed_.empty()) return;
  // typed_ and the sink's echo shrink together; Interject writes typed_ out again, so the two must
  // agree.
  typed_.pop_back();
  sink_.Unecho();
}

void Narrator::LineEnded() {
  inLine_ = false;
  Close();
}

void Narrator::SayAgain() {
  std::vector<std::string> lines;
  if (choosing_ && !faces_.empty()) lines.push_back(DiceLine());
  // At an open line, that line itself is the last one: taking it up again repeats it in full.
  if (!open_ && !lastLine_.empty()) lines.push_back(lastLine_);
  Interject(lines);
}

void Narrator::SayStandings() {
  if (shown_ != Shown::Board) {
    Interject({"No game in progress."});
    return;
  }
  const GameSession& s = session_;
  std::vector<std::string> lines;
  // Between turns turnSeat_ is 0 and the standings begin with the round.
  if (ValidSeat(turnSeat_)) {
    std::string line = SeatName(turnSeat_) + "'s turn, score " + std::to_string(s.turn.turnScore);
    const RoundState& round = s.roundState;
    // The best score is left out while none is set or when the seat whose turn it is holds it. In
    // Ann's turn with 9 against Bob's 12, the line reads "Ann's turn, score 9, Bob's 12 to beat".
    if (round.bestScore < kNoBestScore && round.bestSeat != turnSeat_ && ValidSeat(round.bestSeat))
      line +=
          ", " + SeatName(round.bestSeat) + "'s " + std::to_string(round.bestScore) + " to beat";
    lines.push_back(line);
  }
  lines.push_back("Round " + std::to_string(s.round) + ", bank " + Dollars(s.bank) + ", ante " +
                  std::to_string(s.ante));
  for (int seat = 1; seat <= s.playerCount && seat <= kSeatCount; ++seat) {
    const Money money = s.Seat(seat).money;
    std::string line = SeatName(seat) + ": " + Dollars(money);
    if (auto loan = LoanOf(s.roundState.loans, seat)) line += ", loan " + Dollars(*loan);
    // Being short of the ante counts as out even when the seat is not on the eliminated list.
    const bool out = money < s.ante || std::find(s.eliminatedSeats.begin(), s.eliminatedSeats.end(),
                                                 seat) != s.eliminatedSeats.end();
    if (out)
      line += ", out";
    else
      line += ", score " + std::to_string(board_.score[Index(seat)]);
    lines.push_back(line);
  }
  if (choosing_ && !faces_.empty()) lines.push_back(DiceLine());
  Interject(lines);
}

std::string Narrator::DiceLine() const { return "Dice: " + ListFaces(faces_); }

void Narrator::Say(const std::string& line, const std::string& full) {
  // Ends any open line first, so that the new line does not run on from a prompt.
  Close();
  sink_.SayLine(line);
  lastLine_ = full;
}

void Narrator::Open(const std::string& prompt, const std::string& full) {
  Close();
  openPrompt_ = prompt;
  openFull_ = full;
  // Cleared only after Close, which still needs the old answer for lastLine_.
  typed_.clear();
  open_ = true;
  sink_.OpenLine(openPrompt_ + " ");
}

void Narrator::Close() {
  if (!open_) return;
  open_ = false;
  sink_.EndLine();
  // The answer is kept with the full prompt, so a repeat gives both: "Ann! Choose lowest number.
  // 3".
  lastLine_ = openFull_ + (typed_.empty() ? "" : " " + typed_);
  // What a key answered makes the line another than the question, should it come again.
  if (!typed_.empty()) lastTold_.clear();
}

void Narrator::Interject(const std::vector<std::string>& lines) {
  // Only the sink's line is ended. Close would drop open_ and record the line as answered, while
  // the game still waits for the rest. lastLine_ is left alone too, so a repeat gives the game's
  // last line and not the interjected ones.
  if (open_) sink_.EndLine();
  for (const std::string& line : lines) sink_.SayLine(line);
  if (open_) {
    // Taken up again in full, with its answer so far.
    openPrompt_ = openFull_;
    sink_.OpenLine(openPrompt_ + " " + typed_);
  }
  sink_.EndBatch();
}

std::string Narrator::SeatName(int seat) const {
  if (ValidSeat(seat) && !session_.Seat(seat).name.empty()) return session_.Seat(seat).name;
  return "Seat " + std::to_string(seat);
}

std::string Narrator::Named(const std::string& text, int seat) const {
  // Texts are drawn with the seat's name in front, so an empty name leaves a gap that is filled
  // here: for seat 3, "! Choose lowest number." becomes "Seat 3! Choose lowest number."
  if (!ValidSeat(seat) || !session_.Seat(seat).name.empty()) return text;
  return SeatName(seat) + text;
}

std::optional<Key> NarratedKeys::WaitKey(std::optional<Micros> deadline) {
  const auto among = [](const std::vector<Key>& keys, const std::optional<Key>& key) {
    return key && std::find(keys.begin(), keys.end(), *key) != keys.end();
  };
  for (;;) {
    // After a reserved key the loop waits again with the same deadline; being a point in time and
    // not a duration, it is not extended. A passed deadline gives no key, matches no binding and
    // is returned.
    const std::optional<Key> key = keys_.WaitKey(deadline);
    const bool repeat = among(bindings_.repeat, key);
    if (!repeat && !among(bindings_.standings, key)) return key;
    // The optional callback decides at each press whether the bindings apply; when it says no, the
    // key goes to the game like any other. Without a callback they always apply.
    if (reserved_ && !reserved_()) return key;
    if (repeat)
      narrator_.SayAgain();
    else
      narrator_.SayStandings();
  }
}

}  // namespace vondalix
