#include "store/saved_game.h"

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

// Only a whole record with a number of seats the game can play is loaded; anything else may
// be a file of some other program or a damaged save, and is left for the player to look at.
bool IsLoadable(const RecordFile& file) {
  if (file.Length() < save_record::kLength) return false;
  int seats = GetInt16(file.ReadRecord(1), save_record::kPlayerCountOffset);
  return seats >= kMinSeats && seats <= kSeatCount;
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
  for (int seat = 1; seat <= kSeatCount; ++seat) {
    std::string field = GetText(record, NameOffset(seat), kNameWidth);
    if (seat > 2 && field == kAbsentName) break;
    session.Seat(seat).name = TrimTrailingBlanks(field);
    session.Seat(seat).money = GetInt16(record, MoneyOffset(seat));
  }
  session.bankFixed = true;
  session.kind =
      session.Seat(1).name == kComputerName ? GameKind::VersusComputer : GameKind::MultiPlayer;
}

IoStatus SaveGame(FileSystem& files, const GameSession& session) {
  RecordFile file(files, kSavedGameFile, save_record::kLength);
  // A file that could not be created shows in Flush, which then fails as well.
  (void)file.Open();
  file.WriteRecord(1, EncodeSaveRecord(session));
  return file.Flush();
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
  RecordFile file(files, kSavedGameFile, save_record::kLength);
  // A missing file that cannot be created is simply no saved game.
  (void)file.Open();
  console.ClearScreen();
  if (file.Unreadable() || (file.Length() > 0 && !IsLoadable(file))) {
    ShowMessageAndWait(console, highlightColour, "Saved game cannot be read; it is kept as it is.");
    console.ClearScreen();
    ShowTitleScreen(console);
    return ContinueOutcome::NoSavedGame;
  }
  if (file.Length() == 0) {
    ShowTitleScreen(console);
    return ContinueOutcome::NoSavedGame;
  }
  DecodeSaveRecord(file.ReadRecord(1), session);
  // Should the file stay (a directory the game may not write to), the game is still played;
  // the save can then be continued once more.
  (void)files.Remove(kSavedGameFile);
  return ContinueOutcome::Loaded;
}

}  // namespace vondalix
