#include "store/hall_of_fame.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/lock_wait.h"
#include "ui/colours.h"

namespace vondalix {
namespace {

using namespace fame_record;

constexpr int kTitleRow = 1;
constexpr int kHeadingRow = 3;
constexpr int kFirstEntryRow = 5;
constexpr int kNameColumn = 1;
constexpr int kRoundColumn = 12;
constexpr int kPlayersColumn = 22;
constexpr int kNoticeRow = 11;
constexpr std::size_t kNoticeWidth = 79;

constexpr char kLockNotice[] =
    "Waiting for the Hall of Fame: kwfame.rdb is locked by another program";

std::size_t TableCount(const RecordFile& file) {
  return std::min(file.RecordCount(), kFameTableSize);
}

void PutAt(Console& console, int row, int column, std::string_view text) {
  console.MoveCursor(row, column);
  console.PutText(text);
  console.NewLine();
}

void PutNumberAt(Console& console, int row, int column, long value) {
  console.MoveCursor(row, column);
  console.PutNumber(value);
  console.NewLine();
}

void PutNotice(Console& console, int colour, std::string text) {
  if (text.size() > kNoticeWidth) text.resize(kNoticeWidth);
  console.SetColour(colour);
  PutAt(console, kNoticeRow, 1, text);
  console.Tell(event::Notice{text});
}

// The one file a table is worked out in, away from the disk.
class TableImage final : public FileSystem {
 public:
  explicit TableImage(Bytes bytes) : bytes_(std::move(bytes)) {}
  ReadResult Read(const std::string&) override { return {IoStatus::Ok(), true, bytes_}; }
  IoStatus CreateIfMissing(const std::string&) override { return IoStatus::Ok(); }
  IoStatus Replace(const std::string&, const Bytes& bytes) override {
    bytes_ = bytes;
    return IoStatus::Ok();
  }
  IoStatus Remove(const std::string&) override {
    bytes_.clear();
    return IoStatus::Ok();
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

void ShowHeadings(Console& console, std::int16_t highlightColour) {
  constexpr char kTitle[] = "HALL OF FAME";
  constexpr std::array<const char*, 3> kHeadings = {"Player", "Round", "# of Players"};
  console.SetColour(highlightColour);
  PutAt(console, kTitleRow, 10, kTitle);
  console.SetColour(kBrightWhite);
  PutAt(console, kHeadingRow, kNameColumn, kHeadings[0]);
  PutAt(console, kHeadingRow, kRoundColumn, kHeadings[1]);
  PutAt(console, kHeadingRow, 20, kHeadings[2]);
  console.Tell(event::FameShown{
      kTitle, std::string(kHeadings[0]) + ", " + kHeadings[1] + ", " + kHeadings[2]});
}

// A table of one record needs no sorting.
void EnterAndSort(RecordFile& file, const Bytes& result) {
  EnterResult(file, result);
  if (TableCount(file) != 1) SortHallOfFame(file);
}

// Writes the finished table in one atomic flush when the lock was taken (the steps before it
// change only the file's image); otherwise, or when the flush fails, gives the reason.
std::optional<std::string> SaveUnderLock(RecordFile& file, const LockResult& lock) {
  if (lock.state == LockState::Busy) {
    return std::string(kHallOfFameFile) + " is locked by another program";
  }
  if (lock.state == LockState::Failed) return lock.status.error;
  if (IoStatus flushed = file.Flush(); !flushed.ok) return flushed.error;
  return std::nullopt;
}

// A file that could not be read is never written over, and the text says so.
std::string NotSavedText(const std::string& reason, const RecordFile& file) {
  return "Hall of Fame not saved: " + reason + (file.Unreadable() ? "; it is left alone" : "");
}

// Right after the table that holds them is written, with no wait between, so that a page
// cannot be left with a result both in the table and still pending.
void DropEntered(PendingResults* pending, const std::vector<PendingResult>& entered) {
  if (pending == nullptr || entered.empty()) return;
  std::vector<std::string> keys;
  keys.reserve(entered.size());
  for (const PendingResult& result : entered) keys.push_back(result.key);
  pending->Remove(keys);
}

void ShowTable(Console& console, const RecordFile& file) {
  for (std::size_t k = 1; k <= TableCount(file); ++k) {
    Bytes record = file.ReadRecord(k);
    int row = kFirstEntryRow + static_cast<int>(k) - 1;
    console.SetColour(kCyan);
    const std::string name = TrimTrailingBlanks(GetText(record, kNameOffset, kNameWidth));
    PutAt(console, row, kNameColumn, name);
    PutNumberAt(console, row, kRoundColumn, GetInt16(record, kRoundOffset));
    PutNumberAt(console, row, kPlayersColumn, GetInt16(record, kPlayerCountOffset));
    console.Tell(event::FameRecord{static_cast<int>(k), name, GetInt16(record, kRoundOffset),
                                   GetInt16(record, kPlayerCountOffset)});
  }
}

}  // namespace

Bytes TableWithResult(const Bytes& table, std::string_view winnerName, int round, int playerCount) {
  TableImage image(table);
  RecordFile file(image, kHallOfFameFile, kLength);
  (void)file.Open();
  EnterResult(file, EncodeFameRecord(winnerName, round, playerCount));
  if (TableCount(file) != 1) SortHallOfFame(file);
  (void)file.Flush();
  return image.bytes();
}

Bytes EncodeFameRecord(std::string_view winnerName, int round, int playerCount) {
  Bytes record(kLength, 0);
  PutInt16(record, kRoundOffset, round);
  PutInt16(record, kPlayerCountOffset, playerCount);
  PutText(record, kNameOffset, kNameWidth, std::string(winnerName));
  return record;
}

void EnterResult(RecordFile& file, const Bytes& result) {
  std::size_t count = TableCount(file);
  if (count < kFameTableSize) {
    file.WriteRecord(count + 1, result);
    return;
  }
  Bytes worst = file.ReadRecord(kFameTableSize);
  std::int16_t round = GetInt16(result, kRoundOffset);
  std::int16_t worstRound = GetInt16(worst, kRoundOffset);
  bool better = round < worstRound ||
                (round == worstRound &&
                 GetInt16(worst, kPlayerCountOffset) < GetInt16(result, kPlayerCountOffset));
  if (better) file.WriteRecord(kFameTableSize, result);
}

void SortHallOfFame(RecordFile& file) {
  const std::size_t count = TableCount(file);
  if (count < 2) return;
  std::array<std::int16_t, kFameTableSize> rounds{};
  std::array<std::int16_t, kFameTableSize> players{};
  std::array<std::string, kFameTableSize> names{};
  std::array<std::size_t, kFameTableSize> numbers{};

  // By round: the record numbers follow their rounds, and each record is then rebuilt from the
  // record whose number came to stand at its place.
  for (std::size_t k = 0; k < count; ++k) {
    Bytes record = file.ReadRecord(k + 1);
    rounds[k] = GetInt16(record, kRoundOffset);
    players[k] = GetInt16(record, kPlayerCountOffset);
    names[k] = GetText(record, kNameOffset, kNameWidth);
    numbers[k] = k + 1;
  }
  SortWithTag(std::span(rounds), std::span(numbers), 0, count, SortOrder::Ascending);
  for (std::size_t k = 0; k < count; ++k) {
    std::size_t from = numbers[k] - 1;
    Bytes record(kLength, 0);
    PutInt16(record, kRoundOffset, rounds[k]);
    PutInt16(record, kPlayerCountOffset, players[from]);
    PutText(record, kNameOffset, kNameWidth, names[from]);
    file.WriteRecord(k + 1, record);
  }

  // By number of players, within each run of equal rounds.
  std::size_t s = 1;
  while (s <= count) {
    std::int16_t round = GetInt16(file.ReadRecord(s), kRoundOffset);
    std::size_t run = 0;
    for (std::size_t k = s; k <= count; ++k) {
      if (GetInt16(file.ReadRecord(k), kRoundOffset) == round) ++run;
    }
    if (run <= 1) {
      ++s;
      continue;
    }
    for (std::size_t k = s; k < s + run; ++k) {
      Bytes record = file.ReadRecord(k);
      players[k - 1] = GetInt16(record, kPlayerCountOffset);
      names[k - 1] = GetText(record, kNameOffset, kNameWidth);
    }
    SortWithTag(std::span(players), std::span(names), s - 1, run, SortOrder::Descending);
    for (std::size_t k = s; k < s + run; ++k) {
      Bytes record = file.ReadRecord(k);
      PutInt16(record, kPlayerCountOffset, players[k - 1]);
      PutText(record, kNameOffset, kNameWidth, names[k - 1]);
      file.WriteRecord(k, record);
    }
    s += run;
  }
}

void ShowHallOfFame(Console& console, FileSystem& files, std::int16_t highlightColour,
                    std::string_view winnerName, int round, int playerCount,
                    PendingResults* pending) {
  console.ClearScreen();
  ShowHeadings(console, highlightColour);
  RecordFile file(files, kHallOfFameFile, kLength);
  std::optional<std::string> notSaved;
  {
    // Read, enter, sort and write under the lock. Without it the table is still read and shown
    // with this game's result (the file is only ever replaced whole), but nothing is written.
    const LockResult lock = WaitForLock(console, files, kHallOfFameFile, kLockNotice);
    (void)file.Open();
    const Bytes own = EncodeFameRecord(winnerName, round, playerCount);
    std::vector<PendingResult> waiting;
    std::optional<std::string> ownKey;
    if (pending != nullptr && lock.state == LockState::Locked) {
      waiting = pending->List();
      ownKey = pending->OwnKey();
    }
    // A result handed over as pending is entered from there, and only while it still waits:
    // gone, it was entered by another game.
    if (!ownKey) EnterAndSort(file, own);
    for (const PendingResult& result : waiting) EnterAndSort(file, result.record);
    notSaved = SaveUnderLock(file, lock);
    if (!notSaved) DropEntered(pending, waiting);
  }
  ShowTable(console, file);
  if (notSaved) PutNotice(console, highlightColour, NotSavedText(*notSaved, file));
}

IoStatus EnterPendingResults(Console& console, FileSystem& files, PendingResults& pending) {
  const LockResult lock = WaitForLock(console, files, kHallOfFameFile, kLockNotice);
  if (lock.state != LockState::Locked) return IoStatus::Ok();  // left for a later game
  const std::vector<PendingResult> waiting = pending.List();
  if (waiting.empty()) return IoStatus::Ok();
  RecordFile file(files, kHallOfFameFile, kLength);
  if (IoStatus opened = file.Open(); !opened.ok) return opened;
  for (const PendingResult& result : waiting) EnterAndSort(file, result.record);
  if (IoStatus flushed = file.Flush(); !flushed.ok) return flushed;
  DropEntered(&pending, waiting);
  return IoStatus::Ok();
}

}  // namespace vondalix
