/*
 * Converts record fields between bytes and values, and keeps a file of fixed-length records as one
 * byte image. Open fills the image, ReadRecord and WriteRecord copy records out of and into it,
 * and Flush alone sends the changes to the file system. ReadRecord gives a copy, so a changed
 * field reaches the disk only after WriteRecord and then Flush.
 */
#include "store/record_file.h"

#include <algorithm>
#include <limits>

namespace vondalix {

std::int16_t GetInt16(const Bytes& record, std::size_t offset) {
  auto byteAt = [&](std::size_t i) -> unsigned { return i < record.size() ? record[i] : 0u; };
  // The shift binds before the `|`: bytes 2C 01 give 0x2C | 0x100 = 300.
  auto bits = static_cast<std::uint16_t>(byteAt(offset) | byteAt(offset + 1) << 8);
  return static_cast<std::int16_t>(bits);
}

std::int16_t ClampToInt16(long value) {
  return static_cast<std::int16_t>(std::clamp<long>(value, std::numeric_limits<std::int16_t>::min(),
                                                    std::numeric_limits<std::int16_t>::max()));
}

void PutInt16(Bytes& record, std::size_t offset, long value) {
  // Clamped before the cast, which alone would wrap: 40000 is stored as 32767, not -25536.
  auto bits = static_cast<std::uint16_t>(ClampToInt16(value));
  if (record.size() < offset + 2) record.resize(offset + 2);
  record[offset] = static_cast<std::uint8_t>(bits & 0xFF);
  record[offset + 1] = static_cast<std::uint8_t>(bits >> 8);
}

std::int32_t GetInt32(const Bytes& record, std::size_t offset) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint32_t byte = offset + i < record.size() ? record[offset + i] : 0u;
    bits |= byte << (8 * i);
  }
  return static_cast<std::int32_t>(bits);
}

void PutInt32(Bytes& record, std::size_t offset, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  if (record.size() < offset + 4) record.resize(offset + 4);
  for (std::size_t i = 0; i < 4; ++i) {
    record[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
}

std::uint32_t Crc32(const Bytes& bytes, std::size_t first, std::size_t count) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = first; i < first + count && i < bytes.size(); ++i) {
    crc ^= bytes[i];
    // 0u - (crc & 1u) is all ones when the low bit is set, else 0, so the polynomial is applied
    // without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

std::string GetText(const Bytes& record, std::size_t offset, std::size_t width) {
  std::string text;
  for (std::size_t i = offset; i < offset + width && i < record.size(); ++i) {
    text += static_cast<char>(record[i]);
  }
  return text;
}

void PutText(Bytes& record, std::size_t offset, std::size_t width, const std::string& text) {
  if (record.size() < offset + width) record.resize(offset + width);
  for (std::size_t i = 0; i < width; ++i) {
    record[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
  }
}

std::string TrimTrailingBlanks(std::string text) {
  // When all is blank, npos + 1 wraps to 0 and the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

RecordFile::RecordFile(FileSystem& files, std::string name, std::size_t recordLength)
    : files_(files), name_(std::move(name)), recordLength_(recordLength) {}

IoStatus RecordFile::Open() {
  image_.clear();
  onDisk_.reset();
  unread_.reset();
  IoStatus created = files_.CreateIfMissing(name_);
  // Tried even when creating failed, as the file may still be readable; that failure is then
  // returned at the end.
  ReadResult read = files_.Read(name_);
  if (!read.status.ok) {
    unread_ = read.status;
    return read.status;
  }
  if (read.exists) {
    image_ = std::move(read.bytes);
    onDisk_ = image_;
  }
  return created;
}

Bytes RecordFile::ReadRecord(std::size_t n) const {
  Bytes record(recordLength_, 0);
  std::size_t start = (n - 1) * recordLength_;
  for (std::size_t i = 0; i < recordLength_ && start + i < image_.size(); ++i) {
    record[i] = image_[start + i];
  }
  return record;
}

void RecordFile::WriteRecord(std::size_t n, const Bytes& record) {
  if (n == 0) return;  // records are numbered from 1
  std::size_t start = (n - 1) * recordLength_;
  // With 13-byte records and a 30-byte image, record 3 starts at 26 and the image grows to 39.
  if (image_.size() < start + recordLength_) image_.resize(start + recordLength_, 0);
  for (std::size_t i = 0; i < recordLength_; ++i) {
    image_[start + i] = i < record.size() ? record[i] : 0;
  }
}

IoStatus RecordFile::Flush() {
  // Writing what was built on an unreadable file would destroy what the file holds.
  if (unread_) return *unread_;
  if (onDisk_ && *onDisk_ == image_) return IoStatus::Ok();
  IoStatus status = files_.Replace(name_, image_);
  // After a failed Replace the old onDisk_ stays, so the next Flush still sees a difference and
  // tries again.
  if (status.ok) onDisk_ = image_;
  return status;
}

}  // namespace vondalix
