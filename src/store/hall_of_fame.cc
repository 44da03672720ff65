#include "store/hall_of_fame.h"

#include <algorithm>
#include <array>
#include <string>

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

}  // namespace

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
                    std::string_view winnerName, int round, int playerCount) {
  console.ClearScreen();
  RecordFile file(files, kHallOfFameFile, kLength);
  {
    // Read, enter, sort and write under the lock. Without a lock (a file system that has
    // none) the update goes on all the same: the replacement still keeps the file whole.
    LockResult lock = files.LockExclusive(kHallOfFameFile);
    // A file that cannot be read is left alone; the table then shows this game's result.
    (void)file.Open();

    console.SetColour(highlightColour);
    PutAt(console, kTitleRow, 10, "HALL OF FAME");
    console.SetColour(kBrightWhite);
    PutAt(console, kHeadingRow, kNameColumn, "Player");
    PutAt(console, kHeadingRow, kRoundColumn, "Round");
    PutAt(console, kHeadingRow, 20, "# of Players");

    EnterResult(file, EncodeFameRecord(winnerName, round, playerCount));
    if (TableCount(file) != 1) SortHallOfFame(file);
    // One atomic write of the finished table; the steps before it change only the image.
    (void)file.Flush();
  }

  for (std::size_t k = 1; k <= TableCount(file); ++k) {
    Bytes record = file.ReadRecord(k);
    int row = kFirstEntryRow + static_cast<int>(k) - 1;
    console.SetColour(kCyan);
    PutAt(console, row, kNameColumn, TrimTrailingBlanks(GetText(record, kNameOffset, kNameWidth)));
    PutNumberAt(console, row, kRoundColumn, GetInt16(record, kRoundOffset));
    PutNumberAt(console, row, kPlayersColumn, GetInt16(record, kPlayerCountOffset));
  }
}

}  // namespace vondalix
