#include "store/saved_game.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <optional>

#include "store/record_file.h"
#include "ui/colours.h"
#include "ui/message_line.h"
#include "ui/title_screen.h"

namespace vondalix {
namespace {

constexpr int kMinSeats = 2;
constexpr int kMessageWidth = 79;  // the message line's columns

const std::string kAbsentName(save_record::kNameWidth, ' ');

void ShowMessageAndWait(Console& console, std::int16_t highlightColour, std::string text) {
  ClearMessageLine(console);
  console.SetColour(highlightColour);
  console.MoveCursor(kMessageRow, 1);
  if (text.size() > kMessageWidth) text.resize(kMessageWidth);
  console.PutText(text);
  console.NewLine();
  (void)console.WaitKey();
}

// Seats 1 and 2, then those from 3 on up to the first whose name field is all blanks.
int StoredSeats(const Bytes& record) {
  int seats = 2;
  while (seats < kSeatCount && GetText(record, save_record::NameOffset(seats + 1),
                                       save_record::kNameWidth) != kAbsentName) {
    ++seats;
  }
  return seats;
}

// The amounts of a save, in the order the extension holds them.
struct Amounts {
  Money bank = 0;
  Money ante = 0;
  std::array<Money, kSeatCount> seats{};
};

Amounts AmountsOf(const GameSession& session) {
  Amounts amounts{session.bank, session.ante, {}};
  for (int seat = 1; seat <= kSeatCount; ++seat) {
    const Player& player = session.Seat(seat);
    amounts.seats[seat - 1] = seat > 2 && player.name.empty() ? 0 : player.money;
  }
  return amounts;
}

std::int16_t Capped(Money amount) {
  return static_cast<std::int16_t>(std::clamp<Money>(
      amount, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// The exact amounts of a file's extension, when it has a sound one that agrees with the
// record before it.
std::optional<Amounts> ExtensionAmounts(const Bytes& file) {
  using namespace save_extension;
  if (file.size() < kEnd) return std::nullopt;
  if (!std::equal(std::begin(kTag), std::end(kTag), file.begin() + kTagOffset)) return {};
  if (static_cast<std::uint32_t>(GetInt32(file, kCrcOffset)) != Crc32(file, 0, kCrcOffset)) {
    return std::nullopt;
  }
  Amounts amounts{GetInt32(file, kBankOffset), GetInt32(file, kAnteOffset), {}};
  bool agrees = GetInt16(file, save_record::kBankOffset) == Capped(amounts.bank) &&
                GetInt16(file, save_record::kAnteOffset) == Capped(amounts.ante);
  for (int seat = 1; seat <= kSeatCount; ++seat) {
    amounts.seats[seat - 1] = GetInt32(file, MoneyOffset(seat));
    agrees =
        agrees && GetInt16(file, save_record::MoneyOffset(seat)) == Capped(amounts.seats[seat - 1]);
  }
  if (!agrees) return std::nullopt;
  return amounts;
}

}  // namespace

Bytes EncodeSaveRecord(const GameSession& session) {
  using namespace save_record;
  Bytes record(kLength, 0);
  record[kMarkerOffset] = kMarker;
  PutInt16(record, kRoundOffset, session.round);
  PutInt16(record, kBankOffset, session.bank);
  PutInt16(record, kAnteOffset, session.ante);
  PutInt16(record, kPlayerCountOffset, session.playerCount);
  for (int seat = 1; seat <= kSeatCount; ++seat) {
    const Player& player = session.Seat(seat);
    bool absent = seat > 2 && player.name.empty();
    PutText(record, NameOffset(seat), kNameWidth, absent ? kAbsentName : player.name);
    PutInt16(record, MoneyOffset(seat), absent ? 0 : player.money);
  }
  return record;
}

void DecodeSaveRecord(const Bytes& record, GameSession& session) {
  using namespace save_record;
  session.round = GetInt16(record, kRoundOffset);
  session.bank = GetInt16(record, kBankOffset);
  session.ante = GetInt16(record, kAnteOffset);
  session.playerCount = GetInt16(record, kPlayerCountOffset);
  const int seats = StoredSeats(record);
  for (int seat = 1; seat <= seats; ++seat) {
    session.Seat(seat).name = TrimTrailingBlanks(GetText(record, NameOffset(seat), kNameWidth));
    session.Seat(seat).money = GetInt16(record, MoneyOffset(seat));
  }
  session.bankFixed = true;
  session.kind =
      session.Seat(1).name == kComputerName ? GameKind::VersusComputer : GameKind::MultiPlayer;
}

Bytes EncodeSavedGame(const GameSession& session) {
  using namespace save_extension;
  Bytes file = EncodeSaveRecord(session);
  const Amounts amounts = AmountsOf(session);
  bool fits = Capped(amounts.bank) == amounts.bank && Capped(amounts.ante) == amounts.ante;
  for (Money money : amounts.seats) fits = fits && Capped(money) == money;
  if (fits) return file;

  file.insert(file.end(), std::begin(kTag), std::end(kTag));
  PutInt32(file, kBankOffset, amounts.bank);
  PutInt32(file, kAnteOffset, amounts.ante);
  for (int seat = 1; seat <= kSeatCount; ++seat) {
    PutInt32(file, MoneyOffset(seat), amounts.seats[seat - 1]);
  }
  PutInt32(file, kCrcOffset, static_cast<std::int32_t>(Crc32(file, 0, kCrcOffset)));
  return file;
}

// Only a whole record with a number of seats the game can play is loaded; anything else may
// be a file of some other program or a damaged save, and is left for the player to look at.
bool DecodeSavedGame(const Bytes& file, GameSession& session) {
  if (file.size() < save_record::kLength) return false;
  int seats = GetInt16(file, save_record::kPlayerCountOffset);
  if (seats < kMinSeats || seats > kSeatCount) return false;
  const Bytes record(file.begin(), file.begin() + save_record::kLength);
  DecodeSaveRecord(record, session);
  if (std::optional<Amounts> exact = ExtensionAmounts(file)) {
    session.bank = exact->bank;
    session.ante = exact->ante;
    const int stored = StoredSeats(record);
    for (int seat = 1; seat <= stored; ++seat) {
      session.Seat(seat).money = exact->seats[seat - 1];
    }
  }
  return true;
}

IoStatus SaveGame(FileSystem& files, const GameSession& session) {
  // Only what this save holds is written: nothing of an earlier file may survive it.
  ReadResult earlier = files.Read(kSavedGameFile);
  if (!earlier.status.ok) return earlier.status;
  return files.Replace(kSavedGameFile, EncodeSavedGame(session));
}

void OfferSaveOnQuit(Console& console, FileSystem& files, std::int16_t highlightColour,
                     const GameSession& session) {
  ClearMessageLine(console);
  console.SetColour(highlightColour);
  console.MoveCursor(kMessageRow, 1);
  console.PutText("Save game (Y/N)?");
  console.NewLine();
  Key answer = console.WaitKey();
  if (answer.IsLetter('N')) {
    ClearMessageLine(console);
    return;
  }

  IoStatus saved = SaveGame(files, session);
  if (!saved.ok) ShowMessageAndWait(console, highlightColour, "Game NOT saved: " + saved.error);
}

ContinueOutcome ContinueSavedGame(Console& console, FileSystem& files, std::int16_t highlightColour,
                                  GameSession& session) {
  // A missing file that cannot be created is simply no saved game.
  (void)files.CreateIfMissing(kSavedGameFile);
  ReadResult read = files.Read(kSavedGameFile);
  console.ClearScreen();
  if (read.status.ok && read.bytes.empty()) {
    ShowTitleScreen(console);
    return ContinueOutcome::NoSavedGame;
  }
  GameSession loaded = session;
  if (!read.status.ok || !DecodeSavedGame(read.bytes, loaded)) {
    ShowMessageAndWait(console, highlightColour, "Saved game cannot be read; it is kept as it is.");
    console.ClearScreen();
    ShowTitleScreen(console);
    return ContinueOutcome::NoSavedGame;
  }
  session = loaded;
  // Should the file stay (a directory the game may not write to), the game is still played,
  // but the player learns that the save could be continued once more.
  if (IoStatus removed = files.Remove(kSavedGameFile); !removed.ok) {
    ShowMessageAndWait(console, highlightColour,
                       "Saved game could not be removed: " + removed.error);
  }
  return ContinueOutcome::Loaded;
}

}  // namespace vondalix
