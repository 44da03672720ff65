#pragma once

// Recordings in memory for the tests, through the memory file system's failures.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "server/recording/recordings.h"
#include "support/memory_file_system.h"

namespace vondalix::server {

// Recordings in memory, through the memory file system's failures: its `failWrites` fails the
// new files' appends too, and `spaceLeft` fills the disk after that many appended bytes.
class MemoryRecordingFiles final : public RecordingFiles {
 public:
  class Sink final : public RecordingSink {
   public:
    Sink(MemoryRecordingFiles& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    IoStatus Append(std::string_view bytes) override {
      if (owner_.memory.failWrites) return IoStatus::Fail("Read-only file system");
      if (owner_.spaceLeft < bytes.size()) return IoStatus::Fail("No space left on device");
      owner_.spaceLeft -= bytes.size();
      Bytes& file = owner_.memory.files[name_];
      file.insert(file.end(), bytes.begin(), bytes.end());
      return IoStatus::Ok();
    }

   private:
    MemoryRecordingFiles& owner_;
    std::string name_;
  };
  std::unique_ptr<RecordingSink> Create(const std::string& name) override {
    return std::make_unique<Sink>(*this, name);
  }
  FileSystem& files() override { return memory; }
  std::string Text(const std::string& name) const {
    const auto found = memory.files.find(name);
    return found == memory.files.end() ? std::string()
                                       : std::string(found->second.begin(), found->second.end());
  }

  ::vondalix::testing::MemoryFileSystem memory;
  std::size_t spaceLeft = std::size_t{1} << 30;
};

// Ids a0a1a2a3a4a5a601, then ...02 and on: each new recording's is the next.
inline Recordings::Entropy Counting() {
  return [next = std::uint8_t{0}](std::uint8_t* bytes, std::size_t count) mutable {
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    bytes[count - 1] = ++next;
  };
}

}  // namespace vondalix::server
