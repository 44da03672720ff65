/*
 * Keeps the list of recordings in memory and in an index file, and decides who may see, change or
 * remove each one. Load fills the map at the start; Begin adds an unfinished entry and returns the
 * sinks for its two files, and Finish makes it visible to viewers. Changes to entries rewrite the
 * whole index under the mutex that also guards the map and the set of private hosts. Recording
 * files are created, measured and removed outside that lock, and Prune takes it twice, so entries
 * may change in between.
 */
#include "server/recording/recordings.h"

#include <sodium.h>

#include <sys/stat.h>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "posix/posix_file_system.h"
#include "server/recording/file_recording_sink.h"

namespace vondalix::server {
namespace {

// The fields of an index line; lines of an earlier version have the first nine.
constexpr std::size_t kFields = 11;
constexpr std::size_t kEarlierFields = 9;

// A title in the index's one line: %, tab and line breaks as %XX.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    // The percent sign is escaped too, or a title that holds "%09" would come back with a tab.
    // "50%" is stored as "50%25".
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
    // A percent sign without two characters after it stays as it is.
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

// Fails on empty text, which is how an unset owner is read back as unset.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{};
}

std::string OwnerText(const std::optional<std::int64_t>& owner) {
  return owner ? std::to_string(*owner) : std::string();
}

std::string SeatedText(const std::vector<std::int64_t>& seated) {
  std::string text;
  for (std::int64_t account : seated) text += (text.empty() ? "" : ",") + std::to_string(account);
  return text;
}

// Empty text gives no accounts, and an entry that is no number is passed over: "12,,7" gives 12
// and 7.
std::vector<std::int64_t> SeatedOf(std::string_view text) {
  std::vector<std::int64_t> seated;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    std::int64_t account = 0;
    if (ParseNumber(text.substr(0, comma), account)) seated.push_back(account);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return seated;
}

bool Holds(const std::vector<std::int64_t>& accounts, std::int64_t account) {
  return std::find(accounts.begin(), accounts.end(), account) != accounts.end();
}

// The sizes must agree before sodium_memcmp, which compares one length for both in constant time.
// Empty keys match nothing, not even each other.
bool SameKey(const std::string& a, const std::string& b) {
  return a.size() == b.size() && !a.empty() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// The index holds this hash, 32 hexadecimal digits, in place of the token. Keys already in the
// index are compared with fresh ones, so another hash or length would cut hosts off from their
// earlier recordings.
std::string HostKeyOf(const std::string& hostToken) {
  unsigned char hash[16];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(hostToken.data()),
                     hostToken.size(), nullptr, 0);
  char hex[sizeof hash * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

// Reads the whole file to measure it; the Posix version asks stat instead.
std::optional<std::uint64_t> RecordingFiles::SizeOf(const std::string& name) {
  const ReadResult read = files().Read(name);
  if (!read.status.ok || !read.exists) return std::nullopt;
  return read.bytes.size();
}

PosixRecordingFiles::PosixRecordingFiles(std::string folder)
    : folder_(std::move(folder)),
      files_(std::make_unique<PosixFileSystem>(folder_, FileAccess::kPrivate)) {}

PosixRecordingFiles::~PosixRecordingFiles() = default;

std::unique_ptr<RecordingSink> PosixRecordingFiles::Create(const std::string& name) {
  // A file that cannot be created is not reported here: the sink's first Append returns the error.
  return std::make_unique<FileRecordingSink>(folder_ + "/" + name);
}

std::optional<std::uint64_t> PosixRecordingFiles::SizeOf(const std::string& name) {
  struct stat status {};
  if (::stat((folder_ + "/" + name).c_str(), &status) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

Recordings::Recordings(RecordingFiles& files, Entropy entropy)
    : files_(files), entropy_(std::move(entropy)) {
  // Safe to call again; fails only where the system has no randomness, which hashing needs none of.
  if (sodium_init() < 0) return;
}

// Creating, reading, measuring and removing all take the name from here, so a changed suffix would
// lose the files already written.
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
    // A last line without its line break is still read.
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    // Splits at every tab and keeps empty fields, since the count of fields decides whether the
    // line is accepted.
    for (;;) {
      const std::size_t tab = line.find('\t', at);
      fields.push_back(
          line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
      if (tab == std::string_view::npos) break;
      at = tab + 1;
    }
    // A line this version cannot read is left out.
    if (fields.size() != kFields && fields.size() != kEarlierFields) continue;
    RecordingInfo info;
    info.id = std::string(fields[0]);
    int isPrivate = 0;
    int finished = 0;
    // An id is the 8 random bytes of Begin as 16 hexadecimal digits.
    if (info.id.size() != 16 || !ParseNumber(fields[1], info.started) ||
        !ParseNumber(fields[2], info.length) || !ParseNumber(fields[3], info.rounds) ||
        !ParseNumber(fields[4], isPrivate) || !ParseNumber(fields[5], finished)) {
      continue;
    }
    info.isPrivate = isPrivate != 0;
    // A recording whose table was playing when the server stopped is kept as far as it went.
    info.finished = true;
    info.hostKey = std::string(fields[6]);
    if (std::int64_t owner = 0; ParseNumber(fields[7], owner)) info.owner = owner;
    info.title = Unescaped(fields[8]);
    // A line of nine fields leaves the table id and the seated accounts empty.
    if (fields.size() == kFields) {
      info.tableId = Unescaped(fields[9]);
      info.seated = SeatedOf(fields[10]);
    }
    // The set of private hosts has no place of its own in the index; it is rebuilt from the host
    // keys of private recordings.
    if (info.isPrivate) privateHosts_.insert(info.hostKey);
    recordings_[info.id] = std::move(info);
  }
  return IoStatus::Ok();
}

// The caller holds mutex_. The order of the fields must stay that of Load, and free text must go
// through Escaped, or a tab in a title would change the count of fields and lose the line.
IoStatus Recordings::WriteIndex() {
  std::string text;
  for (const auto& [id, info] : recordings_) {
    text += id + "\t" + std::to_string(info.started) + "\t" + std::to_string(info.length) + "\t" +
            std::to_string(info.rounds) + "\t" + (info.isPrivate ? "1" : "0") + "\t" +
            (info.finished ? "1" : "0") + "\t" + info.hostKey + "\t" + OwnerText(info.owner) +
            "\t" + Escaped(info.title) + "\t" + Escaped(info.tableId) + "\t" +
            SeatedText(info.seated) + "\n";
  }
  return files_.files().Replace(kRecordingIndexFile, Bytes(text.begin(), text.end()));
}

// The index is written before the files are created, so a new file already has its entry. When
// that write fails, the entry is taken out again and the result carries the status, with no id and
// no sinks.
Recordings::Begun Recordings::Begin(const std::string& hostToken, std::int64_t started,
                                    const RecordingParty& party) {
  Begun begun;
  RecordingInfo info;
  info.hostKey = HostKeyOf(hostToken);
  info.started = started;
  info.tableId = party.tableId;
  info.owner = party.owner;
  // An account that appears twice in the party is listed once.
  for (std::int64_t account : party.seated)
    if (!Holds(info.seated, account)) info.seated.push_back(account);
  {
    std::lock_guard lock(mutex_);
    // Draws again while the id is taken, as an id names both the map entry and the files.
    do {
      std::uint8_t bytes[8];
      entropy_(bytes, sizeof bytes);
      char hex[sizeof bytes * 2 + 1];
      sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
      info.id = hex;
    } while (recordings_.contains(info.id));
    // A host who chose privacy gets it for new recordings too, from their first moment.
    info.isPrivate = privateHosts_.contains(info.hostKey);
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

// Until this call the entry counts as playing: List and Find pass over it, and Prune leaves it
// alone.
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
    // Leaves the files alone when the id is unknown. Otherwise the entry goes before they do, so a
    // later Find no longer leads to them.
    if (recordings_.erase(id) == 0) return;
    (void)WriteIndex();
  }
  (void)files_.files().Remove(FileName(id, RecordingFile::Cast));
  (void)files_.files().Remove(FileName(id, RecordingFile::Replay));
}

// Checks no viewer's rights, unlike SwitchPrivate. False means an unknown id or an index that
// could not be written.
bool Recordings::SetPrivate(const std::string& id, bool isPrivate) {
  std::lock_guard lock(mutex_);
  auto found = recordings_.find(id);
  if (found == recordings_.end()) return false;
  found->second.isPrivate = isPrivate;
  return WriteIndex().ok;
}

// Sets the choice for recordings to come as well as those listed, including one still playing, and
// returns how many entries the host has.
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
  // Without an entry of this host there is no line to carry the choice, so nothing is written.
  if (count > 0) (void)WriteIndex();
  return count;
}

void Recordings::AddSeated(const std::string& id, std::int64_t account) {
  std::lock_guard lock(mutex_);
  auto found = recordings_.find(id);
  // An account already listed is left alone, which saves rewriting the index when a person comes
  // back to a seat.
  if (found == recordings_.end() || Holds(found->second.seated, account)) return;
  found->second.seated.push_back(account);
  // Kept in memory meanwhile; the index has it at the latest when the table finishes.
  (void)WriteIndex();
}

bool Recordings::PrivateForHost(const std::string& hostToken) const {
  const std::string key = HostKeyOf(hostToken);
  std::lock_guard lock(mutex_);
  return privateHosts_.contains(key);
}

PrivacySwitch Recordings::SwitchPrivate(const std::string& id, bool isPrivate,
                                        const Viewer& viewer) {
  std::lock_guard lock(mutex_);
  auto found = recordings_.find(id);
  // A recording the viewer may not see gets the same answer as one that does not exist, so the
  // answer does not reveal it.
  if (found == recordings_.end() || !found->second.finished || !MaySee(found->second, viewer))
    return PrivacySwitch::Unknown;
  RecordingInfo& info = found->second;
  if (!MayChange(info, viewer)) return PrivacySwitch::NotTheOwner;
  if (info.isPrivate == isPrivate) return PrivacySwitch::Switched;
  info.isPrivate = isPrivate;
  if (!WriteIndex().ok) {
    // Put back, so that memory agrees with the index the caller was told did not change.
    info.isPrivate = !isPrivate;
    return PrivacySwitch::Failed;
  }
  return PrivacySwitch::Switched;
}

// List takes the lock itself, so none is taken here. It also returns public recordings of other
// people, hence the second test.
std::vector<RecordingInfo> Recordings::Involving(std::int64_t account) const {
  std::vector<RecordingInfo> involving;
  for (RecordingInfo& info : List({"", account})) {
    if (info.owner == account || Holds(info.seated, account)) involving.push_back(std::move(info));
  }
  return involving;
}

bool Recordings::MaySee(const RecordingInfo& info, const Viewer& viewer) {
  if (!info.isPrivate) return true;
  // The first test matters: two unset optionals compare equal, so without it a viewer with no
  // account would match a recording with no owner.
  if (viewer.account && (viewer.account == info.owner || Holds(info.seated, *viewer.account)))
    return true;
  return !viewer.token.empty() && SameKey(HostKeyOf(viewer.token), info.hostKey);
}

// Narrower than MaySee: a seated account may watch a private recording but not change its privacy.
// That is left to the owner's account and the holder of the host token.
bool Recordings::MayChange(const RecordingInfo& info, const Viewer& viewer) {
  if (viewer.account && viewer.account == info.owner) return true;
  return !viewer.token.empty() && SameKey(HostKeyOf(viewer.token), info.hostKey);
}

std::vector<RecordingInfo> Recordings::List(const Viewer& viewer) const {
  std::vector<RecordingInfo> listed;
  std::lock_guard lock(mutex_);
  for (const auto& [id, info] : recordings_) {
    if (info.finished && MaySee(info, viewer)) listed.push_back(info);
  }
  // Newest first; recordings begun in the same second keep the map's order.
  std::stable_sort(
      listed.begin(), listed.end(),
      [](const RecordingInfo& a, const RecordingInfo& b) { return a.started > b.started; });
  return listed;
}

// Unknown, still playing and hidden all give nullopt, so callers cannot tell them apart.
std::optional<RecordingInfo> Recordings::Find(const std::string& id, const Viewer& viewer) const {
  std::lock_guard lock(mutex_);
  auto found = recordings_.find(id);
  if (found == recordings_.end() || !found->second.finished || !MaySee(found->second, viewer))
    return std::nullopt;
  return found->second;
}

ReadResult Recordings::Read(const std::string& id, RecordingFile file, const Viewer& viewer) {
  // The rights are checked before any file is touched; a refusal is an empty result.
  if (!Find(id, viewer)) return {};
  return files_.files().Read(FileName(id, file));
}

// Works in three steps: copies ids and start times under the lock, chooses what goes without it,
// then removes the entries under the lock again and the files last.
PruneReport Recordings::Prune(const RetentionPolicy& policy, std::int64_t now) {
  struct Sized {
    std::string id;
    std::int64_t started = 0;
    bool playing = false;
    std::uint64_t bytes = 0;
  };
  std::vector<Sized> all;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, info] : recordings_) all.push_back({id, info.started, !info.finished, 0});
  }
  // The sizes are read without the lock, so that tables beginning meanwhile do not wait.
  std::uint64_t total = 0;
  for (Sized& each : all) {
    for (RecordingFile file : {RecordingFile::Cast, RecordingFile::Replay})
      each.bytes += files_.SizeOf(FileName(each.id, file)).value_or(0);
    total += each.bytes;
  }
  // Oldest first, so the size bound takes the oldest recordings.
  std::stable_sort(all.begin(), all.end(),
                   [](const Sized& a, const Sized& b) { return a.started < b.started; });
  PruneReport report;
  std::vector<const Sized*> going;
  for (const Sized& each : all) {
    // A recording in progress is never removed, yet its bytes stay in the total and can push out
    // older finished ones.
    if (each.playing) continue;
    const bool old = policy.maxAgeSeconds > 0 && each.started < now - policy.maxAgeSeconds;
    // The total shrinks with each one chosen: three of 40 MB under a bound of 100 MB make 120, the
    // oldest goes, and at 80 the other two stay.
    const bool over = policy.maxBytes > 0 && total > policy.maxBytes;
    if (!old && !over) continue;
    // Points into `all`, which must not grow or be sorted from here on.
    going.push_back(&each);
    total -= each.bytes;
  }
  report.bytesKept = total;
  if (going.empty()) return report;
  std::vector<RecordingInfo> taken;
  {
    std::lock_guard lock(mutex_);
    for (const Sized* each : going) {
      auto found = recordings_.find(each->id);
      if (found == recordings_.end()) continue;  // dropped meanwhile
      taken.push_back(std::move(found->second));
      recordings_.erase(found);
    }
    // One write covers all the entries taken out.
    report.status = WriteIndex();
    if (!report.status.ok) {
      // Kept whole: listed as before, with their files.
      for (RecordingInfo& info : taken) recordings_[info.id] = std::move(info);
      // The total already lacks what was chosen, so it is summed afresh.
      report.bytesKept = 0;
      for (const Sized& each : all) report.bytesKept += each.bytes;
      return report;
    }
  }
  // The files go only once the written index no longer names them, so a restart does not list
  // recordings whose files are gone.
  for (const RecordingInfo& info : taken) {
    for (RecordingFile file : {RecordingFile::Cast, RecordingFile::Replay})
      (void)files_.files().Remove(FileName(info.id, file));
    report.removed.push_back(info.id);
  }
  // Counts only what this call took out; one dropped by another thread meanwhile is in `going` but
  // not in the report.
  for (const Sized* each : going)
    if (std::find(report.removed.begin(), report.removed.end(), each->id) != report.removed.end())
      report.bytesRemoved += each->bytes;
  return report;
}

}  // namespace vondalix::server
