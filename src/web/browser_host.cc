/*
 * Joins the game's clock, keys, screen, reader, tones, storage and end keeper to the web page.
 * Small JavaScript functions call VondalixPage; the classes below them turn its numeric answers
 * into the game's own types. Texts, files and the screen grid cross as an address and often a
 * length in the program's memory, which the page sees as HEAPU8. Waiting for a key and trying a
 * lock suspend the C++ code until the page's promise settles, while the other calls return at
 * once. Times cross as milliseconds, though the game counts microseconds.
 */
#include "web/browser_host.h"

#include <emscripten.h>

#include <cmath>
#include <memory>

// The page's side of each call is in page/page.js.

// clang-format off
EM_JS(double, VxNowMillis, (), { return VondalixPage.now(); });
EM_JS(double, VxTimeOfDayMillis, (), {
  const now = new Date();
  const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  // Finer than the date's milliseconds, so that two rolls in one millisecond differ.
  return (now - midnight) + (performance.now() % 1);
});
EM_JS(int, VxTakeKey, (), { return VondalixPage.takeKey(); });
// The deadline is a moment on the page's clock, not a span; a negative one means waiting without
// end.
EM_ASYNC_JS(int, VxAwaitKey, (double deadlineMillis), {
  return await VondalixPage.awaitKey(deadlineMillis);
});
// The subarray is a view of the live grid, not a copy, so it holds this frame only during the
// call. `line` indexes the array by LineKind's order: None 0, Text 1, Number 2; reordering that
// enum would mislabel the input.
EM_JS(void, VxPresent, (const void* cells, int cursorRow, int cursorColumn, int cursorVisible,
                       int line), {
  VondalixPage.present(HEAPU8.subarray(cells, cells + 80 * 25 * 3), cursorRow, cursorColumn,
                       cursorVisible !== 0, ["", "text", "number"][line]);
});
EM_JS(void, VxReaderBatch, (const void* text, int length), {
  VondalixPage.readerBatch(HEAPU8.subarray(text, text + length));
});
EM_JS(int, VxReaderKeysOn, (), { return VondalixPage.readerKeysOn() ? 1 : 0; });
EM_JS(void, VxPlayTone, (double frequency, double startMillis, double durationMillis), {
  VondalixPage.playTone(frequency, startMillis, durationMillis);
});
EM_JS(int, VxFileLength, (const char* name), {
  return VondalixPage.fileLength(UTF8ToString(name));
});
EM_JS(void, VxFileCopy, (const char* name, void* out), {
  VondalixPage.fileCopy(UTF8ToString(name), HEAPU8, out);
});
// slice copies the bytes, so the page may keep them after the caller's buffer is gone.
EM_JS(int, VxFileWrite, (const char* name, const void* bytes, int length), {
  return VondalixPage.fileWrite(UTF8ToString(name), HEAPU8.slice(bytes, bytes + length));
});
EM_JS(int, VxFileRemove, (const char* name), {
  return VondalixPage.fileRemove(UTF8ToString(name));
});
EM_ASYNC_JS(int, VxTryLock, (const char* name), {
  return await VondalixPage.tryLock(UTF8ToString(name));
});
EM_JS(void, VxReleaseLock, (int id), { VondalixPage.releaseLock(id); });
EM_JS(void, VxHoldClear, (), { VondalixPage.holdClear(); });
// Returns how many pending results there are; the index `i` of the calls below counts from 0
// within them.
EM_JS(int, VxPendingSnapshot, (), { return VondalixPage.pendingSnapshotTake(); });
EM_JS(int, VxPendingKeyLength, (int i), { return lengthBytesUTF8(VondalixPage.pendingKey(i)); });
// `capacity` must include the closing zero: stringToUTF8 cuts the text to fit both.
EM_JS(void, VxPendingKey, (int i, char* out, int capacity), {
  stringToUTF8(VondalixPage.pendingKey(i), out, capacity);
});
EM_JS(void, VxPendingRecord, (int i, void* out), { VondalixPage.pendingRecord(i, HEAPU8, out); });
EM_JS(void, VxPendingRemove, (const char* key), { VondalixPage.pendingRemove(UTF8ToString(key)); });
EM_JS(int, VxPendingOwnKeyLength, (), { return lengthBytesUTF8(VondalixPage.pendingOwnKey()); });
EM_JS(void, VxPendingOwnKey, (char* out, int capacity), {
  stringToUTF8(VondalixPage.pendingOwnKey(), out, capacity);
});
EM_JS(void, VxHoldFile, (const char* name, const void* bytes, int length), {
  VondalixPage.holdFile(UTF8ToString(name), HEAPU8.slice(bytes, bytes + length));
});
// clang-format on

namespace vondalix::web {
namespace {

static_assert(sizeof(Cell) == 3, "the page reads the grid as three bytes a cell");

// What a number means depends on the call: -1 is no key from VxAwaitKey, no such file from
// VxFileLength and no locks from VxTryLock.
constexpr int kNoKey = -1;
constexpr int kStorageFailed = -2;
constexpr int kTooLarge = -3;
constexpr int kStorageFull = 2;
constexpr int kNoLocks = -1;

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

double ToMillis(Micros micros) { return static_cast<double>(micros) / 1000.0; }

// The low byte is the key's first byte, the next its second: 65 gives {65, 0}, and 15360 (60 x
// 256) gives {0, 60}. Any negative number is no key.
std::optional<Key> DecodeKey(int packed) {
  if (packed < 0) return std::nullopt;
  return Key{static_cast<std::uint8_t>(packed & 0xFF), static_cast<std::uint8_t>(packed >> 8)};
}

// Owns one lock of the page and gives it back when destroyed. It cannot be copied, or the same id
// would be released twice.
class PageLock final : public FileLock {
 public:
  explicit PageLock(int id) : id_(id) {}
  ~PageLock() override {
    if (id_ > 0) VxReleaseLock(id_);
  }
  PageLock(const PageLock&) = delete;
  PageLock& operator=(const PageLock&) = delete;

 private:
  int id_;
};

}  // namespace

Micros PageClock::Now() { return std::llround(VxNowMillis() * 1000.0); }
Micros PageClock::TimeOfDay() { return std::llround(VxTimeOfDayMillis() * 1000.0); }

std::optional<Key> PageKeys::WaitKey(std::optional<Micros> deadline) {
  // Polling comes first, so a key already waiting is returned even when the deadline has passed.
  if (std::optional<Key> key = DecodeKey(VxTakeKey())) return key;
  // A deadline already past only polls: no suspension, no timer.
  if (deadline && *deadline <= PageClock().Now()) return std::nullopt;
  return DecodeKey(VxAwaitKey(deadline ? ToMillis(*deadline) : -1.0));
}

void PageScreen::Present(const Screen& screen) {
  VxPresent(screen.cells.data(), screen.cursorRow, screen.cursorColumn,
            screen.cursorVisible ? 1 : 0, static_cast<int>(screen.line));
}

void PageReader::SayLine(std::string_view line) { Add(line); }

void PageReader::OpenLine(std::string_view prompt) { Add(TrimEnd(prompt)); }

void PageReader::Add(std::string_view line) {
  // A line feed is no code page 437 text the narrator says: it parts the lines.
  for (char c : line) batch_ += c == '\n' ? ' ' : c;
  batch_ += '\n';
}

// Drops the last line feed, so that "A" and "B" go out as two lines with one feed between them.
// The buffer is cleared only after the call, because the page reads it in place.
void PageReader::EndBatch() {
  if (batch_.empty()) return;
  batch_.pop_back();
  VxReaderBatch(batch_.data(), static_cast<int>(batch_.size()));
  batch_.clear();
}

bool ReaderKeysOn() { return VxReaderKeysOn() != 0; }

void PageTones::Play(const ScheduledTone& tone) {
  VxPlayTone(tone.frequency, ToMillis(tone.start), ToMillis(tone.duration));
}

ReadResult PageStorage::Read(const std::string& name) {
  const int length = VxFileLength(name.c_str());
  if (length == kStorageFailed) return {IoStatus::Fail("storage cannot be read"), false, {}};
  // As the terminal refuses a file over 1 MB: the value is never copied in.
  if (length == kTooLarge) return {IoStatus::Fail("File too large"), true, {}};
  // A missing file is no failure: the status is Ok, with false and no bytes. The special negatives
  // must be tested before this line, which would take them for a missing file.
  if (length < 0) return {IoStatus::Ok(), false, {}};
  Bytes bytes(static_cast<std::size_t>(length));
  if (length > 0) VxFileCopy(name.c_str(), bytes.data());
  return {IoStatus::Ok(), true, std::move(bytes)};
}

IoStatus PageStorage::CreateIfMissing(const std::string& name) {
  // Only a missing file is written. One that is too large or cannot be read is left as it is, and
  // Read reports the trouble.
  if (VxFileLength(name.c_str()) != kNoKey) return IoStatus::Ok();
  return Replace(name, {});
}

IoStatus PageStorage::Replace(const std::string& name, const Bytes& bytes) {
  const int refused = VxFileWrite(name.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  if (refused == kStorageFull) return IoStatus::Fail("the browser's storage is full");
  if (refused != 0) return IoStatus::Fail("the browser's storage refused the write");
  return IoStatus::Ok();
}

IoStatus PageStorage::Remove(const std::string& name) {
  if (VxFileRemove(name.c_str()) != 0) return IoStatus::Fail("the browser's storage refused");
  return IoStatus::Ok();
}

LockResult PageStorage::TryLockExclusive(const std::string& name) {
  const int id = VxTryLock(name.c_str());
  // Must come before the test for negative ids, which would turn a browser without locks into a
  // failure.
  if (id == kNoLocks) return FileSystem::TryLockExclusive(name);  // one tab at a time, then
  if (id == 0) return {LockState::Busy, IoStatus::Ok(), nullptr};
  if (id < 0) return {LockState::Failed, IoStatus::Fail("the lock was refused"), nullptr};
  return {LockState::Locked, IoStatus::Ok(), std::make_unique<PageLock>(id)};
}

std::vector<PendingResult> PageEndKeeper::List() {
  std::vector<PendingResult> results(static_cast<std::size_t>(VxPendingSnapshot()));
  for (std::size_t i = 0; i < results.size(); ++i) {
    const int index = static_cast<int>(i);
    // One byte more than the key for the closing zero, which pop_back then removes: a key of 5
    // bytes gets a buffer of 6.
    std::string key(static_cast<std::size_t>(VxPendingKeyLength(index)) + 1, '\0');
    VxPendingKey(index, key.data(), static_cast<int>(key.size()));
    key.pop_back();
    results[i].key = std::move(key);
    // The page writes straight into this buffer, so it must have its full size before the call.
    results[i].record.resize(fame_record::kLength);
    VxPendingRecord(index, results[i].record.data());
  }
  return results;
}

void PageEndKeeper::Remove(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) VxPendingRemove(key.c_str());
}

std::optional<std::string> PageEndKeeper::OwnKey() {
  const int length = VxPendingOwnKeyLength();
  // Length 0 stands for no key of its own.
  if (length == 0) return std::nullopt;
  std::string key(static_cast<std::size_t>(length) + 1, '\0');
  VxPendingOwnKey(key.data(), static_cast<int>(key.size()));
  key.pop_back();
  return key;
}

void PageEndKeeper::Hold(std::vector<HeldFile> files) {
  // Held again at every wait: the page hears only of a change, so that a result it stored
  // stays stored while the same result is held.
  if (files == held_) return;
  held_ = files;
  // The new files replace the old set as a whole, so an empty list just clears it.
  VxHoldClear();
  for (const HeldFile& file : files)
    VxHoldFile(file.name.c_str(), file.bytes.data(), static_cast<int>(file.bytes.size()));
}

}  // namespace vondalix::web
