#include "soak/soak_keys.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

#include "soak/failure.h"
#include "ui/board.h"
#include "ui/message_line.h"

namespace vondalix::soak {
namespace {

constexpr std::string_view kAntePrompt = "! New Minimum Bet ? ";
// Where the dice tray shows the digit of each face.
constexpr int kFaceRow = 20;
constexpr std::array<int, kDiceCount> kFaceDigitColumns = {6, 18, 28, 40, 51};

struct PromptText {
  Prompt prompt;
  std::string_view text;
};

// Line inputs: the text just before the cursor ends with these.
constexpr std::array<PromptText, 4> kLinePrompts = {{
    {Prompt::Amount, "Amount each player starts with (min. = $10) ? "},
    {Prompt::Name, "And your name is ? "},
    {Prompt::Ante, kAntePrompt},
    {Prompt::Name, " ? "},  // "Name of Player # n ? ", told apart below
}};

// Single keys: the row above the cursor holds these.
constexpr std::array<PromptText, 6> kKeyPrompts = {{
    {Prompt::Colour, "Do you have a color monitor?"},
    {Prompt::PlayerCount, "How many players (max. = 6) ?"},
    {Prompt::Roll, " Press ANY KEY to roll dice."},
    {Prompt::Choice, "! Choose lowest number."},
    {Prompt::Loan, "! Borrow from the Bank (Y/N)?"},
    {Prompt::Save, "Save game (Y/N)?"},
}};

std::string Trimmed(std::string text) {
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  return testing::TrimRight(text);
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The faces the tray shows, in play or not yet blanked.
std::vector<int> FacesShowing(const Screen& screen) {
  std::vector<int> faces;
  for (int column : kFaceDigitColumns) {
    const char c = static_cast<char>(screen.At(kFaceRow, column).ch);
    if (c >= '1' && c <= '6') faces.push_back(c - '0');
  }
  return faces;
}

// The least money the board shows for a seat named `name` that could have won (holding a
// dollar or more), and the largest amount of any seat.
struct BoardMoney {
  std::optional<Money> least;
  Money most = 0;  // of every seat
};

BoardMoney ReadBoardMoney(const Screen& screen, const std::string& name) {
  BoardMoney found;
  for (int seat = 1; seat <= kSeatCount; ++seat) {
    const int row = SeatRow(seat);
    const std::string amount = Trimmed(screen.Text(row, kMoneyColumn, kScoreColumn - 1));
    if (amount.empty()) continue;
    const Money money = static_cast<Money>(std::strtol(amount.c_str(), nullptr, 10));
    found.most = std::max(found.most, money);
    const std::string seatName = Trimmed(screen.Text(row, kNameColumn, kMoneyColumn - 1));
    if (seatName == name && money >= 1) found.least = std::min(found.least.value_or(money), money);
  }
  return found;
}

}  // namespace

std::optional<Prompt> ReadPrompt(const Screen& screen) {
  if (screen.cursorColumn > 1) {
    const std::string before = screen.Text(screen.cursorRow, 1, screen.cursorColumn - 1);
    for (const PromptText& line : kLinePrompts) {
      if (!EndsWith(before, line.text)) continue;
      if (line.text == " ? " && before.find("Name of Player #") != 0) return std::nullopt;
      return line.prompt;
    }
    return std::nullopt;
  }
  if (screen.cursorRow < 2) return std::nullopt;
  // The question is written from column 1 over what the row held, so the rest of an earlier
  // message may follow it: the question found first is the one asked.
  const std::string above = screen.Text(screen.cursorRow - 1);
  std::optional<Prompt> asked;
  std::size_t first = std::string::npos;
  for (const PromptText& key : kKeyPrompts) {
    const std::size_t at = above.find(key.text);
    if (at < first) {
      first = at;
      asked = key.prompt;
    }
  }
  return asked;
}

std::optional<Key> SoakKeys::WaitKey(std::optional<Micros> deadline) {
  if (deadline) {
    clock_.WaitUntil(*deadline);
    return std::nullopt;
  }
  if (pending_.empty()) {
    const Screen& screen = presenter_.last;
    const std::optional<Prompt> prompt = ReadPrompt(screen);
    if (!prompt) {
      throw SoakFailure{"the game waits for a key at a screen the soak does not know: row " +
                        std::to_string(screen.cursorRow) + " '" +
                        Printable(testing::TrimRight(screen.Text(screen.cursorRow))) +
                        "', message line '" +
                        Printable(testing::TrimRight(screen.Text(kMessageRow))) + "'"};
    }
    Answer(*prompt, screen);
  }
  ++tally.keys;
  const Key key = pending_.front();
  pending_.pop_front();
  return key;
}

void SoakKeys::Answer(Prompt prompt, const Screen& screen) {
  switch (prompt) {
    case Prompt::PlayerCount:
      AnswerPlayerCount();
      break;
    case Prompt::Amount:
      AnswerAmount();
      break;
    case Prompt::Name:
      AnswerName(screen);
      break;
    case Prompt::Roll:
      ++tally.rolls;
      Press(Leaves() ? Key::Char(keys::kEscape) : AnyKey());
      break;
    case Prompt::Choice:
      AnswerChoice(screen);
      break;
    case Prompt::Ante:
      AnswerAnte(screen);
      break;
    case Prompt::Colour:
    case Prompt::Loan:
    case Prompt::Save:
      AnswerYesNo(prompt);
      break;
  }
}

bool SoakKeys::Leaves() {
  if (promptsBeforeEsc_ == 0 || --promptsBeforeEsc_ > 0) return false;
  ++tally.escapes;
  return true;
}

// Anything a player might hit to go on: a letter or digit, Enter, a blank, an extended key.
Key SoakKeys::AnyKey() {
  switch (chooser_.Between(0, 5)) {
    case 0:
      return Key::Char(keys::kEnter);
    case 1:
      return Key::Char(' ');
    case 2:
      return Key::Extended(chooser_.Pick({keys::kF1, keys::kUp, keys::kDelete, keys::kF12}));
    case 3:
      return Key::Char(static_cast<std::uint8_t>(chooser_.Between('0', '9')));
    default:
      return Key::Char(static_cast<std::uint8_t>(chooser_.Between('a', 'z')));
  }
}

void SoakKeys::TypeLine(const std::string& text, EscapeMode slips) {
  if (chooser_.Chance(0.1)) {
    // A slip taken back: by Backspace or the left arrow, or by Esc where Esc erases the line.
    const int slip = chooser_.Between(1, 3);
    for (int i = 0; i < slip; ++i) Press(static_cast<char>(chooser_.Between('!', '~')));
    if (slips == EscapeMode::Erases && chooser_.Chance(0.3)) {
      Press(Key::Char(keys::kEscape));
    } else {
      for (int i = 0; i < slip; ++i) {
        Press(chooser_.Chance(0.5) ? Key::Char(keys::kBackspace) : Key::Extended(keys::kLeft));
      }
    }
  }
  for (char c : text) Press(c);
  Press(Key::Char(keys::kEnter));
}

void SoakKeys::AnswerPlayerCount() {
  if (chooser_.Chance(0.1)) {
    ++tally.refusedPlayerCounts;
    Press(chooser_.Pick({Key::Char('1'), Key::Char('7'), Key::Char('0'), Key::Char('x'),
                         Key::Char(keys::kEnter), Key::Char(keys::kEscape),
                         Key::Extended(keys::kF1)}));
    return;
  }
  playerCount = temper_ == Temper::Bold ? 6 : chooser_.Between(2, 6);
  Press(static_cast<char>('0' + playerCount));
}

void SoakKeys::AnswerAmount() {
  if (chooser_.Chance(0.15)) {
    ++tally.refusedAmounts;
    TypeLine(chooser_.Pick<std::string>(
                 {"9.99", "4000.5", "1e9999", "", "ten", "0", "-50", "5000", "4001"}),
             EscapeMode::Erases);
    return;
  }
  // Mostly small games, which end sooner; sometimes the largest amounts.
  int whole = chooser_.Chance(0.6) ? chooser_.Between(10, 200) : chooser_.Between(10, 4000);
  if (temper_ == Temper::Bold) whole = chooser_.Between(3900, 4000);
  std::string text = std::to_string(whole);
  switch (chooser_.Between(0, 9)) {
    case 0:
      if (whole < 4000) text += ".5";
      break;
    case 1:
      if (whole % 1000 == 0) text = std::to_string(whole / 1000) + "e3";
      break;
    case 2:
      text = "  " + text + ",99";
      break;
    default:
      break;
  }
  startingMoney = whole;
  TypeLine(text, EscapeMode::Erases);
}

void SoakKeys::AnswerName(const Screen& screen) {
  // A saved game keeps no seat from 3 on after one without a name, so such seats always get
  // one: an empty name is typed only for seats 1 and 2, and for the person against the computer.
  constexpr std::string_view kSeatPrompt = "Name of Player #";
  const std::string row = screen.Text(screen.cursorRow);
  const bool mayBeEmpty =
      row.find(kSeatPrompt) != 0 || std::atoi(row.c_str() + kSeatPrompt.size()) <= 2;
  std::string name;
  switch (chooser_.Between(0, 19)) {
    case 0:
      name = kComputerName;
      break;
    case 1:
      if (!mayBeEmpty) name = "Seat";
      break;
    case 2:
      name = "\"Quoted, name\" after";
      break;
    default: {
      const int length = chooser_.Between(1, 12);
      for (int i = 0; i < length; ++i) {
        name += static_cast<char>(chooser_.Chance(0.05) ? chooser_.Between(128, 254)
                                                        : chooser_.Between('A', 'z'));
      }
      break;
    }
  }
  TypeLine(name, EscapeMode::Erases);
}

void SoakKeys::AnswerChoice(const Screen& screen) {
  const std::vector<int> faces = FacesShowing(screen);
  if (faces.empty()) throw SoakFailure{"the choice prompt shows no dice"};
  if (chooser_.Chance(0.12)) {
    ++tally.illegalDice;
    int digit = chooser_.Between(0, 9);
    if (std::find(faces.begin(), faces.end(), digit) == faces.end()) {
      Press(static_cast<char>('0' + digit));
    } else {
      Press(chooser_.Pick(
          {Key::Char('x'), Key::Char(keys::kEscape), Key::Char('3'), Key::Extended(keys::kEnd)}));
    }
    return;
  }
  ++tally.legalDice;
  const int face = chooser_.Chance(0.7) ? *std::min_element(faces.begin(), faces.end())
                                        : faces[static_cast<std::size_t>(chooser_.Between(
                                              0, static_cast<int>(faces.size()) - 1))];
  Press(static_cast<char>('0' + face));
}

void SoakKeys::AnswerAnte(const Screen& screen) {
  if (Leaves()) {
    Press(Key::Char(keys::kEscape));
    return;
  }
  const std::string before = screen.Text(screen.cursorRow, 1, screen.cursorColumn - 1);
  const std::string winner = Trimmed(before.substr(0, before.size() - kAntePrompt.size()));
  const BoardMoney board = ReadBoardMoney(screen, winner);
  if (!board.least || *board.least < 1) {
    // No ante between 1 and nothing can be typed: only Esc would leave this prompt.
    throw SoakFailure{"'" + Printable(winner) +
                      "' is asked for an ante but holds nothing on the board"};
  }
  const Money money = *board.least;
  if (board.most > std::numeric_limits<std::int16_t>::max() && chooser_.Chance(0.5)) {
    // Amounts a save finds hardest to keep: leave now and then to save them.
    ++tally.escapes;
    Press(Key::Char(keys::kEscape));
    return;
  }
  ++tally.typedAntes;
  if (temper_ != Temper::Usual) {
    typedAnte = temper_ == Temper::Timid ? 1 : money;
    TypeLine(std::to_string(*typedAnte), EscapeMode::Quits);
    return;
  }
  if (chooser_.Chance(0.1)) {
    ++tally.refusedAntes;
    TypeLine(
        chooser_.Pick<std::string>({"0", "", "none", "-3", "0.4", std::to_string(board.most + 1)}),
        EscapeMode::Quits);
    return;
  }
  if (money >= 2 && chooser_.Chance(0.1)) {
    // A half goes to the even neighbour.
    ++tally.halfAntes;
    const Money whole = chooser_.Between(1, money - 1);
    typedAnte = whole % 2 == 0 ? whole : whole + 1;
    TypeLine(std::to_string(whole) + ".5", EscapeMode::Quits);
    return;
  }
  Money ante = 1;
  switch (chooser_.Between(0, 9)) {
    case 0:
      ante = 1;
      break;
    case 1:
    case 2:
      ante = std::max<Money>(1, chooser_.Between(1, std::max<Money>(1, money / 10)));
      break;
    case 3:
    case 4:
      ante = chooser_.Between(1, money);
      break;
    default:
      ante = chooser_.Between(std::max<Money>(1, money / 2), money);
      break;
  }
  typedAnte = ante;
  TypeLine(std::to_string(ante), EscapeMode::Quits);
}

void SoakKeys::AnswerYesNo(Prompt prompt) {
  const double noChance = prompt == Prompt::Save ? 0.15 : prompt == Prompt::Loan ? 0.35 : 0.45;
  const bool no = !(prompt == Prompt::Loan && temper_ == Temper::Bold) && chooser_.Chance(noChance);
  if (no) {
    Press(chooser_.Pick({'N', 'n'}));
  } else if (prompt == Prompt::Colour && chooser_.Chance(0.2)) {
    Press(AnyKey());  // neither: asked again at the next start
  } else {
    Press(chooser_.Pick({Key::Char('Y'), Key::Char('y'), Key::Char(keys::kEnter),
                         Key::Char(keys::kEscape), Key::Char('q'), Key::Extended(keys::kF1)}));
  }
  if (prompt == Prompt::Loan) ++(no ? tally.loansRefused : tally.loansTaken);
  if (prompt == Prompt::Save) {
    ++(no ? tally.savesDeclined : tally.saves);
    saveAnswer = no ? SaveAnswer::Decline : SaveAnswer::Save;
  }
}

}  // namespace vondalix::soak
