#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/file_system.h"
#include "store/record_file.h"
#include "ui/console.h"

namespace vondalix {

inline constexpr char kHallOfFameFile[] = "kwfame.rdb";

// A record of "kwfame.rdb": 13 bytes, integers signed 16-bit little-endian.
namespace fame_record {
inline constexpr std::size_t kLength = 13;
inline constexpr std::size_t kRoundOffset = 0;
inline constexpr std::size_t kPlayerCountOffset = 2;
inline constexpr std::size_t kNameOffset = 4;
inline constexpr std::size_t kNameWidth = 9;
}  // namespace fame_record

// The table holds the five best games. Records beyond the fifth are neither shown nor changed.
inline constexpr std::size_t kFameTableSize = 5;

Bytes EncodeFameRecord(std::string_view winnerName, int round, int playerCount);

// A result kept outside the table until a game can enter it (that of a page left after its
// game was decided); `key` names it to its keeper.
struct PendingResult {
  std::string key;
  Bytes record;  // a FameRecord
};

// Where a host keeps pending results. They are listed and removed only under the table's lock.
class PendingResults {
 public:
  virtual ~PendingResults() = default;
  virtual std::vector<PendingResult> List() = 0;
  // Forgets results that are in the table now; called right after the table is written.
  virtual void Remove(const std::vector<std::string>& keys) = 0;
  // The key under which this game's own result was handed over as pending, if it was.
  virtual std::optional<std::string> OwnKey() = 0;
};

// Clears the screen, enters the game's result into "kwfame.rdb", sorts it and shows the table.
// The update holds the file's lock, so games ending at once each get their result in; while
// another program holds it, the game waits (saying so after a second) for up to a minute.
// When the file cannot be locked, read or written, the table still shows this game's result,
// nothing is written, and the reason is shown on row 11. No key is awaited.
// With `pending`, every pending result is entered too, and removed once the table is written;
// this game's own result, once handed over as pending, is entered only while it still waits
// there (otherwise another game entered it), so that no result is ever entered twice.
void ShowHallOfFame(Console& console, FileSystem& files, std::int16_t highlightColour,
                    std::string_view winnerName, int round, int playerCount,
                    PendingResults* pending = nullptr);

// Enters every pending result under the table's lock, then removes them. Shows nothing but
// the lock's notice; a lock that cannot be had leaves them for a later game. The error is the
// write's.
IoStatus EnterPendingResults(Console& console, FileSystem& files, PendingResults& pending);

// What "kwfame.rdb" holding `table` holds once this game's result is entered and sorted, as
// ShowHallOfFame would write it.
Bytes TableWithResult(const Bytes& table, std::string_view winnerName, int round, int playerCount);

// Writes `result` as the next record while the table has room; in a full table it replaces
// record 5 when it has fewer rounds, or as many rounds and more players.
void EnterResult(RecordFile& file, const Bytes& result);

// Orders the table by ascending round, then each run of equal rounds by descending number of
// players, with SortWithTag's exchanges.
void SortHallOfFame(RecordFile& file);

enum class SortOrder { Ascending, Descending };

// Shell sort with halving gaps of keys[first .. first + count - 1], moving each companion with
// its key. Not stable: with four or five entries, equal keys can change places.
template <typename Companion, std::size_t Extent>
void SortWithTag(std::span<std::int16_t> keys, std::span<Companion, Extent> companions,
                 std::size_t first, std::size_t count, SortOrder order) {
  auto at = [first](std::ptrdiff_t i) { return first + static_cast<std::size_t>(i); };
  auto outOfOrder = [&](std::ptrdiff_t i, std::ptrdiff_t k) {
    return order == SortOrder::Ascending ? keys[at(i)] > keys[at(k)] : keys[at(i)] < keys[at(k)];
  };
  const auto n = static_cast<std::ptrdiff_t>(count);
  for (std::ptrdiff_t gap = n / 2; gap > 0; gap /= 2) {
    for (std::ptrdiff_t j = 0; j < n - gap; ++j) {
      for (std::ptrdiff_t i = j; i >= 0 && outOfOrder(i, i + gap); i -= gap) {
        std::swap(keys[at(i)], keys[at(i + gap)]);
        std::swap(companions[at(i)], companions[at(i + gap)]);
      }
    }
  }
}

}  // namespace vondalix
