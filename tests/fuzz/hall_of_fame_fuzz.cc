// The Hall of Fame update fed a file of "kwfame.rdb": the first 13 bytes are the new result
// (round, number of players, name), the rest is the file as found.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "store/hall_of_fame.h"
#include "store/record_file.h"
#include "support/memory_file_system.h"

namespace {

using namespace vondalix;
using namespace fame_record;

Bytes Record(const Bytes& file, std::size_t n) {
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>((n - 1) * kLength),
               file.begin() + static_cast<std::ptrdiff_t>(n * kLength));
}

std::vector<Bytes> TableOf(const Bytes& file) {
  std::vector<Bytes> table;
  for (std::size_t n = 1; n <= std::min(file.size() / kLength, kFameTableSize); ++n)
    table.push_back(Record(file, n));
  return table;
}

// Better games first: fewer rounds, then more players.
bool InOrder(const Bytes& a, const Bytes& b) {
  const int roundA = GetInt16(a, kRoundOffset);
  const int roundB = GetInt16(b, kRoundOffset);
  return roundA < roundB ||
         (roundA == roundB && GetInt16(a, kPlayerCountOffset) >= GetInt16(b, kPlayerCountOffset));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kLength) return 0;
  const Bytes input(data, data + size);
  const Bytes result =
      EncodeFameRecord(GetText(input, kNameOffset, kNameWidth), GetInt16(input, kRoundOffset),
                       GetInt16(input, kPlayerCountOffset));
  const Bytes before(input.begin() + kLength, input.end());

  testing::MemoryFileSystem files;
  files.files[kHallOfFameFile] = before;
  RecordFile file(files, kHallOfFameFile, kLength);
  FUZZ_CHECK(file.Open().ok, "the file does not open");
  EnterResult(file, result);
  SortHallOfFame(file);
  FUZZ_CHECK(file.Flush().ok, "the file is not written");
  const Bytes after = files.files[kHallOfFameFile];

  FUZZ_CHECK(after.size() >= before.size(), "the file got shorter");
  const std::size_t tableEnd = kFameTableSize * kLength;
  if (before.size() > tableEnd) {
    FUZZ_CHECK(after.size() == before.size(), "a full table changed the file's length");
    FUZZ_CHECK(std::equal(before.begin() + tableEnd, before.end(), after.begin() + tableEnd),
               "bytes after the fifth record changed");
  }

  // The table afterwards holds the records before, the new result added while there is room
  // or put in place of the fifth when it is better: in order, and nothing else.
  std::vector<Bytes> expected = TableOf(before);
  if (expected.size() < kFameTableSize) {
    expected.push_back(result);
  } else {
    const Bytes& worst = expected.back();
    const int round = GetInt16(result, kRoundOffset);
    const int worstRound = GetInt16(worst, kRoundOffset);
    if (round < worstRound || (round == worstRound && GetInt16(worst, kPlayerCountOffset) <
                                                          GetInt16(result, kPlayerCountOffset)))
      expected.back() = result;
  }
  std::vector<Bytes> table = TableOf(after);
  FUZZ_CHECK(table.size() == expected.size(), "the table has the wrong number of records");
  for (std::size_t k = 1; k < table.size(); ++k)
    FUZZ_CHECK(InOrder(table[k - 1], table[k]), "the table is out of order");
  std::sort(table.begin(), table.end());
  std::sort(expected.begin(), expected.end());
  FUZZ_CHECK(table == expected, "the new result is in the table unless it may enter, or is out");
  return 0;
}
