#include "store/saved_game.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "store/lock_wait.h"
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
  console.Tell(event::SavedGameNotice{text});
  (void)console.WaitKey(PromptOwner::Host(Prompt::Notice));
}

// Seats from 3 on without a name are saved as absent: 9 blanks and no money.
bool IsAbsent(const GameSession& session, int seat) {
  return seat > 2 && session.Seat(seat).name.empty();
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
    amounts.seats[seat - 1] = IsAbsent(session, seat) ? 0 : session.Seat(seat).money;
  }
  return amounts;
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
  bool agrees = GetInt16(file, save_record::kBankOffset) == ClampToInt16(amounts.bank) &&
                GetInt16(file, save_record::kAnteOffset) == ClampToInt16(amounts.ante);
  for (int seat = 1; seat <= kSeatCount; ++seat) {
    amounts.seats[seat - 1] = GetInt32(file, MoneyOffset(seat));
    agrees = agrees && GetInt16(file, save_record::MoneyOffset(seat)) ==
                           ClampToInt16(amounts.seats[seat - 1]);
  }
  if (!agrees) return std::nullopt;
  return amounts;
}

// The record's numbers and its first `seats` seats.
void DecodeSeats(const Bytes& record, int seats, GameSession& session) {
  using namespace save_record;
  session.round = GetInt16(record, kRoundOffset);
  session.bank = GetInt16(record, kBankOffset);
  session.ante = GetInt16(record, kAnteOffset);
  session.playerCount = GetInt16(record, kPlayerCountOffset);
  for (int seat = 1; seat <= seats; ++seat) {
    session.Seat(seat).name = TrimTrailingBlanks(GetText(record, NameOffset(seat), kNameWidth));
    session.Seat(seat).money = GetInt16(record, MoneyOffset(seat));
  }
  session.bankFixed = true;
  session.kind =
      session.Seat(1).name == kComputerName ? GameKind::VersusComputer : GameKind::MultiPlayer;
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
  const Amounts amounts = AmountsOf(session);
  for (int seat = 1; seat <= kSeatCount; ++seat) {
    PutText(record, NameOffset(seat), kNameWidth,
            IsAbsent(session, seat) ? kAbsentName : session.Seat(seat).name);
    PutInt16(record, MoneyOffset(seat), amounts.seats[seat - 1]);
  }
  return record;
}

void DecodeSaveRecord(const Bytes& record, GameSession& session) {
  DecodeSeats(record, StoredSeats(record), session);
}

Bytes EncodeSavedGame(const GameSession& session) {
  using namespace save_extension;
  Bytes file = EncodeSaveRecord(session);
  const Amounts amounts = AmountsOf(session);
  bool fits =
      ClampToInt16(amounts.bank) == amounts.bank && ClampToInt16(amounts.ante) == amounts.ante;
  for (Money money : amounts.seats) fits = fits && ClampToInt16(money) == money;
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

bool IsPlayableGame(const GameSession& session) {
  if (session.playerCount < kMinSeats || session.playerCount > kSeatCount) return false;
  if (session.ante < 1 || session.round < 1 || session.bank < 0) return false;
  // In 64 bits, so that no sum of hostile amounts can overflow on the way.
  std::int64_t total = session.bank;
  for (const Player& player : session.players) {
    if (player.money < 0) return false;
    total += player.money;
  }
  return total <= kMostMoney;
}

// A game that could not come from play may be a file of some other program or a damaged save:
// it is not loaded, and is left for the player to look at.
bool DecodeSavedGame(const Bytes& file, GameSession& session) {
  if (file.size() < save_record::kLength) return false;
  const Bytes record(file.begin(), file.begin() + save_record::kLength);
  const int seats = StoredSeats(record);
  GameSession decoded = session;
  DecodeSeats(record, seats, decoded);
  if (std::optional<Amounts> exact = ExtensionAmounts(file)) {
    decoded.bank = exact->bank;
    decoded.ante = exact->ante;
    for (int seat = 1; seat <= seats; ++seat) {
      decoded.Seat(seat).money = exact->seats[seat - 1];
    }
  }
  if (!IsPlayableGame(decoded)) return false;
  session = std::move(decoded);
  return true;
}

std::string SavedSeats(const Bytes& file) {
  GameSession game;
  if (!DecodeSavedGame(file, game)) return {};
  std::string seats;
  for (int seat = 1; seat <= game.playerCount; ++seat) {
    if (seat > 1) seats += seat == game.playerCount ? " and " : ", ";
    seats += game.Seat(seat).name;
  }
  return seats;
}

LockResult LockSavedGame(Console& console, FileSystem& files) {
  return WaitForLock(console, files, kSavedGameFile,
                     "Waiting for the saved game: display.rdb is locked by another program");
}

Bytes SavedGameNow(FileSystem& files) {
  ReadResult now = files.Read(kSavedGameFile);
  return now.status.ok ? now.bytes : Bytes{};
}

std::string ReplacedSaveNote(const std::string& seats) {
  return "this save replaced the saved game of " + seats +
         ", which another game had saved meanwhile";
}

SaveResult SaveGame(FileSystem& files, const GameSession& session, const Bytes& before) {
  // A file that is there but cannot be read, or is no regular file, may hold what the player
  // wants kept: it is never written over.
  ReadResult earlier = files.Read(kSavedGameFile);
  if (!earlier.status.ok) return {earlier.status, std::nullopt};
  SaveResult result{files.Replace(kSavedGameFile, EncodeSavedGame(session)), std::nullopt};
  if (result.status.ok && !earlier.bytes.empty() && earlier.bytes != before) {
    std::string seats = SavedSeats(earlier.bytes);
    result.replacedSeats = seats.empty() ? "a game that cannot be read" : seats;
  }
  return result;
}

std::optional<std::string> OfferSaveOnQuit(Console& console, FileSystem& files,
                                           std::int16_t highlightColour, const GameSession& session,
                                           const Bytes& before) {
  ClearMessageLine(console);
  console.SetColour(highlightColour);
  console.MoveCursor(kMessageRow, 1);
  constexpr char kQuestion[] = "Save game (Y/N)?";
  console.PutText(kQuestion);
  console.NewLine();
  console.Tell(event::Question{kQuestion});
  Key answer = console.WaitKey(PromptOwner::Host(Prompt::SaveGame));
  if (answer.IsLetter('N')) {
    ClearMessageLine(console);
    return std::nullopt;
  }

  SaveResult saved;
  {
    const LockResult lock = LockSavedGame(console, files);
    saved = SaveGame(files, session, before);
  }
  if (!saved.status.ok) {
    ShowMessageAndWait(console, highlightColour, "Game NOT saved: " + saved.status.error);
    return std::nullopt;
  }
  if (saved.replacedSeats) return ReplacedSaveNote(*saved.replacedSeats);
  return std::nullopt;
}

ContinueOutcome ContinueSavedGame(Console& console, FileSystem& files, std::int16_t highlightColour,
                                  GameSession& session) {
  ReadResult read;
  GameSession loaded = session;
  bool decoded = false;
  IoStatus removed;
  {
    // Held until the file is gone, so that no other game loads the same save; released before
    // any wait for a key. Without it (a lock that fails) the game goes on as it would alone.
    const LockResult lock = LockSavedGame(console, files);
    // A missing file that cannot be created is simply no saved game.
    (void)files.CreateIfMissing(kSavedGameFile);
    read = files.Read(kSavedGameFile);
    decoded = read.status.ok && !read.bytes.empty() && DecodeSavedGame(read.bytes, loaded);
    if (decoded) removed = files.Remove(kSavedGameFile);
  }
  console.ClearScreen();
  if (read.status.ok && read.bytes.empty()) {
    ShowTitleScreen(console);
    return ContinueOutcome::NoSavedGame;
  }
  if (!decoded) {
    ShowMessageAndWait(console, highlightColour,
                       "Saved game cannot be read; it is kept as it is. Press any key.");
    console.ClearScreen();
    ShowTitleScreen(console);
    return ContinueOutcome::Unreadable;
  }
  session = loaded;
  // Should the file stay (a directory the game may not write to), the game is still played,
  // but the player learns that the save could be continued once more.
  if (!removed.ok) {
    ShowMessageAndWait(console, highlightColour,
                       "Saved game could not be removed: " + removed.error);
  }
  return ContinueOutcome::Loaded;
}

}  // namespace vondalix
