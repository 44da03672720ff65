#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/recording/recording_sink.h"
#include "store/file_system.h"
#include "ui/clock.h"

namespace vondalix::server {

// Where the recordings' files are: new files appended to, and the rest through FileSystem.
class RecordingFiles {
 public:
  virtual ~RecordingFiles() = default;
  // A new file; a sink that cannot make it fails its appends with why.
  virtual std::unique_ptr<RecordingSink> Create(const std::string& name) = 0;
  virtual FileSystem& files() = 0;
  // The file's size in bytes; nothing when it is not there.
  virtual std::optional<std::uint64_t> SizeOf(const std::string& name);
};

// The files of one folder (the data folder's recordings/).
class PosixRecordingFiles final : public RecordingFiles {
 public:
  explicit PosixRecordingFiles(std::string folder);
  ~PosixRecordingFiles() override;
  std::unique_ptr<RecordingSink> Create(const std::string& name) override;
  FileSystem& files() override { return *files_; }
  std::optional<std::uint64_t> SizeOf(const std::string& name) override;

 private:
  std::string folder_;
  std::unique_ptr<FileSystem> files_;
};

// One game's recording, as listed.
struct RecordingInfo {
  std::string id;            // 16 hex digits; its files are ID.cast and ID.replay
  std::int64_t started = 0;  // seconds since 1970
  Micros length = 0;
  int rounds = 0;     // played, over the table's games
  std::string title;  // the players' names (of the last game), UTF-8
  bool isPrivate = false;
  bool finished = false;  // false while its table plays, or where the server stopped short
  std::string hostKey;    // the hash of its host link's token
  std::optional<std::int64_t> owner;  // the account that hosted its table; none for anonymous
  std::vector<std::int64_t> seated;   // the accounts that held a seat at it
  std::string tableId;                // of the table recorded, as its results name it
};

// Who asks: the token of a host link given with the request, the account logged in.
struct Viewer {
  std::string token;
  std::optional<std::int64_t> account;
};

// Whose a new recording is: its table, and the account that hosts it.
struct RecordingParty {
  std::string tableId;
  std::optional<std::int64_t> owner;
  std::vector<std::int64_t> seated;  // known already
};

// How much the recordings may keep: those begun longer ago than `maxAgeSeconds` go, then the
// oldest until both files of all of them take at most `maxBytes`. 0 is no bound.
struct RetentionPolicy {
  std::int64_t maxAgeSeconds = 0;
  std::uint64_t maxBytes = 0;
};

struct PruneReport {
  IoStatus status;  // why nothing was removed, when not ok
  std::vector<std::string> removed;
  std::uint64_t bytesRemoved = 0;
  std::uint64_t bytesKept = 0;
};

enum class PrivacySwitch { Switched, Unknown, NotTheOwner, Failed };

enum class RecordingFile { Cast, Replay };
inline constexpr char kRecordingIndexFile[] = "recordings.index";

// The server's recordings: their files and an index of them (recordings.index, replaced
// whole). A private recording is listed and served only to its owner, with its host link's
// token, and to the accounts seated at its table; to anyone else it is not there. Safe from
// any thread.
class Recordings {
 public:
  using Entropy = std::function<void(std::uint8_t* bytes, std::size_t count)>;
  Recordings(RecordingFiles& files, Entropy entropy);

  // Reads the index a former run left.
  IoStatus Load();

  struct Begun {
    IoStatus status;  // why there will be no recording, when not ok
    std::string id;
    std::unique_ptr<RecordingSink> cast, replay;
  };
  // A new recording for a table of `hostToken`: private when its host made their last one so.
  Begun Begin(const std::string& hostToken, std::int64_t started, const RecordingParty& party = {});
  IoStatus Finish(const std::string& id, Micros length, int rounds, const std::string& title);
  // A recording that failed: gone, with its files.
  void Drop(const std::string& id);
  // An account took a seat at the recording's table: it may see the recording.
  void AddSeated(const std::string& id, std::int64_t account);

  bool SetPrivate(const std::string& id, bool isPrivate);
  // Every recording of the host's tables, and those to come; how many there were.
  int SetPrivateForHost(const std::string& hostToken, bool isPrivate);
  // Whether the host's tables to come are recorded privately.
  bool PrivateForHost(const std::string& hostToken) const;
  // One recording private or listed, as its owner (or one with its host's token) asks. One who
  // may not see it is told it is Unknown, as for one that is not there.
  PrivacySwitch SwitchPrivate(const std::string& id, bool isPrivate, const Viewer& viewer);

  // What `viewer` may see, newest first: finished recordings (and those cut short), public or
  // theirs.
  std::vector<RecordingInfo> List(const Viewer& viewer) const;
  // The finished recordings the account hosted or held a seat at, private ones included,
  // newest first (for its own page).
  std::vector<RecordingInfo> Involving(std::int64_t account) const;
  std::optional<RecordingInfo> Find(const std::string& id, const Viewer& viewer) const;
  // The file, when `viewer` may see the recording (`exists` false otherwise).
  ReadResult Read(const std::string& id, RecordingFile file, const Viewer& viewer);

  // Removes what `policy` keeps no longer, the oldest first, at `now` (seconds since 1970):
  // from the index first, so that no listing names a recording whose files are going, then
  // both files. A recording whose table still plays is never removed.
  PruneReport Prune(const RetentionPolicy& policy, std::int64_t now);

  static std::string FileName(const std::string& id, RecordingFile file);

 private:
  static bool MaySee(const RecordingInfo& info, const Viewer& viewer);
  static bool MayChange(const RecordingInfo& info, const Viewer& viewer);
  IoStatus WriteIndex();  // under the lock

  RecordingFiles& files_;
  Entropy entropy_;
  mutable std::mutex mutex_;
  std::map<std::string, RecordingInfo> recordings_;
  std::set<std::string> privateHosts_;  // host keys whose recordings are private
};

// The key a host token is known by in the index: its hash, so that the index holds no token.
std::string HostKeyOf(const std::string& hostToken);

}  // namespace vondalix::server
