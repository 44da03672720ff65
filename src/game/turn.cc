/*
 * Plays the dice turns of a round, in which the lowest total wins and threes cost nothing.
 * PlayTurn resets the session's turn state and hands it to a Turn, whose loop prompts, rolls, sets
 * threes aside and otherwise adds one chosen die to the total, until no dice are left or the best
 * score is out of reach. Each turn is measured against bestScore and bestSeat, which the turns
 * before it may have changed, so the seats have to play in order and the round state must be
 * prepared before the first one.
 */
#include "game/turn.h"

#include <algorithm>
#include <string>

#include "ui/board.h"
#include "ui/colours.h"
#include "ui/dice_tray.h"
#include "ui/message_line.h"
#include "ui/random.h"

namespace vondalix {
namespace {

constexpr int kSweepFirst = 540;
constexpr int kSweepLast = 900;
constexpr int kSweepStep = 9;
constexpr double kSweepTicks = 0.09;
constexpr char kThreeMessage[] = "VONDALIX!";

enum class PromptAnswer { Roll, Quit };
// Tells EndTurn whether the dice tray is still on the screen.
enum class TurnEnd { OnThrees, OnLastDie };
// Where a roll leaves the turn.
enum class Step { NoThrees, RollAgain, TurnOver };

// Serves a single turn, since rolls_ is never set back. It keeps references to the context and the
// session, which must outlive it, and expects PlayTurn to have reset the turn state.
class Turn {
 public:
  Turn(GameContext& context, GameSession& session, int seat)
      : context_(context),
        console_(context.console),
        session_(session),
        turn_(session.turn),
        seat_(seat),
        name_(session.Seat(seat).name),
        computer_(session.kind == GameKind::VersusComputer && seat == 1) {}

  // Each pass is one roll. Every roll that does not end the turn takes at least one die out of
  // play, so five passes are the most a turn can have.
  TurnOutcome Play() {
    for (;;) {
      // Checked before every roll: a seat that cannot pay the ante sits the round out.
      if (session_.ante > session_.Seat(seat_).money) return TurnOutcome::TurnDone;
      if (Prompt() == PromptAnswer::Quit) return TurnOutcome::QuitAsked;
      Roll();
      Step step = SetAsideThrees();
      // A last die that is not a three leaves nothing to choose, so it is counted at once.
      if (step == Step::NoThrees) step = turn_.diceLeft == 1 ? CountLastDie() : ChooseAndApply();
      if (step == Step::TurnOver) return TurnOutcome::TurnDone;
      context_.speaker.Pause(0.3);
    }
  }

 private:
  PromptAnswer Prompt() {
    ++rolls_;
    console_.MoveCursor(kMessageRow, 1);
    console_.SetColour(context_.highlightColour);
    WrittenText prompt(console_);
    prompt.Put(name_).Put(" !");
    console_.SetColour(kGreen);
    // The computer waits for no key, so its turn cannot be ended with Esc here.
    if (computer_) {
      prompt.Put(" goes first.");
      console_.NewLine();
      console_.Tell(event::RollPrompt{prompt.text(), seat_, rolls_, Roller::Computer});
      context_.speaker.Beep();
      context_.speaker.Pause(1);
      return PromptAnswer::Roll;
    }
    prompt.Put(" Press ");
    console_.SetColour(kBrightWhite);
    prompt.Put("ANY KEY");
    console_.SetColour(kGreen);
    prompt.Put(" to roll dice.");
    console_.NewLine();
    console_.Tell(event::RollPrompt{prompt.text(), seat_, rolls_, Roller::Person});
    context_.speaker.Beep();
    // A name before :: is looked up among types and namespaces only, so Prompt::Roll means the
    // enumerator although this method is called Prompt too.
    const Key key = console_.WaitKey(PromptOwner::Seat(Prompt::Roll, seat_));
    // Any other key rolls, extended keys included.
    return key.Is(static_cast<char>(keys::kEscape)) ? PromptAnswer::Quit : PromptAnswer::Roll;
  }

  void Roll() {
    SeedRandom(context_.random, context_.clock);
    ClearMessageLine(console_);
    DrawDiceTray(console_);
    // Only the first diceLeft faces are new. With 3 dice left, dice[3] and dice[4] still hold old
    // faces, so every search has to stop at diceLeft.
    for (int i = 0; i < turn_.diceLeft; ++i) turn_.dice[i] = RollDie(context_.random.Next());
    ShowDice(console_, seat_, turn_.dice, turn_.diceLeft);
  }

  // Expects threesThisRoll to be 0 on entry. With four dice showing 3 5 3 1 it counts two threes,
  // leaves diceLeft at 2 and the total unchanged, clears the count and asks for another roll.
  Step SetAsideThrees() {
    for (int i = 0; i < turn_.diceLeft; ++i) {
      if (turn_.dice[i] != 3) continue;
      console_.MoveCursor(kMessageRow, 1);
      console_.SetColour(context_.highlightColour);
      console_.PutText(kThreeMessage);
      console_.NewLine();
      console_.Tell(event::ThreeSetAside{kThreeMessage, seat_});
      ++turn_.threesThisRoll;
      console_.SetColour(kGreen);
      // Every three plays the whole rise: from 540 to 900 in steps of 9 makes 41 tones.
      for (int f = kSweepFirst; f <= kSweepLast; f += kSweepStep) {
        context_.speaker.Tone(f, kSweepTicks);
      }
    }
    // Possible only on the first roll, as later ones have fewer dice. Five threes gathered over
    // several rolls also total 0, but they go through EndTurn, where an earlier 0 keeps the lead.
    if (turn_.threesThisRoll == kDiceCount) {
      PerfectScore();
      return Step::TurnOver;
    }
    if (turn_.threesThisRoll == 0) return Step::NoThrees;
    turn_.diceLeft -= turn_.threesThisRoll;
    ShowTurnScore(console_, seat_, turn_.turnScore);
    turn_.threesThisRoll = 0;
    if (turn_.diceLeft == 0) {
      EndTurn(TurnEnd::OnThrees);
      return Step::TurnOver;
    }
    // A roll with threes sets aside nothing else.
    return Step::RollAgain;
  }

  void PerfectScore() {
    console_.MoveCursor(SeatRow(seat_), kScoreColumn);
    console_.SetColour(kGreen);
    console_.PutNumber(0);
    console_.NewLine();
    console_.Tell(event::CellChanged{BoardCell::Score, seat_, 0});
    console_.MoveCursor(kMessageRow, 1);
    console_.SetColour(context_.highlightColour);
    WrittenText message(console_);
    message.Put("PERFECT SCORE!");
    console_.SetColour(kCyan);
    message.Put(" Congratulations, ").Put(name_).Put(" !");
    console_.NewLine();
    console_.Tell(event::PerfectScore{message.text(), seat_});
    context_.speaker.Pause(3);
    context_.speaker.Beep();
    EraseDiceTray(console_);
    ClearMessageLine(console_);
    turn_.diceLeft = 0;
    turn_.threesThisRoll = 0;
    // Five threes take the lead from any earlier seat, an earlier perfect score included.
    session_.roundState.bestScore = 0;
    session_.roundState.bestSeat = seat_;
  }

  // The remaining die is always dice[0], and it is not a three, or SetAsideThrees would have ended
  // the turn. A total of 4 and a die showing 5 give 9, which EndTurn then compares with the best.
  Step CountLastDie() {
    turn_.turnScore += turn_.dice[0];
    EraseDiceTray(console_);
    ShowTurnScore(console_, seat_, turn_.turnScore);
    turn_.diceLeft = 0;
    context_.speaker.Pause(1);
    EndTurn(TurnEnd::OnLastDie);
    return Step::TurnOver;
  }

  bool Shows(int value) const {
    const auto first = turn_.dice.begin();
    return std::find(first, first + turn_.diceLeft, value) != first + turn_.diceLeft;
  }

  // Needs at least one die, as an empty range has no smallest element to read. Play comes here
  // only with two or more left.
  int Lowest() const {
    const auto first = turn_.dice.begin();
    return *std::min_element(first, first + turn_.diceLeft);
  }

  // The key's digit; every other key counts as 0, which no die shows.
  static int ValueOf(const Key& key) {
    for (char digit = '0'; digit <= '9'; ++digit) {
      if (key.Is(digit)) return digit - '0';
    }
    return 0;
  }

  // The prompt asks for the lowest number, but a person may take any value on the table: of 2, 4
  // and 6, the 6 is accepted too. Only the computer is held to the lowest.
  int Choose() {
    for (;;) {
      console_.MoveCursor(kMessageRow, 1);
      console_.SetColour(context_.highlightColour);
      context_.speaker.Beep();
      if (computer_) {
        const int value = Lowest();
        ClearMessageLine(console_);
        console_.MoveCursor(kMessageRow, 1);
        console_.SetColour(kGreen);
        WrittenText message(console_);
        message.Put(std::string(kComputerName) + "  chooses ");
        console_.SetColour(kBrightWhite);
        message.PutNumber(value);
        console_.NewLine();
        console_.Tell(event::DieChosen{seat_, value, message.text()});
        console_.SetColour(kGreen);
        context_.speaker.Pause(1);
        return value;
      }
      WrittenText prompt(console_);
      prompt.Put(name_).Put("! ");
      console_.SetColour(kGreen);
      prompt.Put("Choose lowest number.");
      console_.NewLine();
      console_.Tell(event::ChoicePrompt{prompt.text(), seat_});
      // Esc does not quit here: like any key without a digit it becomes 0 and is reported as an
      // illegal move.
      const int value = ValueOf(console_.WaitKey(PromptOwner::Seat(Prompt::DieChoice, seat_)));
      if (Shows(value)) {
        console_.Tell(event::DieChosen{seat_, value, {}});
        return value;
      }
      ReportIllegalMove(value);
    }
  }

  void ReportIllegalMove(int value) {
    console_.SetColour(context_.highlightColour);
    console_.MoveCursor(kMessageRow, 1);
    WrittenText message(console_);
    message.Put("Illegal move! ");
    console_.SetColour(kGreen);
    message.Put("You don't have a ").PutNumber(value).Put("!");
    console_.SetColour(kBlack, kGrey);
    message.Put(" Wait! ");
    console_.NewLine();
    console_.Tell(event::Message{message.text()});
    context_.speaker.Tone(45, 27);
    console_.SetColour(kGreen);
    context_.speaker.Pause(2);
    // Leaves the row empty for the prompt that Choose writes again.
    ClearMessageLine(console_);
  }

  // With a best score of 9 and a total of 5, taking a 4 makes 9 and ends the turn, while a 2 makes
  // 7 and rolls on. The chosen die is not removed from the array; one fewer is rolled next time.
  // Two or more dice came in, so another roll always has one.
  Step ChooseAndApply() {
    const int value = Choose();
    // One die only, however many show the value.
    turn_.turnScore += value;
    ShowTurnScore(console_, seat_, turn_.turnScore);
    --turn_.diceLeft;
    // A tie goes to the earlier seat, so reaching the best score is as good as passing it.
    if (turn_.turnScore < session_.roundState.bestScore) return Step::RollAgain;
    SayCannotBeat();
    return Step::TurnOver;
  }

  void SayCannotBeat() {
    ClearMessageLine(console_);
    EraseDiceTray(console_);
    console_.MoveCursor(kMessageRow, 1);
    context_.speaker.Tone(70, 9);
    context_.speaker.Tone(45, 13);
    console_.SetColour(kBrightWhite);
    WrittenText message(console_);
    message.Put("Sorry!");
    console_.SetColour(kRed);
    message.Put(" You can't beat ");
    console_.SetColour(kGreen);
    const RoundState& round = session_.roundState;
    message.Put(session_.Seat(round.bestSeat).name);
    console_.SetColour(kRed);
    message.Put(".  Turn is over.");
    console_.NewLine();
    console_.Tell(event::CannotBeat{message.text(), seat_, round.bestSeat, round.bestScore});
    context_.speaker.Pause(3);
    ClearMessageLine(console_);
    // No EndTurn follows, because a total that has reached the best score cannot take the lead.
    turn_.diceLeft = 0;
  }

  // Only a strictly lower total takes the lead: against a best of 7, a 6 wins it and a 7 changes
  // nothing. After threes the early return happens only at 0 against 0, since ChooseAndApply has
  // already stopped any other total that reached the best.
  void EndTurn(TurnEnd end) {
    RoundState& round = session_.roundState;
    if (turn_.turnScore >= round.bestScore) return;
    round.bestScore = turn_.turnScore;
    round.bestSeat = seat_;
    // After a last die the tray is already gone; after threes it goes only with a new lead.
    if (end == TurnEnd::OnThrees) EraseDiceTray(console_);
  }

  GameContext& context_;
  Console& console_;
  GameSession& session_;
  // The session's own turn state, not a copy, so each change is at once visible outside the turn.
  TurnState& turn_;
  const int seat_;
  const std::string name_;
  const bool computer_;
  int rolls_ = 0;  // the roll prompts of this turn so far
};

}  // namespace

// A seat that sits out also returns TurnDone, so the round simply moves on to the next.
TurnOutcome PlayRoundTurns(GameContext& context, GameSession& session) {
  for (int seat = 1; seat <= session.playerCount; ++seat) {
    if (PlayTurn(context, session, seat) == TurnOutcome::QuitAsked) return TurnOutcome::QuitAsked;
  }
  return TurnOutcome::TurnDone;
}

TurnOutcome PlayTurn(GameContext& context, GameSession& session, int seat) {
  // Every turn starts afresh with five dice; the faces of the last roll stay until rolled over.
  TurnState& turn = session.turn;
  turn.currentSeat = seat;
  turn.diceLeft = kDiceCount;
  turn.threesThisRoll = 0;
  turn.turnScore = 0;
  return Turn(context, session, seat).Play();
}

int RollDie(double r) {
  // Closed upper bounds: r = 1/2 exactly gives 3.
  for (int face = 1; face < 6; ++face) {
    // Dividing by 6.0 keeps the fraction; a whole-number division would make every bound 0. For r
    // = 0.4 the bounds 0.167 and 0.333 are too low and 0.5 gives 3, while anything above 5/6 falls
    // through to 6.
    if (r <= face / 6.0) return face;
  }
  return 6;
}

}  // namespace vondalix
