#include "server/recording/recordings.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "posix/posix_file_system.h"
#include "server/recording/file_recording_sink.h"

namespace vondalix::server {
namespace {

constexpr std::size_t kFields = 9;

// A title in the index's one line: %, tab and line breaks as %XX.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      char hex[4];
      (void)std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned value = 0;
    if (text[i] == '%' && i + 2 < text.size() &&
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ec == std::errc{}) {
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{};
}

bool SameKey(const std::string& a, const std::string& b) {
  return a.size() == b.size() && !a.empty() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string HostKeyOf(const std::string& hostToken) {
  unsigned char hash[16];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(hostToken.data()),
                     hostToken.size(), nullptr, 0);
  char hex[sizeof hash * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

PosixRecordingFiles::PosixRecordingFiles(std::string folder)
    : folder_(std::move(folder)),
      files_(std::make_unique<PosixFileSystem>(folder_, FileAccess::kPrivate)) {}

PosixRecordingFiles::~PosixRecordingFiles() = default;

std::unique_ptr<RecordingSink> PosixRecordingFiles::Create(const std::string& name) {
  return std::make_unique<FileRecordingSink>(folder_ + "/" + name);
}

Recordings::Recordings(RecordingFiles& files, Entropy entropy)
    : files_(files), entropy_(std::move(entropy)) {
  // Safe to call again; fails only where the system has no randomness, which hashing needs none of.
  if (sodium_init() < 0) return;
}

std::string Recordings::FileName(const std::string& id, RecordingFile file) {
  return id + (file == RecordingFile::Cast ? ".cast" : ".replay");
}

IoStatus Recordings::Load() {
  const ReadResult read = files_.files().Read(kRecordingIndexFile);
  if (!read.status.ok) return read.status;
  std::lock_guard lock(mutex_);
  const std::string text(read.bytes.begin(), read.bytes.end());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', at);
      fields.push_back(
          line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
      if (tab == std::string_view::npos) break;
      at = tab + 1;
    }
    if (fields.size() != kFields) continue;  // a line this version cannot read is left out
    RecordingInfo info;
    info.id = std::string(fields[0]);
    int isPrivate = 0;
    int finished = 0;
    if (info.id.size() != 16 || !ParseNumber(fields[1], info.started) ||
        !ParseNumber(fields[2], info.length) || !ParseNumber(fields[3], info.rounds) ||
        !ParseNumber(fields[4], isPrivate) || !ParseNumber(fields[5], finished)) {
      continue;
    }
    info.isPrivate = isPrivate != 0;
    // A recording whose table was playing when the server stopped is kept as far as it went.
    info.finished = true;
    info.hostKey = std::string(fields[6]);
    info.owner = Unescaped(fields[7]);
    info.title = Unescaped(fields[8]);
    if (info.isPrivate) privateHosts_.insert(info.hostKey);
    if (!info.owner.empty()) hostOwners_[info.hostKey] = info.owner;
    recordings_[info.id] = std::move(info);
  }
  return IoStatus::Ok();
}

IoStatus Recordings::WriteIndex() {
  std::string text;
  for (const auto& [id, info] : recordings_) {
    text += id + "\t" + std::to_string(info.started) + "\t" + std::to_string(info.length) + "\t" +
            std::to_string(info.rounds) + "\t" + (info.isPrivate ? "1" : "0") + "\t" +
            (info.finished ? "1" : "0") + "\t" + info.hostKey + "\t" + Escaped(info.owner) + "\t" +
            Escaped(info.title) + "\n";
  }
  return files_.files().Replace(kRecordingIndexFile, Bytes(text.begin(), text.end()));
}

Recordings::Begun Recordings::Begin(const std::string& hostToken, std::int64_t started) {
  Begun begun;
  RecordingInfo info;
  info.hostKey = HostKeyOf(hostToken);
  info.started = started;
  {
    std::lock_guard lock(mutex_);
    do {
      std::uint8_t bytes[8];
      entropy_(bytes, sizeof bytes);
      char hex[sizeof bytes * 2 + 1];
      sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
      info.id = hex;
    } while (recordings_.contains(info.id));
    info.isPrivate = privateHosts_.contains(info.hostKey);
    if (auto owner = hostOwners_.find(info.hostKey); owner != hostOwners_.end())
      info.owner = owner->second;
    recordings_[info.id] = info;
    begun.status = WriteIndex();
    if (!begun.status.ok) {
      recordings_.erase(info.id);
      return begun;
    }
  }
  begun.id = info.id;
  begun.cast = files_.Create(FileName(info.id, RecordingFile::Cast));
  begun.replay = files_.Create(FileName(info.id, RecordingFile::Replay));
  return begun;
}

IoStatus Recordings::Finish(const std::string& id, Micros length, int rounds,
                            const std::string& title) {
  std::lock_guard lock(mutex_);
  auto found = recordings_.find(id);
  if (found == recordings_.end()) return IoStatus::Fail("no such recording");
  RecordingInfo& info = found->second;
  info.length = length;
  info.rounds = rounds;
  info.title = title;
  info.finished = true;
  return WriteIndex();
}

void Recordings::Drop(const std::string& id) {
  {
    std::lock_guard lock(mutex_);
    if (recordings_.erase(id) == 0) return;
    (void)WriteIndex();
  }
  (void)files_.files().Remove(FileName(id, RecordingFile::Cast));
  (void)files_.files().Remove(FileName(id, RecordingFile::Replay));
}

bool Recordings::SetPrivate(const std::string& id, bool isPrivate) {
  std::lock_guard lock(mutex_);
  auto found = recordings_.find(id);
  if (found == recordings_.end()) return false;
  found->second.isPrivate = isPrivate;
  return WriteIndex().ok;
}

int Recordings::SetPrivateForHost(const std::string& hostToken, bool isPrivate) {
  const std::string key = HostKeyOf(hostToken);
  std::lock_guard lock(mutex_);
  if (isPrivate) {
    privateHosts_.insert(key);
  } else {
    privateHosts_.erase(key);
  }
  int count = 0;
  for (auto& [id, info] : recordings_) {
    if (info.hostKey != key) continue;
    info.isPrivate = isPrivate;
    ++count;
  }
  if (count > 0) (void)WriteIndex();
  return count;
}

bool Recordings::SetOwner(const std::string& id, const std::string& account) {
  std::lock_guard lock(mutex_);
  auto found = recordings_.find(id);
  if (found == recordings_.end()) return false;
  found->second.owner = account;
  return WriteIndex().ok;
}

void Recordings::SetOwnerForHost(const std::string& hostToken, const std::string& account) {
  const std::string key = HostKeyOf(hostToken);
  std::lock_guard lock(mutex_);
  hostOwners_[key] = account;
  bool changed = false;
  for (auto& [id, info] : recordings_) {
    if (info.hostKey != key) continue;
    info.owner = account;
    changed = true;
  }
  if (changed) (void)WriteIndex();
}

std::vector<RecordingInfo> Recordings::OwnedBy(const std::string& account) const {
  std::vector<RecordingInfo> owned;
  for (RecordingInfo& info : List({"", account})) {
    if (!account.empty() && info.owner == account) owned.push_back(std::move(info));
  }
  return owned;
}

bool Recordings::MaySee(const RecordingInfo& info, const Viewer& viewer) {
  if (!info.isPrivate) return true;
  if (!viewer.account.empty() && viewer.account == info.owner) return true;
  return !viewer.token.empty() && SameKey(HostKeyOf(viewer.token), info.hostKey);
}

std::vector<RecordingInfo> Recordings::List(const Viewer& viewer) const {
  std::vector<RecordingInfo> listed;
  std::lock_guard lock(mutex_);
  for (const auto& [id, info] : recordings_) {
    if (info.finished && MaySee(info, viewer)) listed.push_back(info);
  }
  std::stable_sort(
      listed.begin(), listed.end(),
      [](const RecordingInfo& a, const RecordingInfo& b) { return a.started > b.started; });
  return listed;
}

std::optional<RecordingInfo> Recordings::Find(const std::string& id, const Viewer& viewer) const {
  std::lock_guard lock(mutex_);
  auto found = recordings_.find(id);
  if (found == recordings_.end() || !found->second.finished || !MaySee(found->second, viewer))
    return std::nullopt;
  return found->second;
}

ReadResult Recordings::Read(const std::string& id, RecordingFile file, const Viewer& viewer) {
  if (!Find(id, viewer)) return {};
  return files_.files().Read(FileName(id, file));
}

}  // namespace vondalix::server
