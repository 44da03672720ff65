/*
 * Asks the opening questions and fills the session a game starts from, by one of two paths:
 * several people with an amount they choose, or one person against the computer with fixed
 * amounts. The seat count and the amount are asked again until they fit, so the session receives
 * them only within their limits. The seat count has to be known before the names, because it
 * decides how many are asked for.
 */
#include "game/setup.h"

#include <cmath>
#include <string>
#include <string_view>

#include "ui/colours.h"
#include "ui/message_line.h"

namespace vondalix {
namespace {

constexpr double kLeastStartingMoney = 10;
constexpr double kMostStartingMoney = 4000;
constexpr Money kComputerGameMoney = 100;
constexpr Money kComputerGameAnte = 10;
constexpr char kPlayerCountQuestion[] = "How many players (max. = 6) ? ";

// A longer name loses its end; a shorter or empty one is kept as it is.
std::string CutName(std::string_view text) { return std::string(text.substr(0, kMaxNameLength)); }

// The seat count from the key that answers the player question, or 0 for any other key.
int SeatCountOf(const Key& key) {
  for (char digit = '2'; digit <= '6'; ++digit) {
    if (key.Is(digit)) return digit - '0';
  }
  return 0;
}

int AskPlayerCount(Console& console) {
  for (;;) {
    console.MoveCursor(13, 1);
    console.SetColour(kCyan);
    console.PutText(kPlayerCountQuestion);
    console.NewLine();
    console.Tell(event::Question{kPlayerCountQuestion});
    const Key key = console.WaitKey(PromptOwner::Host(Prompt::PlayerCount));
    if (const int count = SeatCountOf(key); count != 0) {
      // The question fills columns 1 to 30, so the digit, written here by hand, stands just clear
      // of it.
      console.MoveCursor(13, 32);
      console.PutText(std::string(1, static_cast<char>(key.code)));
      console.NewLine();
      return count;
    }
    ClearInputArea(console, 13);
  }
}

// Asked from row 14, column 1, until the amount lies within the limits.
double AskStartingMoney(Console& console) {
  for (;;) {
    const double value = console.ReadNumber("Amount each player starts with (min. = $10) ",
                                            PromptOwner::Host(Prompt::StartingMoney));
    // Written so that a value that is not a number is refused as well.
    if (value >= kLeastStartingMoney && value <= kMostStartingMoney) return value;
    ClearInputArea(console, 14);
    // On the first pass the line break after the player count has already left the cursor here; a
    // repeat has to move it back.
    console.MoveCursor(14, 1);
  }
}

}  // namespace

void SetUpNewGame(GameContext& context, GameSession& session) {
  Console& console = context.console;
  session.playerCount = AskPlayerCount(console);
  // The limits are checked before the fraction is dropped: 9.9 is refused, while 10.9 becomes 10.
  // The least ante is therefore 10 / 10 = 1 and the most 4000 / 10 = 400.
  session.startingMoney = static_cast<Money>(std::floor(AskStartingMoney(console)));
  session.round = 1;
  session.ante = session.startingMoney / 10;
  console.NewLine();
  for (int seat = 1; seat <= session.playerCount; ++seat) {
    console.PutText("Name of Player # ");
    console.PutNumber(seat);
    Player& player = session.Seat(seat);
    player.name = CutName(console.ReadText(std::nullopt, PromptOwner::Seat(Prompt::Name, seat)));
    player.money = session.startingMoney;
  }
  session.kind = GameKind::MultiPlayer;
}

void SetUpComputerGame(GameContext& context, GameSession& session) {
  Console& console = context.console;
  console.ClearScreen();
  console.SetColour(kRed);
  const auto line = [&console](std::string_view text) {
    console.PutText(text);
    console.NewLine();
    console.Tell(event::Message{std::string(text)});
  };
  line("This is a two-player game only!");
  line("You against the computer - Good Luck!");
  console.NewLine();
  console.SetColour(kGreen);
  // Written to the screen in two pieces but told as a single message.
  WrittenText terms(console);
  terms.Put("Starting Money is $100 and ante is ").Put("10 to start. Computer starts first.");
  console.NewLine();
  console.Tell(event::Message{terms.text()});
  context.speaker.Pause(2);

  // Seat 1 is replaced whole, while seat 2 gets only its money here and its name from the question
  // at the end.
  session.Seat(1) = Player{kComputerName, kComputerGameMoney};
  session.Seat(2).money = kComputerGameMoney;
  session.playerCount = 2;
  session.bankFixed = true;
  session.bank = kComputerGameMoney;
  session.ante = kComputerGameAnte;
  session.round = 1;
  console.NewLine();
  session.computerRoundWins = 0;
  session.kind = GameKind::VersusComputer;

  // The person is the table's host: seat 2 is theirs.
  session.Seat(2).name =
      CutName(console.ReadText("And your name is ", PromptOwner::Host(Prompt::Name)));
}

}  // namespace vondalix
