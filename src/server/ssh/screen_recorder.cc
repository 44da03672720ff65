#include "server/ssh/screen_recorder.h"

#include <chrono>
#include <utility>
#include <variant>

#include "common/cp437.h"

namespace vondalix::server {
namespace {

std::string Utf8(const std::string& cp437) {
  std::string text;
  for (char ch : cp437) AppendUtf8(text, Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return text;
}

}  // namespace

ScreenRecorder::ScreenRecorder(Recordings& recordings, std::shared_ptr<const TerminalType> type,
                               std::string hostToken, std::int64_t timestamp)
    : recordings_(recordings),
      hostToken_(std::move(hostToken)),
      timestamp_(timestamp),
      grid_(std::move(type), ColourDepth::TwoFiftySix, kColumns, kRows) {}

ScreenRecorder::~ScreenRecorder() = default;

bool ScreenRecorder::Begin(Micros now) {
  if (begun_) return !id_.empty();
  begun_ = true;
  Recordings::Begun begun;
  {
    std::lock_guard hold(partyMutex_);
    begun = recordings_.Begin(hostToken_, timestamp_, party_);
    liveId_ = begun.id;
  }
  if (!begun.status.ok) {
    notice_ = NoRecordingNotice(begun.status.error);
    return false;
  }
  id_ = begun.id;
  castSink_ = std::make_unique<BufferedRecordingSink>(std::move(begun.cast));
  replaySink_ = std::make_unique<BufferedRecordingSink>(std::move(begun.replay));
  start_ = now;
  cast_.emplace(*castSink_,
                AsciicastHeader{kColumns, kRows, timestamp_, "Vondalix", "xterm-256color"}, start_);
  replay_.emplace(*replaySink_, start_, timestamp_);
  cast_->Output(now, grid_.Open(now));
  Check();
  return !id_.empty();
}

void ScreenRecorder::Check() {
  if (cast_ && cast_->failed()) return Fail(cast_->failure());
  if (replay_ && replay_->failed()) return Fail(replay_->failure());
}

void ScreenRecorder::Flush() {
  if (!castSink_) return;
  for (BufferedRecordingSink* sink : {castSink_.get(), replaySink_.get()}) {
    if (const IoStatus flushed = sink->Flush(); !flushed.ok) return Fail(flushed.error);
  }
}

void ScreenRecorder::Fail(const std::string& why) {
  notice_ = NoRecordingNotice(why);
  cast_.reset();
  replay_.reset();
  castSink_.reset();
  replaySink_.reset();
  Drop();
}

void ScreenRecorder::Drop() {
  {
    std::lock_guard hold(partyMutex_);
    liveId_.clear();
  }
  recordings_.Drop(std::exchange(id_, {}));
}

void ScreenRecorder::Hosted(const std::string& tableId, std::optional<std::int64_t> host) {
  std::lock_guard hold(partyMutex_);
  party_.tableId = tableId;
  party_.owner = host;
}

void ScreenRecorder::Seated(std::int64_t account) {
  std::lock_guard hold(partyMutex_);
  party_.seated.push_back(account);
  if (!liveId_.empty()) recordings_.AddSeated(liveId_, account);
}

void ScreenRecorder::CatchUp(Micros now) {
  if (!cast_) return;
  for (std::optional<Micros> wake = grid_.NextWake(); wake && *wake <= now;
       wake = grid_.NextWake()) {
    cast_->Output(*wake, grid_.WakeDue(*wake));
  }
}

void ScreenRecorder::Presented(const Screen& screen, Micros now) {
  if (finished_ || !Begin(now)) return;
  CatchUp(now);
  if (roundDue_) {
    cast_->Marker(now, (game_ > 1 ? "Game " + std::to_string(game_) + ", round " : "Round ") +
                           std::to_string(*roundDue_));
  }
  cast_->Output(now, grid_.Present(screen, now));
  replay_->Frame(now, screen);
  if (roundDue_) {
    ++rounds_;
    replay_->Round(now, *std::exchange(roundDue_, std::nullopt));
    Check();
    Flush();
    return;
  }
  Check();
}

void ScreenRecorder::Sounded(const ScheduledTone& tone, Micros now) {
  if (finished_ || !Begin(now)) return;
  replay_->Tone(now, tone);
  Check();
}

void ScreenRecorder::Told(const GameEvent& event) {
  std::optional<int> round;
  if (const auto* board = std::get_if<event::BoardShown>(&event)) {
    round = board->round;
    std::string title;
    for (std::size_t i = 0; i < board->seats.size(); ++i) {
      if (i > 0) title += i + 1 == board->seats.size() ? " and " : ", ";
      title += Utf8(board->seats[i].name);
    }
    title_ = title;
  } else if (const auto* cell = std::get_if<event::CellChanged>(&event)) {
    if (cell->cell == BoardCell::Round) round = static_cast<int>(cell->value);
  }
  if (!round || *round == round_ || *round <= 0) return;
  // Play Again: the table's next game counts its rounds from 1 again.
  if (*round < round_) ++game_;
  round_ = *round;
  roundDue_ = round_;
}

void ScreenRecorder::Finish(Micros now) {
  if (finished_) return;
  finished_ = true;
  if (!cast_) return;
  CatchUp(now);
  cast_->Finish(now);
  Check();
  Flush();
  if (id_.empty()) return;
  // A table left before its game's first round (hosted and never played, or quit at the
  // questions) has nothing to watch again.
  if (rounds_ == 0) {
    Drop();
    return;
  }
  if (const IoStatus listed = recordings_.Finish(id_, now - start_, rounds_, title_); !listed.ok)
    Fail(listed.error);
}

}  // namespace vondalix::server

namespace vondalix::server {

std::function<std::shared_ptr<TableRecorder>(const std::string& hostToken)> RecorderFactory(
    Recordings& recordings) {
  // The type the recordings are written for: what common terminal players take.
  std::shared_ptr<const TerminalType> type = TerminalTypes().Get(kStandInType).type;
  return [&recordings, type](const std::string& hostToken) -> std::shared_ptr<TableRecorder> {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::make_shared<ScreenRecorder>(
        recordings, type, hostToken, std::chrono::duration_cast<std::chrono::seconds>(now).count());
  };
}

}  // namespace vondalix::server
