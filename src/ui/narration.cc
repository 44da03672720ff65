#include "ui/narration.h"

#include <charconv>
#include <optional>
#include <utility>

#include "ui/board.h"
#include "ui/dice_tray.h"
#include "ui/message_line.h"

namespace vondalix {
namespace {

// The layout the narrator reads. The board, the tray and the message line have their places
// in board.h, dice_tray.h and message_line.h; these are the fixed screens' own.
constexpr int kTitleLastRow = 11;
constexpr int kTitleNameRow = 3;
constexpr int kTitleNameColumn = 45;
constexpr std::string_view kTitleMark = "ENTERTAINMENT PURPOSES ONLY";
constexpr int kFameLastRow = 9;
constexpr int kFameHeaderRow = 3;
constexpr int kFameFirstRecordRow = 5;
constexpr std::string_view kFameTitle = "HALL OF FAME";
constexpr int kFameTitleColumn = 10;
constexpr int kBoardTop = 3;
constexpr int kBoardBottom = 14;
constexpr int kBoardLastColumn = kFrameColumn - 1;
constexpr int kMessageLastColumn = 79;
constexpr std::string_view kChoicePrompt = "Choose lowest number.";

constexpr std::uint8_t kTopLeft = 201;
constexpr std::uint8_t kBottomRight = 188;

bool IsBlank(std::uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

// Code page 437's shades, blocks and frame pieces: drawing, never words.
bool IsDrawing(std::uint8_t ch) { return ch >= 176 && ch <= 223; }

// A row's words, its drawing left out.
std::string Words(const Screen& screen, int row) {
  std::string text = screen.Text(row);
  for (char& c : text)
    if (IsDrawing(static_cast<std::uint8_t>(c))) c = ' ';
  return CollapseBlanks(text);
}

std::string Field(const Screen& screen, int row, int first, int last) {
  return CollapseBlanks(screen.Text(row, first, last));
}

bool TitleShown(const Screen& screen) {
  return screen.Text(kTitleLastRow).find(kTitleMark) != std::string::npos;
}

bool FameShown(const Screen& screen) {
  return screen.Text(1, kFameTitleColumn,
                     kFameTitleColumn + static_cast<int>(kFameTitle.size()) - 1) == kFameTitle;
}

bool BoardShown(const Screen& screen) {
  return screen.At(kBoardTop, 1).ch == kTopLeft &&
         screen.At(kBoardBottom, kFrameColumn).ch == kBottomRight;
}

bool TrayShown(const Screen& screen) { return screen.At(kTrayTop, kTrayLeft).ch == kTopLeft; }

// The faces in the tray, box by box, as far as boxes stand and show a face.
std::vector<int> Faces(const Screen& screen) {
  std::vector<int> faces;
  for (std::size_t box = 0; box < kFaceColumns.size(); ++box) {
    if (screen.At(kTrayTop, kTrayLeft + kBoxSpacing * static_cast<int>(box)).ch != kTopLeft) break;
    const std::uint8_t digit = screen.At(kFaceRow, kFaceColumns[box] + 1).ch;
    if (digit < '1' || digit > '6') break;
    faces.push_back(digit - '0');
  }
  return faces;
}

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

std::optional<long> Number(const std::string& text) {
  long value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The loan a seat holds, if any.
std::optional<Money> LoanOf(const LoanTable& loans, int seat) {
  for (int i = 0; i + 1 < loans.nextFree && i < static_cast<int>(loans.amounts.size()); ++i)
    if (loans.borrowers[static_cast<std::size_t>(i)] == seat)
      return loans.amounts[static_cast<std::size_t>(i)];
  return std::nullopt;
}

// One row of the Hall of Fame, its three columns as fields.
std::string FameRow(const Screen& screen, int row) {
  std::vector<std::string> fields;
  for (auto [first, last] : {std::pair{1, 11}, std::pair{12, 19}, std::pair{20, kColumns}}) {
    std::string field = Field(screen, row, first, last);
    if (!field.empty()) fields.push_back(field);
  }
  return Join(fields, ", ");
}

}  // namespace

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

Narrator::Narrator(const GameSession& session, NarrationSink& sink)
    : session_(session), sink_(sink) {}

void Narrator::Present(const Screen& screen) { Checkpoint(screen, Ending::Closed); }

void Narrator::Moving(const Screen& screen, int row, int column) {
  // What was written before a clear, a new message or a new tray is complete.
  if (row == 0 || (row == kMessageRow && column == 1)) {
    Checkpoint(screen, Ending::Closed);
  } else if (row == kTrayTop) {
    Checkpoint(screen, Ending::Closed);
    // The tray drawn anew: the next faces are a new roll, even when they repeat the last.
    if (column == kTrayLeft) saidFaces_.clear();
  }
}

void Narrator::Wrote(int row, int /*column*/) {
  if (row == kMessageRow) messageWritten_ = true;
}

void Narrator::Waiting(const Screen& screen, WaitKind kind) {
  Checkpoint(screen, kind == WaitKind::ForKey ? Ending::Open : Ending::Closed);
}

void Narrator::KeyTaken(const Screen& screen, Key key) {
  screen_ = &screen;
  if (!open_) return;
  if (!key.IsExtended() && key.code > ' ' && key.code != 127) {
    lastAnswer_ = std::string(1, static_cast<char>(key.code));
    sink_.Echo(lastAnswer_);
    openText_ += lastAnswer_;
  }
  Close();
}

void Narrator::LineStarted(const Screen& screen) {
  Checkpoint(screen, Ending::Open);
  if (!open_) {
    // The prompt was on the screen already (asked again unchanged): say it again, as typing
    // begins after it.
    Open(CollapseBlanks(screen.Text(screen.cursorRow, 1, screen.cursorColumn - 1)));
  }
  inLine_ = true;
}

void Narrator::LineTyped(std::uint8_t ch) {
  if (!open_) return;
  // A Tab stands in the name as a blank would.
  const std::string typed(1, ch == keys::kTab ? ' ' : static_cast<char>(ch));
  sink_.Echo(typed);
  openText_ += typed;
}

void Narrator::LineErased() {
  if (!open_ || openText_.size() <= promptLength_) return;
  openText_.pop_back();
  sink_.Unecho();
}

void Narrator::LineEnded(const Screen& screen) {
  inLine_ = false;
  Close();
  // The typed text is said; the screen now shows it, and nothing else changed meanwhile.
  said_ = screen;
  screen_ = &screen;
  messageWritten_ = false;
}

void Narrator::SayAgain() {
  // At an open line, that line itself is the last one: taking it up again repeats it.
  if (open_ || lastLine_.empty()) {
    Interject({});
    return;
  }
  Interject({lastLine_});
}

void Narrator::SayStandings() {
  if (screen_ == nullptr || !BoardShown(*screen_)) {
    Interject({"No game in progress."});
    return;
  }
  const GameSession& s = session_;
  std::vector<std::string> lines;
  lines.push_back("Round " + std::to_string(s.round) + ", bank $" + std::to_string(s.bank) +
                  ", ante " + std::to_string(s.ante));
  for (int seat = 1; seat <= s.playerCount && seat <= kSeatCount; ++seat) {
    const Money money = s.Seat(seat).money;
    std::string line = SeatName(seat) + ": $" + std::to_string(money);
    if (auto loan = LoanOf(s.roundState.loans, seat)) line += ", loan $" + std::to_string(*loan);
    bool out = money < s.ante;
    for (int eliminated : s.eliminatedSeats) out = out || eliminated == seat;
    if (out) {
      line += ", out";
    } else {
      const std::string score = Field(*screen_, SeatRow(seat), kScoreColumn, kLabelColumn - 1);
      line += ", score " + (score.empty() ? std::string("0") : score);
    }
    lines.push_back(line);
  }
  if (CollapseBlanks(screen_->Text(kMessageRow)).find(kChoicePrompt) != std::string::npos) {
    std::vector<int> dice;
    for (int i = 0; i < s.turn.diceLeft && i < kDiceCount; ++i)
      dice.push_back(s.turn.dice[static_cast<std::size_t>(i)]);
    lines.push_back("Dice: " + ListFaces(dice));
  }
  Interject(lines);
}

void Narrator::Checkpoint(const Screen& screen, Ending ending) {
  screen_ = &screen;
  // Inside line input only the echo speaks; the line is taken as said when it ends.
  if (inLine_) return;
  const std::vector<std::string> lines = Changes(screen);
  said_ = screen;
  messageWritten_ = false;
  lastAnswer_.clear();  // the game writes an answer at once, if it writes it at all
  saidLoans_ = session_.roundState.loans;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (ending == Ending::Open && i + 1 == lines.size())
      Open(lines[i]);
    else
      Say(lines[i]);
  }
}

std::vector<std::string> Narrator::Changes(const Screen& now) {
  std::vector<std::string> lines;
  const bool title = TitleShown(now);
  const bool fame = FameShown(now);
  const bool board = BoardShown(now);
  const bool tray = TrayShown(now);

  if (title && !TitleShown(said_)) {
    lines.push_back(Field(now, kTitleNameRow, kTitleNameColumn, kColumns));
    lines.push_back(Field(now, kTitleLastRow, 1, kColumns));
  }
  if (fame) {
    const bool shownBefore = FameShown(said_);
    if (!shownBefore) {
      lines.emplace_back(kFameTitle);
      lines.push_back(FameRow(now, kFameHeaderRow));
    }
    // The records as they come: the table may be filled in after a wait for its file.
    for (int row = kFameFirstRecordRow; row <= kFameLastRow; ++row) {
      std::string record = FameRow(now, row);
      if (!record.empty() && (!shownBefore || record != FameRow(said_, row)))
        lines.push_back(std::move(record));
    }
  }
  if (board && !BoardShown(said_)) {
    lines.push_back("Round " + Field(now, kRoundRow, kRoundColumn, kBankColumn - 10) + ", bank $" +
                    Field(now, kBankRow, kBankColumn, kBoardLastColumn) + ", ante " +
                    Field(now, kAnteRow, kAnteColumn, kBoardLastColumn));
    for (int seat = 1; seat <= kSeatCount; ++seat) {
      const int row = SeatRow(seat);
      if (Field(now, row, kNameColumn, kMoneyColumn - 1).empty()) continue;
      lines.push_back(SeatName(seat) + ": $" + Field(now, row, kMoneyColumn, kScoreColumn - 1));
    }
  }

  if (messageWritten_) {
    if (std::string message = Field(now, kMessageRow, 1, kMessageLastColumn); !message.empty())
      lines.push_back(message);
  }

  const std::vector<int> faces = tray ? Faces(now) : std::vector<int>{};
  if (!faces.empty() && faces != saidFaces_)
    lines.push_back(SeatName(session_.turn.currentSeat) + " rolls " + ListFaces(faces));
  saidFaces_ = faces;

  if (board && BoardShown(said_)) BoardChanges(now, lines);

  for (int row = 1; row <= kRows; ++row) {
    if ((title && row <= kTitleLastRow) || (fame && row <= kFameLastRow) ||
        (board && row >= kBoardTop && row <= kBoardBottom) || row == kMessageRow ||
        (tray && row >= kTrayTop && row <= kTrayBottom))
      continue;
    const std::string text = Words(now, row);
    const std::string before = Words(said_, row);
    if (text.empty() || text == before) continue;
    // The answer just echoed, now written by the game after its question.
    if (!before.empty() && text.starts_with(before) &&
        CollapseBlanks(text.substr(before.size())) == lastAnswer_)
      continue;
    lines.push_back(text);
  }
  return lines;
}

void Narrator::BoardChanges(const Screen& now, std::vector<std::string>& lines) {
  const auto changed = [&](int row, int first, int last) {
    std::string text = Field(now, row, first, last);
    return text != Field(said_, row, first, last) ? std::optional(text) : std::nullopt;
  };
  const std::optional<std::string> bank = changed(kBankRow, kBankColumn, kBoardLastColumn);
  const std::optional<long> bankBefore =
      Number(Field(said_, kBankRow, kBankColumn, kBoardLastColumn));
  const std::optional<long> bankNow = bank ? Number(*bank) : std::nullopt;
  // The bank takes money back only as a loan repaid by the round's winner.
  const bool repaid = bankBefore && bankNow && *bankNow > *bankBefore;

  if (bank) lines.push_back("Bank $" + *bank);

  const LoanTable& loans = session_.roundState.loans;
  for (int seat = 1; seat <= kSeatCount; ++seat) {
    const int row = SeatRow(seat);
    if (Field(now, row, kNameColumn, kMoneyColumn - 1).empty()) continue;
    std::vector<std::string> parts;
    if (auto money = changed(row, kMoneyColumn, kScoreColumn - 1)) parts.push_back("$" + *money);
    const std::optional<Money> loan = LoanOf(loans, seat);
    if (loan && LoanOf(saidLoans_, seat) != loan) parts.push_back("loan $" + std::to_string(*loan));
    if (repaid && loan && seat == session_.roundState.bestSeat)
      parts.push_back("repays $" + std::to_string(*loan + *loan / 2));
    if (auto score = changed(row, kScoreColumn, kLabelColumn - 1))
      parts.push_back("score " + *score);
    if (auto label = changed(row, kLabelColumn, kBoardLastColumn))
      parts.push_back(label->empty() ? std::string("back in play") : *label);
    if (!parts.empty()) lines.push_back(SeatName(seat) + ": " + Join(parts, ", "));
  }
  if (auto ante = changed(kAnteRow, kAnteColumn, kBoardLastColumn)) {
    lines.push_back("Ante " + *ante);
  }
  // Last: the next round's number is written once its round's business is done.
  if (auto round = changed(kRoundRow, kRoundColumn, kBankColumn - 10)) {
    lines.push_back("Round " + *round);
  }
}

void Narrator::Say(const std::string& line) {
  Close();
  sink_.SayLine(line);
  lastLine_ = line;
}

void Narrator::Open(const std::string& prompt) {
  Close();
  openText_ = prompt + " ";
  promptLength_ = openText_.size();
  open_ = true;
  sink_.OpenLine(openText_);
}

void Narrator::Close() {
  if (!open_) return;
  open_ = false;
  sink_.EndLine();
  lastLine_ = openText_;
  while (!lastLine_.empty() && lastLine_.back() == ' ') lastLine_.pop_back();
}

void Narrator::Interject(const std::vector<std::string>& lines) {
  if (open_) sink_.EndLine();
  for (const std::string& line : lines) sink_.SayLine(line);
  if (open_) sink_.OpenLine(openText_);
}

std::string Narrator::SeatName(int seat) const {
  if (seat >= 1 && seat <= kSeatCount && !session_.Seat(seat).name.empty())
    return session_.Seat(seat).name;
  return "Seat " + std::to_string(seat);
}

std::optional<Key> NarratedKeys::WaitKey(std::optional<Micros> deadline) {
  for (;;) {
    const std::optional<Key> key = keys_.WaitKey(deadline);
    if (key != kRepeatKey && key != kStandingsKey) return key;
    if (reserved_ && !reserved_()) return key;
    if (key == kRepeatKey)
      narrator_.SayAgain();
    else
      narrator_.SayStandings();
  }
}

}  // namespace vondalix
