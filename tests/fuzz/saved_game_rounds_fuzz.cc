// Whole rounds played from a saved game whose extension is made sound: the amounts come from
// the input, bent into what the loader takes, and so do the keys typed and the dice thrown.
// After every step of every round the money adds up as it did, worked out in 64 bits, and the
// board's money, bank and ante cells show exactly the game's amounts.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "game/main_flow.h"
#include "game/settlement.h"
#include "game/shortfalls.h"
#include "game/turn.h"
#include "store/record_file.h"
#include "store/saved_game.h"
#include "support/fakes.h"
#include "ui/board.h"

namespace {

using namespace vondalix;

// Reads the input front to back; past its end, zeros.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t Word() {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word = word << 8 | Byte();
    return word;
  }
  bool Empty() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A saved game the loader takes: 2 to 6 named seats, amounts of any width within the bound.
Bytes SoundSave(Input& input) {
  GameSession game;
  game.playerCount = 2 + input.Byte() % 5;
  game.round = 1 + input.Byte() % 12;
  const char* names[] = {"Dr. No", "Ann", "Bob", "Cy", "Di", "Ed"};
  const int first = input.Byte() % 2;  // a game against the computer, or not
  // Each amount a share of a total within the bound; wide ones need the extension.
  const std::int64_t most = 1 + input.Word() % kMostMoney;
  std::int64_t left = most;
  auto share = [&] {
    const std::int64_t amount = left == 0 ? 0 : input.Word() % (left + 1);
    left -= amount;
    return static_cast<Money>(amount);
  };
  game.bank = share();
  for (int seat = 1; seat <= game.playerCount; ++seat) {
    game.Seat(seat) = Player{names[(first + seat - 1) % 6], share()};
  }
  game.ante = static_cast<Money>(1 + input.Word() % most);
  return EncodeSavedGame(game);
}

// One key of the game's answers: mostly rolls, die choices, loan answers and amounts.
Key KeyOf(std::uint8_t byte) {
  constexpr char kKeys[] = "r123456yn0789\r\r";
  if (byte == 0xFF) return Key::Char(keys::kEscape);
  return Key::Char(static_cast<std::uint8_t>(kKeys[byte % (sizeof kKeys - 1)]));
}

std::int64_t Total(const GameSession& session) {
  std::int64_t total = session.bank;
  for (const Player& player : session.players) total += player.money;
  return total;
}

// The cells from `column` up to `end` show the amount as the board writes it, and blanks.
bool Shows(const Screen& screen, int row, int column, int end, Money amount) {
  std::string text = " " + std::to_string(amount) + " ";
  text.resize(static_cast<std::size_t>(end - column), ' ');
  return screen.Text(row, column, end - 1) == text;
}

void CheckGame(const testing::Rig& rig, const GameSession& session, std::int64_t total) {
  FUZZ_CHECK(Total(session) == total, "the game's money changed in play");
  FUZZ_CHECK(session.bank >= 0, "the bank went below 0");
  const Screen& screen = rig.screen();
  for (int seat = 1; seat <= session.playerCount; ++seat) {
    const Money money = session.Seat(seat).money;
    FUZZ_CHECK(money >= 0, "a seat's money went below 0");
    FUZZ_CHECK(Shows(screen, SeatRow(seat), kMoneyColumn, kScoreColumn, money),
               "a money cell shows another amount");
  }
  FUZZ_CHECK(Shows(screen, kBankRow, kBankColumn, kFrameColumn, session.bank),
             "the bank's cell shows another amount");
  FUZZ_CHECK(Shows(screen, kAnteRow, kAnteColumn, kFrameColumn, session.ante),
             "the ante's cell shows another amount");
}

// Between rounds every seat in play covers the ante, and there are at least two of them: the
// round's payout and every prompt rely on it.
void CheckSeatsInPlay(const GameSession& session) {
  int covering = 0;
  for (int seat = 1; seat <= session.playerCount; ++seat) {
    if (session.Seat(seat).money >= session.ante) ++covering;
  }
  FUZZ_CHECK(session.opponentsLeft == covering - 1 && covering >= 2,
             "the seats in play are not those that cover the ante");
}

// Plays the game as the main flow plays a continued one, checking it after every step.
void PlayRounds(testing::Rig& rig, GameSession& session, std::int64_t total) {
  if (ResolveContinuedShortfalls(rig.context, session) == ShortfallOutcome::GameOver) return;
  CheckGame(rig, session, total);
  CheckSeatsInPlay(session);
  for (int round = 0; round < 200; ++round) {
    if (PlayRoundTurns(rig.context, session) == TurnOutcome::QuitAsked) return;
    CheckGame(rig, session, total);
    if (SettleRound(rig.context, session) == SettleOutcome::QuitAsked) return;
    CheckGame(rig, session, total);
    const ShortfallOutcome outcome = ResolveShortfalls(rig.context, session);
    CheckGame(rig, session, total);
    if (outcome == ShortfallOutcome::GameOver) return;
    CheckSeatsInPlay(session);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  testing::Rig rig;
  rig.files.files[kSavedGameFile] = SoundSave(input);
  // The rest: a key and a die in turn.
  while (!input.Empty()) {
    rig.keys.Press(KeyOf(input.Byte()));
    rig.random.QueueFaces({1 + input.Byte() % 6});
  }

  GameSession session;
  FUZZ_CHECK(ContinueSavedGame(rig.console, rig.files, 15, session) == ContinueOutcome::Loaded,
             "a sound save does not load");
  StartGame(rig.context, session);
  const std::int64_t total = Total(session);
  CheckGame(rig, session, total);
  try {
    PlayRounds(rig, session, total);
  } catch (const testing::ScriptExhausted&) {
    // The keys ran out: as far as the input goes, the game held.
  }
  return 0;
}
