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
};

// The files of one folder (the data folder's recordings/).
class PosixRecordingFiles final : public RecordingFiles {
 public:
  explicit PosixRecordingFiles(std::string folder);
  ~PosixRecordingFiles() override;
  std::unique_ptr<RecordingSink> Create(const std::string& name) override;
  FileSystem& files() override { return *files_; }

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
  std::string owner;      // the account it belongs to; empty for none
};

// Who asks: the token of a host link given with the request, the account logged in.
struct Viewer {
  std::string token;
  std::string account;
};

enum class RecordingFile { Cast, Replay };
inline constexpr char kRecordingIndexFile[] = "recordings.index";

// The server's recordings: their files and an index of them (recordings.index, replaced
// whole). A private recording is listed and served only to its owner, or with its host link's
// token. Safe from any thread.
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
  Begun Begin(const std::string& hostToken, std::int64_t started);
  IoStatus Finish(const std::string& id, Micros length, int rounds, const std::string& title);
  // A recording that failed: gone, with its files.
  void Drop(const std::string& id);

  bool SetPrivate(const std::string& id, bool isPrivate);
  // Every recording of the host's tables, and those to come; how many there were.
  int SetPrivateForHost(const std::string& hostToken, bool isPrivate);
  bool SetOwner(const std::string& id, const std::string& account);
  // The account that hosts with `hostToken` owns the host's recordings, and those to come.
  void SetOwnerForHost(const std::string& hostToken, const std::string& account);
  // An account's own recordings, private ones included, newest first (for its own page).
  std::vector<RecordingInfo> OwnedBy(const std::string& account) const;

  // What `viewer` may see, newest first: finished recordings (and those cut short), public or
  // theirs.
  std::vector<RecordingInfo> List(const Viewer& viewer) const;
  std::optional<RecordingInfo> Find(const std::string& id, const Viewer& viewer) const;
  // The file, when `viewer` may see the recording (`exists` false otherwise).
  ReadResult Read(const std::string& id, RecordingFile file, const Viewer& viewer);

  static std::string FileName(const std::string& id, RecordingFile file);

 private:
  static bool MaySee(const RecordingInfo& info, const Viewer& viewer);
  IoStatus WriteIndex();  // under the lock

  RecordingFiles& files_;
  Entropy entropy_;
  mutable std::mutex mutex_;
  std::map<std::string, RecordingInfo> recordings_;
  std::set<std::string> privateHosts_;             // host keys whose recordings are private
  std::map<std::string, std::string> hostOwners_;  // host key -> account
};

// The key a host token is known by in the index: its hash, so that the index holds no token.
std::string HostKeyOf(const std::string& hostToken);

}  // namespace vondalix::server
