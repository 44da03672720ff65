#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "server/recording/asciicast_writer.h"
#include "server/recording/recordings.h"
#include "server/recording/replay_writer.h"
#include "server/ssh/grid_writer.h"
#include "server/table_recorder.h"

namespace vondalix::server {

// A table's recording: the bytes this server's terminal writer would send an 80x25 terminal,
// as asciicast v2 with a marker at each round, and beside it the grid's changes and the tones
// for the page's own replay. Blinking is written as the terminal writer blinks, at the times
// it would, since the recording has no timer of its own. The files are made at the first thing
// the table shows; the first that fails to be written ends the recording, drops its files and
// leaves the notice. A table that ends before its first round leaves no recording.
class ScreenRecorder final : public TableRecorder {
 public:
  ScreenRecorder(Recordings& recordings, std::shared_ptr<const TerminalType> type,
                 std::string hostToken, std::int64_t timestamp);
  ~ScreenRecorder() override;

  void Presented(const Screen& screen, Micros now) override;
  void Sounded(const ScheduledTone& tone, Micros now) override;
  std::string Notice() const override { return notice_; }
  void Finish(Micros now) override;
  void Told(const GameEvent& event) override;
  void Hosted(const std::string& tableId, std::optional<std::int64_t> host) override;
  void Seated(std::int64_t account) override;

  // The recording's id once begun; empty before and after a failure.
  const std::string& id() const { return id_; }

 private:
  bool Begin(Micros now);
  // The blinking's flips due up to `now`.
  void CatchUp(Micros now);
  void Check();
  // Writes what the sinks hold (at each round and at the end).
  void Flush();
  void Fail(const std::string& why);
  // The recording and its files gone.
  void Drop();

  Recordings& recordings_;
  std::string hostToken_;
  std::int64_t timestamp_;
  GridWriter grid_;
  std::string id_;
  std::unique_ptr<BufferedRecordingSink> castSink_, replaySink_;
  std::optional<AsciicastWriter> cast_;
  std::optional<ReplayWriter> replay_;
  Micros start_ = 0;
  bool begun_ = false;
  bool finished_ = false;
  int round_ = 0;                // the round last marked
  int game_ = 1;                 // of the table's games (Play Again)
  int rounds_ = 0;               // marked (shown), over all of them
  std::optional<int> roundDue_;  // marked with the next screen, which shows it
  std::string title_;            // UTF-8
  std::string notice_;
  // Who the recording is for, told from other threads: under partyMutex_, with the id of the
  // recording while it is being written.
  std::mutex partyMutex_;
  RecordingParty party_;
  std::string liveId_;
};

}  // namespace vondalix::server

namespace vondalix::server {

// The lobby's maker of recorders for `recordings`: each table's, stamped with the time of day
// it began.
std::function<std::shared_ptr<TableRecorder>(const std::string& hostToken)> RecorderFactory(
    Recordings& recordings);

}  // namespace vondalix::server
