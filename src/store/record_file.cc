#include "store/record_file.h"

namespace vondalix {

std::int16_t GetInt16(const Bytes&, std::size_t) { return 0; }
void PutInt16(Bytes&, std::size_t, long) {}
std::string GetText(const Bytes&, std::size_t, std::size_t) { return {}; }
void PutText(Bytes&, std::size_t, std::size_t, const std::string&) {}
std::string TrimTrailingBlanks(std::string text) { return text; }
RecordFile::RecordFile(FileSystem& files, std::string name, std::size_t recordLength)
    : files_(files), name_(std::move(name)), recordLength_(recordLength) {}
IoStatus RecordFile::Open() { return IoStatus::Ok(); }
Bytes RecordFile::ReadRecord(std::size_t) const { return Bytes(recordLength_); }
void RecordFile::WriteRecord(std::size_t, const Bytes&) {}
IoStatus RecordFile::Flush() { return IoStatus::Ok(); }

}  // namespace vondalix
