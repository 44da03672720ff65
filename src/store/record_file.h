#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/file_system.h"

namespace vondalix {

// Signed 16-bit little-endian fields of a record; bytes beyond the record read as 0.
std::int16_t GetInt16(const Bytes& record, std::size_t offset);
void PutInt16(Bytes& record, std::size_t offset, long value);  // beyond 16 bits: clamped
// The value PutInt16 stores for `value`.
std::int16_t ClampToInt16(long value);
// Signed 32-bit little-endian fields; bytes beyond the record read as 0.
std::int32_t GetInt32(const Bytes& record, std::size_t offset);
void PutInt32(Bytes& record, std::size_t offset, std::int32_t value);
// The common CRC-32 (IEEE, reflected polynomial 0xEDB88320) of bytes [first, first + count).
std::uint32_t Crc32(const Bytes& bytes, std::size_t first, std::size_t count);
// A fixed-width text field: the text, cut to `width`, then blanks.
std::string GetText(const Bytes& record, std::size_t offset, std::size_t width);
void PutText(Bytes& record, std::size_t offset, std::size_t width, const std::string& text);
std::string TrimTrailingBlanks(std::string text);

// A file of fixed-length records numbered from 1, kept in memory while open. Opening creates
// a missing file empty; Flush replaces the file on disk at once, never partly.
class RecordFile {
 public:
  RecordFile(FileSystem& files, std::string name, std::size_t recordLength);

  // Reads the file, creating it empty when missing. On failure the file reads as empty; when
  // it exists but could not be read, Flush refuses to write over it.
  IoStatus Open();
  // True when the file exists but could not be read.
  bool Unreadable() const { return unread_.has_value(); }
  // Whole records only: a partial record at the end does not count.
  std::size_t RecordCount() const { return image_.size() / recordLength_; }
  // Record n (1-based); bytes past the end of the file read as 0.
  Bytes ReadRecord(std::size_t n) const;
  // Stores record n; writing just past the last record extends the file by one record, over
  // any partial record there.
  void WriteRecord(std::size_t n, const Bytes& record);
  // Commits what was written to the disk; does nothing when the disk already holds it.
  IoStatus Flush();

 private:
  FileSystem& files_;
  std::string name_;
  std::size_t recordLength_;
  Bytes image_;
  std::optional<Bytes> onDisk_;     // what the file holds, as far as known
  std::optional<IoStatus> unread_;  // why an existing file could not be read
};

}  // namespace vondalix
