#pragma once

#include <cstdint>
#include <string>

#include "store/file_system.h"

namespace vondalix {

// Signed 16-bit little-endian fields of a record.
std::int16_t GetInt16(const Bytes& record, std::size_t offset);
void PutInt16(Bytes& record, std::size_t offset, long value);  // beyond 16 bits: clamped
// A fixed-width text field: the text, cut to `width`, then blanks.
std::string GetText(const Bytes& record, std::size_t offset, std::size_t width);
void PutText(Bytes& record, std::size_t offset, std::size_t width, const std::string& text);
std::string TrimTrailingBlanks(std::string text);

// A file of fixed-length records numbered from 1, kept in memory while open. Opening creates
// a missing file empty; Flush replaces the file on disk at once, never partly.
class RecordFile {
 public:
  RecordFile(FileSystem& files, std::string name, std::size_t recordLength);

  // Reads the file, creating it empty when missing.
  IoStatus Open();
  std::size_t Length() const { return image_.size(); }
  std::size_t RecordCount() const { return image_.size() / recordLength_; }
  // Record n (1-based); bytes past the end of the file read as 0.
  Bytes ReadRecord(std::size_t n) const;
  // Stores record n; writing just past the last record extends the file by one record.
  void WriteRecord(std::size_t n, const Bytes& record);
  // Commits what was written to the disk.
  IoStatus Flush();

 private:
  FileSystem& files_;
  std::string name_;
  std::size_t recordLength_;
  Bytes image_;
  bool dirty_ = false;
};

}  // namespace vondalix
