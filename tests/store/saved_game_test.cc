/*
 * Checks the saved game from both sides: the bytes written when a player quits, and the session
 * that comes back when the game is continued. The encoders and decoder are tested directly, and
 * the two dialogues run on a rig of fakes, where keys are queued before the call and the file, the
 * last screen presented and the console are examined after it. A save is a fixed record of 75
 * bytes with 16-bit amounts, followed by a 40-byte extension when an amount does not fit.
 * Continuing takes the file away, while a save that is refused stays in place for the player.
 */
#include "store/saved_game.h"

#include <gtest/gtest.h>

#include "game/main_flow.h"
#include "game/round_fixture.h"
#include "game/settlement.h"
#include "game/turn.h"
#include "store/record_file.h"
#include "support/fakes.h"

namespace vondalix::testing {
namespace {

// A three-seat game quit in round 4: the name of seat 2 is too long for its field and seat 3's
// money too large for 16 bits.
GameSession ThreeSeatGame() {
  GameSession session;
  session.round = 4;
  session.bank = 150;
  session.ante = 10;
  session.playerCount = 3;
  session.Seat(1) = {"Ann", 90};
  session.Seat(2) = {"Bartholomew", 45};
  session.Seat(3) = {"Cy", 40000};
  // The loans, eliminated seats and round wins differ from those of a new game, yet the expected
  // record has no place for them.
  session.roundState.loans.amounts[0] = 20;  // not saved
  session.roundState.loans.borrowers[0] = 2;
  session.roundState.loans.nextFree = 2;
  session.eliminatedSeats[0] = 3;  // not saved
  session.computerRoundWins = 2;   // not saved
  return session;
}

// One byte of tag, four 16-bit numbers and six seats of 9 + 2 bytes make 1 + 8 + 66 = 75. Numbers
// stand low byte first. An amount above 16 bits is capped, not wrapped: 40000 is stored as 32767,
// which is FF 7F.
const Bytes kThreeSeatRecord = {
    0x4E,                                            // "N"
    0x04, 0x00, 0x96, 0x00, 0x0A, 0x00, 0x03, 0x00,  // round 4, bank 150, ante 10, 3 seats
    'A',  'n',  'n',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ', 0x5A, 0x00,  // Ann, 90
    'B',  'a',  'r',  't',  'h',  'o',  'l',  'o',  'm', 0x2D, 0x00,  // Bartholom, 45
    'C',  'y',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ', 0xFF, 0x7F,  // Cy, 32767
    ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ', 0x00, 0x00,  // seat 4 absent
    ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ', 0x00, 0x00,  // seat 5 absent
    ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ', 0x00, 0x00,  // seat 6 absent
};

// A game of `seats` seats whose names are given; the rest are absent.
GameSession Game(int seats, std::initializer_list<std::pair<std::string, int>> players,
                 int round = 7, Money bank = 300, Money ante = 25) {
  GameSession session;
  session.round = round;
  session.bank = bank;
  session.ante = ante;
  session.playerCount = seats;
  int seat = 1;
  // Seats are counted from 1 and filled in the order given. The list does not set playerCount, so
  // `seats` has to match it unless a test wants a mismatch; more than six players would run past
  // the last seat.
  for (const auto& [name, money] : players) session.Seat(seat++) = {name, money};
  return session;
}

// A loadable record with `seats` seats whose names are given; the rest are absent.
Bytes Record(int seats, std::initializer_list<std::pair<std::string, int>> players) {
  return EncodeSaveRecord(Game(seats, players));
}

// A two-seat game of small amounts, with no extension.
GameSession Record2Seats() { return Game(2, {{"Old", 5}, {"Save", 6}}, 2, 40, 4); }

class SavedGameTest : public ::testing::Test {
 protected:
  // Passes no bytes from the start of the game and drops the returned note; the test about another
  // game's save makes the call itself.
  void Offer(const GameSession& session) {
    OfferSaveOnQuit(rig.console, rig.files, kHighlight, session);
  }
  // Loads into the fixture's `loaded`, which begins as a default session, so a name found there
  // afterwards came from the file.
  ContinueOutcome Continue() {
    return ContinueSavedGame(rig.console, rig.files, kHighlight, loaded);
  }
  Bytes& SaveFile() { return rig.files.files[kSavedGameFile]; }

  static constexpr std::int16_t kHighlight = 4;
  Rig rig;
  GameSession loaded;
};

Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  // Takes two digits for each byte, so "4e01" gives 0x4E and 0x01. The bound i + 1 leaves out a
  // lone digit at the end instead of reading past it.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Hand-made saves that play could never write, each with a sound CRC where it has an extension.
// Two seats of 2,147,483,637 and an ante of 2^30: settling round 1 would overflow 32 bits.
const Bytes kOverflowingSave = FromHex(
    "4e01000000ff7f0200416e6e202020202020ff7f426f62202020202020ff7f2020202020202020200000202020"
    "202020202020000020202020202020202000002020202020202020200000565833320000000000000040f5ffff"
    "7ff5ffff7f000000000000000000000000000000002b440e3f");
// Three seats at $0 and an ante of 0 in round 8: no new ante could be typed.
const Bytes kAnteZeroSave = FromHex(
    "4e0800000000000300416e6e2020202020200000426f6220202020202000004379202020202020200000202020"
    "202020202020000020202020202020202000002020202020202020200000");
// A sound game beyond 16 bits: the ante and both seats at 1,234,567, the bank at 0.
const Bytes kSevenDigitSave = FromHex(
    "4e01000000ff7f0200416e6e202020202020ff7f426f62202020202020ff7f2020202020202020200000202020"
    "202020202020000020202020202020202000002020202020202020200000565833320000000087d6120087d612"
    "0087d61200000000000000000000000000000000006ca3d9a2");

// Each check of a loaded game, just inside its limit and just outside, through the encoder.
TEST_F(SavedGameTest, ALoadedGameIsCheckedAtEachLimit) {
  struct Case {
    const char* label;
    void (*change)(GameSession&);
    bool loads;
  };
  // The bound on money covers the seats and the bank together. Without seat 1 the game holds 20 +
  // 10 + 10 = 40 dollars, so kMostMoney - 40 at seat 1 meets the bound and one dollar more breaks
  // it. Two seats of 2,000,000,000 bring the sum to 4,000,000,020, which would wrap to a negative
  // number in 32 bits and slip under the bound, so the sum needs a wider type.
  const Case cases[] = {
      {"2 seats", [](GameSession& g) { g.playerCount = 2; }, true},
      {"1 seat", [](GameSession& g) { g.playerCount = 1; }, false},
      {"6 seats", [](GameSession& g) { g.playerCount = 6; }, true},
      {"7 seats", [](GameSession& g) { g.playerCount = 7; }, false},
      {"a bank of 0", [](GameSession& g) { g.bank = 0; }, true},
      {"a bank of -1", [](GameSession& g) { g.bank = -1; }, false},
      {"a seat at 0", [](GameSession& g) { g.Seat(3).money = 0; }, true},
      {"a seat at -1", [](GameSession& g) { g.Seat(3).money = -1; }, false},
      {"a seat far below 0", [](GameSession& g) { g.Seat(2).money = -2'000'000'000; }, false},
      {"the most money in all", [](GameSession& g) { g.Seat(1).money = kMostMoney - 40; }, true},
      {"one dollar more", [](GameSession& g) { g.Seat(1).money = kMostMoney - 39; }, false},
      {"a bank at the bound", [](GameSession& g) { g.bank = kMostMoney; }, false},
      {"amounts whose sum passes 2^31",
       [](GameSession& g) { g.Seat(1).money = g.Seat(2).money = 2'000'000'000; }, false},
      {"an ante of 1", [](GameSession& g) { g.ante = 1; }, true},
      {"an ante of 0", [](GameSession& g) { g.ante = 0; }, false},
      {"round 1", [](GameSession& g) { g.round = 1; }, true},
      {"round 0", [](GameSession& g) { g.round = 0; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // 30 + 20 + 10 dollars at the seats and 10 in the bank: 70 in all.
    GameSession game =
        Game(6, {{"Ann", 30}, {"Bob", 20}, {"Cy", 10}, {"Di", 0}, {"Ed", 0}, {"Flo", 0}}, 7, 10, 5);
    c.change(game);
    GameSession loaded;
    // A marker for the refused cases: a decoder that filled the session before its checks were
    // done would overwrite this name.
    loaded.Seat(1).name = "untouched";
    // The check on its own and the decoder have to agree, so a limit changed in one place shows up
    // here.
    EXPECT_EQ(IsPlayableGame(game), c.loads);
    EXPECT_EQ(DecodeSavedGame(EncodeSavedGame(game), loaded), c.loads);
    EXPECT_EQ(loaded.Seat(1).name, c.loads ? "Ann" : "untouched");
  }
}

// Amounts beyond 16 bits are what the extension is for: such a game loads and plays, and each
// amount it rewrites leaves nothing of a longer one before it.
TEST_F(SavedGameTest, AGameOfSevenDigitAmountsLoadsAndItsRoundLeavesOneNumberPerCell) {
  SaveFile() = kSevenDigitSave;
  ASSERT_EQ(Continue(), ContinueOutcome::Loaded);
  EXPECT_EQ(loaded.ante, 1234567);
  EXPECT_EQ(loaded.Seat(1).money, 1234567);
  EXPECT_EQ(loaded.Seat(2).money, 1234567);

  StartGame(rig.context, loaded);
  PerfectTurn(rig, Seat::Human);
  BeatenTurn(rig, Seat::Human);
  ASSERT_EQ(PlayRoundTurns(rig.context, loaded), TurnOutcome::TurnDone);
  ASSERT_EQ(SettleRound(rig.context, loaded), SettleOutcome::Settled);

  // Seat 1 keeps its 1234567 and wins as much from seat 2, which makes 2469134 and leaves seat 2
  // with 0. The fields are compared to their full width, because a 0 written over seven digits
  // without blanking the rest would read as 0 followed by old digits.
  EXPECT_EQ(rig.Text(7, 22, 33), " 2469134    ");
  EXPECT_EQ(rig.Text(8, 22, 33), " 0          ");
  EXPECT_EQ(rig.Text(5, 63, 75), " 246913      ");
  EXPECT_EQ(rig.Text(4, 39, 50), " 0          ") << "the bank, untouched by this round";
}

TEST_F(SavedGameTest, AThreeSeatGameIsSavedByteForByte) {
  EXPECT_EQ(EncodeSaveRecord(ThreeSeatGame()), kThreeSeatRecord);
  rig.keys.Type("Y");
  Offer(ThreeSeatGame());
  const Bytes& file = SaveFile();
  // Stops the test if the file is too short, since the comparison below takes its first 75 bytes.
  // Those must equal the plain record: the extension is added behind it and changes nothing in it.
  ASSERT_EQ(file.size(), save_extension::kEnd) << "seat 3's 40000 needs the extension";
  EXPECT_EQ(Bytes(file.begin(), file.begin() + save_record::kLength), kThreeSeatRecord);
}

// A two-seat game whose seat 1 went beyond 16 bits: a save of 32767 and five antes won.
GameSession LargeGame() { return Game(2, {{"Ann", 52767}, {"Bob", 10}}, 3, 200, 20); }

TEST_F(SavedGameTest, AnAmountBeyond16BitsIsKeptInTheExtension) {
  const Bytes file = EncodeSavedGame(LargeGame());
  // The 75 bytes of the record and 40 of extension: 4 for the tag, 4 each for the bank and the
  // ante, 6 * 4 for the seats and 4 for the CRC.
  ASSERT_EQ(file.size(), std::size_t{115});
  EXPECT_EQ(GetInt16(file, save_record::MoneyOffset(1)), 32767) << "the record stays capped";
  const Bytes extension(file.begin() + save_record::kLength, file.end());
  // Amounts take 32 bits, low byte first: 52767 is 0xCE1F and is stored as 1F CE 00 00. The
  // sixteen zero bytes after Bob are the absent seats 3 to 6, which keep their places so that the
  // CRC stands at a fixed offset.
  EXPECT_EQ(extension,
            (Bytes{
                'V',  'X',  '3',  '2',   // tag
                0xC8, 0x00, 0x00, 0x00,  // bank 200
                0x14, 0x00, 0x00, 0x00,  // ante 20
                0x1F, 0xCE, 0x00, 0x00,  // Ann 52767
                0x0A, 0x00, 0x00, 0x00,  // Bob 10
                0,    0,    0,    0,    0, 0, 0,    0,    0,    0,
                0,    0,    0,    0,    0, 0, 0x60, 0x81, 0x80, 0x49,  // CRC-32 of all before it
            }));

  struct Case {
    const char* label;
    GameSession session;
    std::size_t size;
  };
  // Puts the bank and the ante beyond 32767 as well, so that all three kinds of amount have to
  // come back from the extension.
  GameSession bigBank = ThreeSeatGame();
  bigBank.bank = 100000;
  bigBank.ante = 40000;
  const Case cases[] = {
      {"a seat of 52767", LargeGame(), 115},
      {"three seats, one of 40000", ThreeSeatGame(), 115},
      {"the bank and the ante", bigBank, 115},
      {"everything within 16 bits", Record2Seats(), 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    fresh.keys.Type("Y");
    OfferSaveOnQuit(fresh.console, fresh.files, kHighlight, c.session);
    EXPECT_EQ(fresh.files.files[kSavedGameFile].size(), c.size);
    GameSession session;
    ASSERT_EQ(ContinueSavedGame(fresh.console, fresh.files, kHighlight, session),
              ContinueOutcome::Loaded);
    // Compares with the amounts before saving, not with the capped ones: a load from the record
    // alone would give 32767 for the seat of 52767. Names are left out because the record cuts
    // them to nine characters.
    EXPECT_EQ(session.bank, c.session.bank);
    EXPECT_EQ(session.ante, c.session.ante);
    for (int seat = 1; seat <= kSeatCount; ++seat) {
      EXPECT_EQ(session.Seat(seat).money, c.session.Seat(seat).money) << seat;
    }
  }
}

TEST_F(SavedGameTest, ADamagedExtensionLoadsFromTheRecordAlone) {
  const Bytes sound = EncodeSavedGame(LargeGame());
  // Each case gets its own copy of the sound file with one change made to it, so the cases do not
  // build on one another.
  auto damaged = [&](auto change) {
    Bytes file = sound;
    change(file);
    return file;
  };
  // Computes the CRC again over everything before it, the record included. The changed file then
  // passes that check, and what remains to refuse the extension is the comparison of its amounts
  // with the record.
  auto resealed = [](Bytes& file) {
    PutInt32(file, save_extension::kCrcOffset,
             static_cast<std::int32_t>(Crc32(file, 0, save_extension::kCrcOffset)));
  };
  struct Case {
    const char* label;
    Bytes file;
  };
  // The extension may go beyond a record field only where that field stands at its cap of 32767.
  // Seat 2 has 10 in the record, so neither 70000 in the extension nor a record changed to 11
  // against the extension's 10 is accepted, even under a matching CRC.
  const Case cases[] = {
      {"another tag", damaged([](Bytes& f) { f[save_extension::kTagOffset] = 'W'; })},
      {"a wrong CRC", damaged([](Bytes& f) { f[save_extension::kCrcOffset] ^= 1; })},
      {"an amount changed", damaged([](Bytes& f) { f[save_extension::MoneyOffset(1)] ^= 1; })},
      {"cut short", Bytes(sound.begin(), sound.end() - 1)},
      // A sound CRC over amounts that the record's capped fields do not match.
      {"the record disagrees", damaged([&](Bytes& f) {
         PutInt16(f, save_record::MoneyOffset(2), 11);
         resealed(f);
       })},
      {"an amount the record holds exactly", damaged([&](Bytes& f) {
         PutInt32(f, save_extension::MoneyOffset(2), 70000);
         resealed(f);
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameSession session;
    ASSERT_TRUE(DecodeSavedGame(c.file, session));
    EXPECT_EQ(session.Seat(1).money, 32767);
    // The expected amount is read from the case's own file, since one case changes the record to
    // 11 and the others leave it at 10. Seat 1 shows the cost of losing the extension: 32767 in
    // place of 52767.
    EXPECT_EQ(session.Seat(2).money, GetInt16(c.file, save_record::MoneyOffset(2)));
    EXPECT_EQ(session.bank, 200);
  }
}

// The earlier file is 40 bytes longer than the new one. A save that wrote over its start without
// shortening it would leave the old extension behind the new record, so the size is checked along
// with the bytes.
TEST_F(SavedGameTest, AnOrdinarySaveLeavesNothingOfAnEarlierExtension) {
  SaveFile() = EncodeSavedGame(LargeGame());
  rig.keys.Type("Y");
  Offer(Record2Seats());
  EXPECT_EQ(SaveFile(), EncodeSaveRecord(Record2Seats()));
  ASSERT_EQ(SaveFile().size(), save_record::kLength);
  ASSERT_EQ(Continue(), ContinueOutcome::Loaded);
  EXPECT_EQ(loaded.Seat(1).money, 5);
}

TEST_F(SavedGameTest, EveryAnswerButNSaves) {
  struct Case {
    const char* label;
    Key key;
    bool saves;
  };
  // Saving is the default, so that a stray key cannot lose a game: Enter, Esc, another letter and
  // even a function key count as yes, and n in either case is the one way to decline.
  const Case cases[] = {
      {"Y", Key::Char('Y'), true},
      {"y", Key::Char('y'), true},
      {"Enter", Key::Char(keys::kEnter), true},
      {"Esc", Key::Char(keys::kEscape), true},
      {"q", Key::Char('q'), true},
      {"F1", Key::Extended(keys::kF1), true},
      {"n", Key::Char('n'), false},
      {"N", Key::Char('N'), false},
  };
  const Bytes earlier = Record(2, {{"Old", 5}, {"Save", 6}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    fresh.files.files[kSavedGameFile] = earlier;
    fresh.keys.Press(c.key);
    OfferSaveOnQuit(fresh.console, fresh.files, kHighlight, ThreeSeatGame());
    // This is the last screen presented, the one the player had while the key was awaited. The
    // clearing after N shows in the console's cells instead, which is why the check further down
    // reads the rig and not this screen.
    const Screen& asked = fresh.presenter.last;
    EXPECT_EQ(asked.Text(16, 1, 17), "Save game (Y/N)? ");
    EXPECT_EQ(asked.At(16, 1).fg, kHighlight);
    EXPECT_EQ(fresh.files.files[kSavedGameFile],
              c.saves ? EncodeSavedGame(ThreeSeatGame()) : earlier);
    // N clears the question; a save leaves it standing.
    EXPECT_EQ(fresh.Text(16, 1, 16), c.saves ? "Save game (Y/N)?" : std::string(16, ' '));
  }
}

TEST_F(SavedGameTest, AFailedSaveSaysSoWaitsForAKeyAndKeepsTheEarlierSave) {
  struct Case {
    const char* label;
    void (*breakIt)(MemoryFileSystem&);
    const char* message;
  };
  const Case cases[] = {
      {"read-only", [](MemoryFileSystem& f) { f.failWrites = true; },
       "Game NOT saved: Permission denied"},
      {"disk full", [](MemoryFileSystem& f) { f.replaceError = "No space left on device"; },
       "Game NOT saved: No space left on device"},
      {"unreadable", [](MemoryFileSystem& f) { f.unreadable.insert(kSavedGameFile); },
       "Game NOT saved: Input/output error"},
      {"not a regular file", [](MemoryFileSystem& f) { f.notRegular.insert(kSavedGameFile); },
       "Game NOT saved: display.rdb is not a regular file"},
  };
  const Bytes earlier = Record(2, {{"Old", 5}, {"Save", 6}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    fresh.files.files[kSavedGameFile] = earlier;
    c.breakIt(fresh.files);
    // The y answers the question and the x dismisses the message. If the message did not wait, the
    // x would be left in the script.
    fresh.keys.Type("yx");
    OfferSaveOnQuit(fresh.console, fresh.files, kHighlight, ThreeSeatGame());
    EXPECT_TRUE(fresh.keys.script.empty()) << "the message waits for a key";
    std::string message = c.message;
    EXPECT_EQ(fresh.presenter.last.Text(16, 1, message.size() + 1), message + " ");
    EXPECT_EQ(fresh.At(16, 1).fg, kHighlight);
    // A failed save must not cost the player the one before it, so the old bytes have to be there
    // in full whatever the fault was.
    EXPECT_EQ(fresh.files.files[kSavedGameFile], earlier);
  }
}

// Starts without a save, so a file found afterwards, even an empty one, could only come from the
// failed attempt.
TEST_F(SavedGameTest, ASaveInAReadOnlyDirectoryLeavesNoFile) {
  rig.files.failWrites = true;
  rig.keys.Type("yx");
  Offer(ThreeSeatGame());
  EXPECT_EQ(rig.Text(16, 1, 33), "Game NOT saved: Permission denied");
  EXPECT_FALSE(rig.files.Exists(kSavedGameFile));
}

TEST_F(SavedGameTest, ContinuingRestoresTheGameAndDeletesTheFile) {
  // The record is laid down without an extension, so what it cut or capped stays so: the name
  // comes back as Bartholom and seat 3 with 32767 dollars.
  SaveFile() = kThreeSeatRecord;
  ASSERT_EQ(Continue(), ContinueOutcome::Loaded);
  EXPECT_FALSE(rig.files.Exists(kSavedGameFile));
  EXPECT_EQ(loaded.round, 4);
  EXPECT_EQ(loaded.bank, 150);
  EXPECT_EQ(loaded.ante, 10);
  EXPECT_EQ(loaded.playerCount, 3);
  EXPECT_EQ(loaded.Seat(1).name, "Ann");
  EXPECT_EQ(loaded.Seat(1).money, 90);
  EXPECT_EQ(loaded.Seat(2).name, "Bartholom");
  EXPECT_EQ(loaded.Seat(2).money, 45);
  EXPECT_EQ(loaded.Seat(3).name, "Cy");
  EXPECT_EQ(loaded.Seat(3).money, 32767);
  for (int seat = 4; seat <= 6; ++seat) {
    EXPECT_EQ(loaded.Seat(seat).name, "");
    EXPECT_EQ(loaded.Seat(seat).money, 0);
  }
  // Marks the bank as given. The call of StartGame below depends on it to keep the saved 150.
  EXPECT_TRUE(loaded.bankFixed);
  EXPECT_EQ(loaded.kind, GameKind::MultiPlayer);

  StartGame(rig.context, loaded);
  EXPECT_EQ(loaded.bank, 150) << "the saved bank is kept";
  // None of this is in the file, so StartGame has to set it up afresh: no loans, with the first
  // place free, and nobody eliminated. The opponents left follow from the seats: 3 - 1 = 2.
  EXPECT_EQ(loaded.computerRoundWins, 0);
  EXPECT_EQ(loaded.roundState.loans.nextFree, 1);
  EXPECT_EQ(loaded.roundState.loans.borrowers, (std::array<int, 5>{}));
  EXPECT_EQ(loaded.eliminatedSeats, (std::array<int, 5>{}));
  EXPECT_EQ(loaded.opponentsLeft, 2);
}

// Every seat of a full table comes back, the last one included, with amounts within 16 bits
// and with one beyond them (kept in the extension).
TEST_F(SavedGameTest, ASixSeatGameComesBackWithItsSixthSeat) {
  // The first amount fits the record and the second is above 32767, so the sixth seat is the last
  // one read in both forms of the file.
  const Money sixthSeats[] = {60, 45000};
  for (Money sixth : sixthSeats) {
    SCOPED_TRACE(sixth);
    Rig fresh;
    const GameSession six =
        Game(6, {{"Ann", 10}, {"Bob", 20}, {"Cy", 30}, {"Dee", 40}, {"Ed", 50}, {"Fay", sixth}});
    fresh.keys.Type("Y");
    OfferSaveOnQuit(fresh.console, fresh.files, kHighlight, six);
    GameSession session;
    ASSERT_EQ(ContinueSavedGame(fresh.console, fresh.files, kHighlight, session),
              ContinueOutcome::Loaded);
    EXPECT_EQ(session.playerCount, 6);
    for (int seat = 1; seat <= kSeatCount; ++seat) {
      // These names have at most nine characters, so they must come back unchanged.
      EXPECT_EQ(session.Seat(seat).name, six.Seat(seat).name) << "seat " << seat;
      EXPECT_EQ(session.Seat(seat).money, six.Seat(seat).money) << "seat " << seat;
    }
  }
}

TEST_F(SavedGameTest, LoadingStopsAtTheFirstBlankSeatFromSeat3On) {
  // Seat 3 saved without a name: seat 4 is not restored either.
  GameSession session;
  session.round = 2;
  session.ante = 5;
  session.playerCount = 4;
  session.Seat(1) = {"Ann", 10};
  session.Seat(2) = {"Bob", 20};
  session.Seat(3) = {"", 30};
  session.Seat(4) = {"Dee", 40};
  // The record keeps seat 4 in its own place, but for the nameless seat 3 it holds 0 in place of
  // the 30 dollars. That seat 4 is missing after loading is therefore the doing of the loader,
  // which takes a blank name as the end of the list.
  Bytes record = EncodeSaveRecord(session);
  EXPECT_EQ(GetText(record, save_record::NameOffset(3), 9), std::string(9, ' '));
  EXPECT_EQ(GetInt16(record, save_record::MoneyOffset(3)), 0);
  EXPECT_EQ(GetText(record, save_record::NameOffset(4), 9), "Dee      ");

  SaveFile() = record;
  ASSERT_EQ(Continue(), ContinueOutcome::Loaded);
  // The count is taken from the file as it stands and is not lowered to the two seats that were
  // restored.
  EXPECT_EQ(loaded.playerCount, 4);
  EXPECT_EQ(loaded.Seat(2).name, "Bob");
  EXPECT_EQ(loaded.Seat(3).name, "");
  EXPECT_EQ(loaded.Seat(4).name, "");
  EXPECT_EQ(loaded.Seat(4).money, 0);
}

TEST_F(SavedGameTest, SeatOneNamedDrNoMakesAGameAgainstTheComputer) {
  struct Case {
    std::string seat1;
    GameKind kind;
  };
  // The name is compared after it was cut to nine characters: "Dr. Nobody" is stored as "Dr.
  // Nobod", which still differs from "Dr. No". Case matters, and a leading blank is kept, so the
  // last two are ordinary players.
  const Case cases[] = {
      {"Dr. No", GameKind::VersusComputer},
      {"Dr. Nobody", GameKind::MultiPlayer},
      {"dr. no", GameKind::MultiPlayer},
      {" Dr. No", GameKind::MultiPlayer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seat1);
    Rig fresh;
    GameSession session;
    fresh.files.files[kSavedGameFile] = Record(2, {{c.seat1, 100}, {"Eve", 100}});
    ASSERT_EQ(ContinueSavedGame(fresh.console, fresh.files, kHighlight, session),
              ContinueOutcome::Loaded);
    EXPECT_EQ(session.kind, c.kind);
    EXPECT_TRUE(session.bankFixed);
  }
}

TEST_F(SavedGameTest, WithoutASavedGameTheTitleIsRedrawnAndAnEmptyFileLeftBehind) {
  // The second pass starts from the empty file of the first. No bytes at all mean that there is no
  // saved game, whereas a file of a few bytes is reported as unreadable, so looking for a save
  // once must not bring up an error the next time.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    rig.console.MoveCursor(20, 1);
    rig.console.PutText("left over");
    EXPECT_EQ(Continue(), ContinueOutcome::NoSavedGame);
    EXPECT_EQ(SaveFile(), Bytes{});
    EXPECT_EQ(rig.Text(20, 1, 9), "         ") << "the screen was cleared";
    EXPECT_EQ(rig.console.foreground(), 3) << "the title screen leaves colour 3";
  }
}

TEST_F(SavedGameTest, ASavedGameThatCannotBeReadIsReportedAndKept) {
  // The counts are written straight into an encoded record, so everything else in it stays sound
  // and the number of seats is the one reason to refuse it. Taken as it is, 99 or 7 would lead
  // past the six seats of a session.
  Bytes seats99 = Record(2, {{"Ann", 1}, {"Bob", 2}});
  PutInt16(seats99, save_record::kPlayerCountOffset, 99);
  Bytes seatsMinus3 = seats99;
  PutInt16(seatsMinus3, save_record::kPlayerCountOffset, -3);
  Bytes seats7 = seats99;
  PutInt16(seats7, save_record::kPlayerCountOffset, 7);
  Bytes oneSeat = seats99;
  PutInt16(oneSeat, save_record::kPlayerCountOffset, 1);
  struct Case {
    const char* label;
    Bytes file;
  };
  const Case cases[] = {
      {"3 bytes", {0x4E, 0x04, 0x00}},
      {"74 bytes", Bytes(kThreeSeatRecord.begin(), kThreeSeatRecord.end() - 1)},
      {"99 seats", seats99},
      {"-3 seats", seatsMinus3},
      {"7 seats", seats7},
      {"1 seat", oneSeat},
      // Hand-made saves that play could not write.
      {"amounts that overflow when settled", kOverflowingSave},
      {"an ante of 0", kAnteZeroSave},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    GameSession session;
    fresh.files.files[kSavedGameFile] = c.file;
    fresh.keys.Type("x");
    EXPECT_EQ(ContinueSavedGame(fresh.console, fresh.files, kHighlight, session),
              ContinueOutcome::Unreadable);
    EXPECT_TRUE(fresh.keys.script.empty()) << "the message waits for a key";
    // The message is looked for on the last screen presented before the key was taken, because the
    // console has been redrawn by the time the call returns.
    EXPECT_EQ(
        fresh.presenter.last.Text(16, 1, 80),
        "Saved game cannot be read; it is kept as it is. Press any key." + std::string(18, ' '));
    EXPECT_EQ(fresh.presenter.last.At(16, 1).fg, kHighlight);
    EXPECT_EQ(fresh.Text(16), std::string(80, ' ')) << "then the screen is redrawn";
    EXPECT_EQ(fresh.files.files[kSavedGameFile], c.file);
    // The session must still be a default one: nothing of a refused file may reach a game that is
    // started next.
    EXPECT_EQ(session.playerCount, 0);
    EXPECT_EQ(session.ante, 0);
    EXPECT_EQ(session.Seat(1).name, "");
  }
}

TEST_F(SavedGameTest, ASavedGameFileThatCannotBeReadIsReportedAndKept) {
  for (const ReadFault& fault : kReadFaults) {
    SCOPED_TRACE(fault.label);
    Rig fresh;
    GameSession session;
    // The record itself is sound, so the refusal comes from reading the file and not from what it
    // holds. The player gets the same message as for a damaged save, and the file is kept here
    // too.
    fresh.files.files[kSavedGameFile] = kThreeSeatRecord;
    fault.breakIt(fresh.files, kSavedGameFile);
    fresh.keys.Type("x");
    EXPECT_EQ(ContinueSavedGame(fresh.console, fresh.files, kHighlight, session),
              ContinueOutcome::Unreadable);
    EXPECT_EQ(
        fresh.presenter.last.Text(16, 1, 80),
        "Saved game cannot be read; it is kept as it is. Press any key." + std::string(18, ' '));
    EXPECT_EQ(fresh.files.files[kSavedGameFile], kThreeSeatRecord);
    EXPECT_EQ(session.playerCount, 0);
  }
}

TEST_F(SavedGameTest, BytesBeyondTheRecordDoNotStopTheLoading) {
  // One byte more than the record is too short for an extension, so the game loads from the record
  // alone. The file counts as taken all the same and is removed.
  Bytes file = kThreeSeatRecord;
  file.push_back(0x99);
  SaveFile() = file;
  ASSERT_EQ(Continue(), ContinueOutcome::Loaded);
  EXPECT_EQ(loaded.Seat(3).name, "Cy");
  EXPECT_FALSE(rig.files.Exists(kSavedGameFile));
}

// The first name is five bytes that a terminal would take as an order to clear the screen and ring
// the bell, and the second has bytes above 0x7F, which are negative where char is signed. Both are
// shorter than nine bytes, so they must come back without being cut or cleaned.
TEST_F(SavedGameTest, NamesKeepTheirBytes) {
  // Whatever a name holds reaches the screen only through the console's cells.
  SaveFile() = Record(2, {{"\x1b[2J\x07", 10}, {"\xe9t\xe9", 10}});
  ASSERT_EQ(Continue(), ContinueOutcome::Loaded);
  EXPECT_EQ(loaded.Seat(1).name, "\x1b[2J\x07");
  EXPECT_EQ(loaded.Seat(2).name, "\xe9t\xe9");
}

TEST_F(SavedGameTest, AGameContinuedInAReadOnlyDirectoryIsReportedAndStillPlayed) {
  SaveFile() = kThreeSeatRecord;
  // The directory still lets the save be read but not removed. The player is told, since the same
  // game could be continued a second time, and the outcome stays Loaded because the session is
  // complete.
  rig.files.failWrites = true;
  rig.keys.Type("x");
  EXPECT_EQ(Continue(), ContinueOutcome::Loaded);
  EXPECT_TRUE(rig.keys.script.empty()) << "the message waits for a key";
  const std::string message = "Saved game could not be removed: Permission denied";
  EXPECT_EQ(rig.presenter.last.Text(16, 1, message.size()), message);
  EXPECT_EQ(rig.presenter.last.At(16, 1).fg, kHighlight);
  EXPECT_EQ(loaded.Seat(1).name, "Ann");
  EXPECT_TRUE(rig.files.Exists(kSavedGameFile));

  // The board is then drawn over the message, and the game goes on.
  StartGame(rig.context, loaded);
  EXPECT_EQ(rig.Text(16, 1, 10), std::string(10, ' '));
}

TEST_F(SavedGameTest, ContinueTakesTheSaveUnderItsLockSoThatOnlyOneGameLoadsIt) {
  // Another game presses C at the same moment, takes the lock first and loads the save.
  SaveFile() = Record(2, {{"Ann", 20}, {"Bob", 20}});
  // The lock comes free at the second try, and the hook removes the file during the wait. A game
  // that had read the save before it held the lock would load it a second time; reading it
  // afterwards finds nothing and ends as if there were no save.
  rig.files.lockHeldElsewhere = true;
  rig.files.freeLockAfterTries = 2;
  rig.files.whileWaitingForLock = [this] { rig.files.files.erase(kSavedGameFile); };

  EXPECT_EQ(Continue(), ContinueOutcome::NoSavedGame);
  EXPECT_FALSE(rig.files.Locked(kSavedGameFile)) << "released afterwards";
  EXPECT_TRUE(loaded.Seat(1).name.empty());
}

TEST_F(SavedGameTest, ASaveThatReplacesAnotherGamesSaveSaysWhoseItWas) {
  // Stands for the save as it was when this game began. Comparing it with the file found under the
  // lock is what tells another game's save from the one already known.
  const Bytes atStart = Record(2, {{"Old", 5}, {"Save", 6}});
  struct Case {
    const char* label;
    std::optional<Bytes> meanwhile;  // what another game saved while this one played
    std::optional<std::string> note;
  };
  // A note is due only where somebody's save is lost. The same bytes as at the start give none,
  // and neither does an empty file, although it differs from the start, because it holds no game.
  // Three names are joined as "Cy, Dee and Eve".
  const Case cases[] = {
      {"nothing saved meanwhile", std::nullopt, std::nullopt},
      {"another game saved", Record(3, {{"Cy", 9}, {"Dee", 9}, {"Eve", 9}}),
       "this save replaced the saved game of Cy, Dee and Eve, which another game had saved "
       "meanwhile"},
      {"removed meanwhile (continued elsewhere)", Bytes{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    fresh.files.files[kSavedGameFile] = atStart;
    // The other game saves just before this one gets the lock.
    if (c.meanwhile) {
      // Captures by reference, which holds because the rig and the case both outlive the call that
      // runs the hook.
      fresh.files.whileWaitingForLock = [&fresh, &c] {
        fresh.files.files[kSavedGameFile] = *c.meanwhile;
      };
    }
    fresh.keys.Type("y");
    const std::optional<std::string> note =
        OfferSaveOnQuit(fresh.console, fresh.files, kHighlight, ThreeSeatGame(), atStart);
    EXPECT_EQ(note, c.note);
    // This game is saved in all three cases; the note reports the replacement and does not prevent
    // it.
    EXPECT_EQ(fresh.files.files[kSavedGameFile], EncodeSavedGame(ThreeSeatGame()));
    EXPECT_EQ(fresh.files.unlockedReplacements[kSavedGameFile], 0) << "saved under the lock";
  }
}

}  // namespace
}  // namespace vondalix::testing
