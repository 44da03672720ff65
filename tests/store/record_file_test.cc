/*
 * Covers the storage layer under the tables: the helpers that put numbers and text into fixed
 * fields, and RecordFile, which opens a file, gives access to records numbered from 1 and writes
 * changes back on Flush. The calls come in that order, and a WriteRecord reaches the file system
 * through the Flush after it. The in-memory file system supplies the faults and counts
 * replacements, so the tests can tell an untouched file from one rewritten with equal contents.
 */
#include "store/record_file.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/memory_file_system.h"

namespace vondalix::testing {
namespace {

TEST(RecordFieldsTest, Int16IsLittleEndianAndClampsWiderValues) {
  struct Case {
    long value;
    Bytes bytes;
    std::int16_t readBack;
  };
  // 300 is 0x012C, stored as 0x2C, 0x01. Values outside the 16-bit range stop at its ends instead
  // of wrapping: 32768 would otherwise read back as -32768.
  const Case cases[] = {
      {4, {0x04, 0x00}, 4},
      {27, {0x1B, 0x00}, 27},
      {300, {0x2C, 0x01}, 300},
      {-3, {0xFD, 0xFF}, -3},
      {32767, {0xFF, 0x7F}, 32767},
      {32768, {0xFF, 0x7F}, 32767},
      {100000, {0xFF, 0x7F}, 32767},
      {-32768, {0x00, 0x80}, -32768},
      {LONG_MIN, {0x00, 0x80}, -32768},
  };
  for (const Case& c : cases) {
    // The value goes in at offset 1. The first byte keeps its 0xAA, which shows that nothing
    // before the field is touched.
    Bytes record(3, 0xAA);
    PutInt16(record, 1, c.value);
    EXPECT_EQ(record, (Bytes{0xAA, c.bytes[0], c.bytes[1]})) << c.value;
    EXPECT_EQ(GetInt16(record, 1), c.readBack) << c.value;
  }
}

TEST(RecordFieldsTest, TextIsCutAndFilledWithBlanks) {
  // The field takes bytes 1 to 9; the zeros at 0 and 10 show any write outside it.
  Bytes record(11, 0);
  PutText(record, 1, 9, "Bartholomew");
  EXPECT_EQ(GetText(record, 1, 9), "Bartholom");
  // Written over the longer name on purpose: without the filling blanks, the rest of "Bartholom"
  // would still follow "Ann".
  PutText(record, 1, 9, "Ann");
  EXPECT_EQ(GetText(record, 1, 9), "Ann      ");
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(record[10], 0);
  EXPECT_EQ(TrimTrailingBlanks("Dr. No   "), "Dr. No");
  // Blanks in front and inside belong to the text; just those at the end go.
  EXPECT_EQ(TrimTrailingBlanks(" a b  "), " a b");
  EXPECT_EQ(TrimTrailingBlanks("         "), "");
}

class RecordFileTest : public ::testing::Test {
 protected:
  MemoryFileSystem files;
};

TEST_F(RecordFileTest, OpeningCreatesAMissingFileEmpty) {
  RecordFile file(files, "a.rdb", 2);
  EXPECT_TRUE(file.Open().ok);
  EXPECT_EQ(file.RecordCount(), 0u);
  // at() throws if the file was not created, so this checks for an existing file as well as an
  // empty one.
  EXPECT_EQ(files.files.at("a.rdb"), Bytes{});
}

TEST_F(RecordFileTest, CountsWholeRecordsAndExtendsOverAPartialOne) {
  // 30 bytes: two whole records of 13 and 4 bytes of a third, which RecordCount leaves out.
  files.files["f"] = Bytes(13 * 2 + 4, 7);
  RecordFile file(files, "f", 13);
  ASSERT_TRUE(file.Open().ok);
  EXPECT_EQ(file.RecordCount(), 2u);
  // Record 3 starts at byte 26, over the 4 loose bytes, and the file grows to 39.
  file.WriteRecord(3, Bytes(13, 1));
  ASSERT_TRUE(file.Flush().ok);
  Bytes expected(26, 7);
  expected.resize(39, 1);
  EXPECT_EQ(files.files["f"], expected);
}

TEST_F(RecordFileTest, WritesOnlyWhatChanged) {
  files.files["f"] = {1, 2, 3, 4};
  RecordFile file(files, "f", 2);
  ASSERT_TRUE(file.Open().ok);
  // Puts back the bytes already there, so the Flush succeeds without replacing the file.
  file.WriteRecord(2, {3, 4});
  EXPECT_TRUE(file.Flush().ok);
  EXPECT_EQ(files.replacements["f"], 0);
  file.WriteRecord(1, {9, 9});
  EXPECT_TRUE(file.Flush().ok);
  EXPECT_EQ(files.files["f"], (Bytes{9, 9, 3, 4}));
  EXPECT_EQ(files.replacements["f"], 1);
}

TEST_F(RecordFileTest, AFailedWriteIsReportedAndLeavesTheOldFile) {
  files.files["f"] = {1, 2};
  files.replaceError = "No space left on device";
  RecordFile file(files, "f", 2);
  ASSERT_TRUE(file.Open().ok);
  file.WriteRecord(1, {5, 6});
  // The failure shows up at Flush, with the file system's own reason, and the old bytes stay in
  // place.
  IoStatus status = file.Flush();
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(status.error, "No space left on device");
  EXPECT_EQ(files.files["f"], (Bytes{1, 2}));
}

TEST_F(RecordFileTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  files.files["f"] = {1, 2};
  files.unreadable.insert("f");
  RecordFile file(files, "f", 2);
  EXPECT_FALSE(file.Open().ok);
  EXPECT_TRUE(file.Unreadable());
  // It reads as empty, not as the bytes on disk.
  EXPECT_EQ(file.RecordCount(), 0u);
  EXPECT_EQ(file.ReadRecord(1), (Bytes{0, 0}));
  // Leaves a change waiting, so the Flush below has something to write and must refuse, or it
  // would replace contents nobody has seen.
  file.WriteRecord(1, {5, 6});
  EXPECT_FALSE(file.Flush().ok);
  EXPECT_EQ(files.files["f"], (Bytes{1, 2}));
}

TEST_F(RecordFileTest, AMissingFileThatCannotBeCreatedReadsEmpty) {
  files.failWrites = true;
  RecordFile file(files, "f", 2);
  EXPECT_FALSE(file.Open().ok);
  // Tells this case from the one before: Open fails in both, but here there are no existing
  // contents to protect.
  EXPECT_FALSE(file.Unreadable());
  EXPECT_EQ(file.RecordCount(), 0u);
  EXPECT_FALSE(files.Exists("f"));
}

}  // namespace
}  // namespace vondalix::testing
