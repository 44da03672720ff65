// A table's recording: the terminal writer's bytes as asciicast v2 with a marker at each round,
// the page's replay file beside it, the index of recordings with private ones, and a recording
// that cannot be written. Then a short game over loopback, recorded and replayed.

#include "server/ssh/screen_recorder.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "e2e/virtual_terminal.h"
#include "posix/system_clock.h"
#include "server/recording/memory_recording_files.h"
#include "server/server_support.h"
#include "server/table.h"
#include "support/memory_file_system.h"

namespace vondalix::server {
namespace {

namespace json = boost::json;
using e2e::VirtualTerminal;

// Handed to each recorder as its start date and expected back unchanged in the cast header and in
// the listing's `started`. It is separate from kStart, so mixing up the two clocks fails a
// comparison.
constexpr std::int64_t kTimestamp = 1'790'000'000;
// Deliberately not zero: event times in the files count from the first screen, so a screen
// presented at kStart + 1'500'000 must appear as 1.5 seconds and not 4.5.
constexpr Micros kStart = 3'000'000;

// Only text closed by a newline counts as a line: "a\nb\nc" gives "a" and "b", and empty text
// gives no lines. A recording cut off in mid-line therefore loses that line here.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// One line of the cast after the header. `time` is in seconds, `code` is "o" for output or "m" for
// a marker, and `data` holds the terminal bytes or the marker's label accordingly.
struct CastEvent {
  double time = 0;
  std::string code;
  std::string data;
};

// An asciicast v2 file read as a player reads it: a header object of version 2, then each
// line an array [time, code, data]; times never go back.
std::vector<CastEvent> ParseCast(const std::string& text, json::object* header = nullptr) {
  std::vector<CastEvent> events;
  const std::vector<std::string> lines = LinesOf(text);
  EXPECT_FALSE(lines.empty());
  // EXPECT lets the function run on, and ASSERT cannot be used in a function that returns a value,
  // so this return is what keeps lines[0] from being read out of an empty vector.
  if (lines.empty()) return events;
  // Kept by value, because the parsed document is a temporary that is gone after this statement. A
  // first line that is not a JSON object throws, which fails the test.
  const json::object first = json::parse(lines[0]).as_object();
  EXPECT_EQ(first.at("version").as_int64(), 2);
  EXPECT_EQ(first.at("width").as_int64(), kColumns);
  EXPECT_EQ(first.at("height").as_int64(), kRows);
  if (header != nullptr) *header = first;
  // Starting from zero makes a negative first time fail as well.
  double last = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const json::array event = json::parse(lines[i]).as_array();
    EXPECT_EQ(event.size(), 3U) << lines[i];
    // to_number also takes a time written as an integer, such as 0 or 1, where as_double would
    // throw.
    CastEvent parsed{event.at(0).to_number<double>(), std::string(event.at(1).as_string()),
                     std::string(event.at(2).as_string())};
    EXPECT_TRUE(parsed.code == "o" || parsed.code == "m") << lines[i];
    // Equal times pass, since a marker and output may share one instant; only going back is an
    // error.
    EXPECT_GE(parsed.time, last) << lines[i];
    last = parsed.time;
    events.push_back(std::move(parsed));
  }
  return events;
}

// What a terminal player shows once every output event has been played.
void Replay(const std::vector<CastEvent>& events, VirtualTerminal& terminal) {
  for (const CastEvent& event : events) {
    // A marker's data is a label; fed to the terminal it would be printed over the picture.
    if (event.code == "o") terminal.Feed(event.data);
  }
}

// The grid a terminal shows against the game's, cell by cell (fg & 15: blinking is drawn by
// hiding, and the replay ends where it shows).
::testing::AssertionResult Shows(const VirtualTerminal& terminal,
                                 const std::function<Cell(int row, int column)>& cell) {
  // Rows and columns count from 1. The walk stops at the first cell that differs, so the failure
  // names one position, with the shown character in hexadecimal and the colours as
  // foreground/background in decimal.
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell want = cell(row, column);
      const e2e::CellView got = terminal.Cell(row, column);
      // A blank shows no foreground.
      const bool foregroundShows = got.ch != U' ';
      // The terminal holds Unicode characters and the game code page 437 bytes, so the wanted byte
      // is translated before comparing. The masks drop what a terminal cell does not carry: a
      // blinking foreground of 30 (14 + 16) is compared as 14.
      if (got.ch != Cp437Glyph(want.ch) || (foregroundShows && got.fg != (want.fg & 15)) ||
          got.bg != (want.bg & 7)) {
        return ::testing::AssertionFailure()
               << "row " << row << ", column " << column << ": shows U+" << std::hex
               << static_cast<unsigned>(got.ch) << " " << std::dec << got.fg << "/" << got.bg
               << ", the game " << static_cast<int>(want.ch) << " " << int{want.fg} << "/"
               << int{want.bg};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Writes one cell per byte on background 1, with no wrapping or clipping, so the caller must keep
// the text within the row. Cells to the right of a shorter text keep what they held.
void Put(Screen& screen, int row, int column, std::string_view text, std::uint8_t fg = 14) {
  for (char c : text) screen.At(row, column++) = Cell{static_cast<std::uint8_t>(c), fg, 1};
}

// The seats matter beyond the picture: the listing's title, "Ann, Bob and Dr. No", is made from
// these names in this order.
event::BoardShown Board(int round) {
  event::BoardShown board;
  board.round = round;
  board.seats = {{"Ann", 10}, {"Bob", 10}, {"Dr. No", 10}};
  return board;
}

// The other way a recorder learns of a round: a change to the board's Round cell alone, without a
// whole new board.
event::CellChanged RoundCell(int round) { return event::CellChanged{BoardCell::Round, 0, round}; }

// One recorder's surroundings, in memory. `files` has to stay declared before `recordings`:
// members are built in that order, and the constructor passes `files` on.
struct Rig {
  Rig() : recordings(files, Counting()) {}
  std::shared_ptr<ScreenRecorder> Recorder(const std::string& host = "host-token") {
    return std::make_shared<ScreenRecorder>(recordings, TerminalTypes().Get(kStandInType).type,
                                            host, kTimestamp);
  }
  MemoryRecordingFiles files;
  Recordings recordings;
};

// Two rounds: the board of round 1, a change, round 2's cell, a tone, and the end.
Screen PlayTwoRounds(ScreenRecorder& recorder) {
  // A round told to the recorder is marked at the time of the next screen presented, so the order
  // of calls below matters. Round 2 is told after the tone but gets its marker at 1.5 seconds,
  // when the screen showing it arrives.
  Screen screen;
  Put(screen, 1, 1, "Round 1");
  recorder.Told(Board(1));
  recorder.Presented(screen, kStart);
  // Three bytes above 0x7F, so the recording has to carry characters outside ASCII too.
  Put(screen, 5, 10, "\xB0\xB1\xB2 roll", 12);
  recorder.Presented(screen, kStart + 400'000);
  // The tone is handed over at 0.8 seconds but is due at 0.9; the replay file is expected to hold
  // the time it is due.
  recorder.Sounded(ScheduledTone{440, kStart + 900'000, 100'000, ToneKind::Note}, kStart + 800'000);
  recorder.Told(RoundCell(2));
  Put(screen, 1, 1, "Round 2");
  recorder.Presented(screen, kStart + 1'500'000);
  // Ends the recording 2'000'000 microseconds after the first screen, which is the length the
  // listing must give.
  recorder.Finish(kStart + 2'000'000);
  return screen;
}

TEST(ScreenRecorderTest, TheCastIsTheTerminalWritersBytesWithAMarkerAtEachRound) {
  Rig rig;
  std::shared_ptr<ScreenRecorder> recorder = rig.Recorder();
  const Screen last = PlayTwoRounds(*recorder);
  const std::string id = recorder->id();
  // The id goes into the file names below, so a wrong one stops the test here and not as a
  // puzzling missing file.
  ASSERT_EQ(id.size(), 16U);
  EXPECT_EQ(recorder->Notice(), "");

  json::object header;
  const std::vector<CastEvent> events =
      ParseCast(rig.files.Text(Recordings::FileName(id, RecordingFile::Cast)), &header);
  EXPECT_EQ(header.at("timestamp").as_int64(), kTimestamp);
  // Comparing doubles for equality is sound here, as 0.0 and 1.5 have exact binary values.
  std::vector<std::pair<double, std::string>> markers;
  for (const CastEvent& event : events)
    if (event.code == "m") markers.emplace_back(event.time, event.data);
  EXPECT_EQ(markers,
            (std::vector<std::pair<double, std::string>>{{0.0, "Round 1"}, {1.5, "Round 2"}}));

  // Played up to a marker, the terminal shows the screen before that round; played through,
  // the last screen.
  VirtualTerminal terminal(kRows, kColumns, nullptr);
  // Plays the whole cast, so what is compared next is the last screen, with "Round 2" written over
  // "Round 1" and the coloured text in row 5 still there.
  Replay(events, terminal);
  EXPECT_TRUE(Shows(terminal, [&](int row, int column) { return last.At(row, column); }));

  // The same bytes a terminal client of this server is sent.
  GridWriter writer(TerminalTypes().Get(kStandInType).type, ColourDepth::TwoFiftySix, kColumns,
                    kRows);
  // A second writer with the same terminal type and grid size gives the bytes a connection opens
  // with. Only this beginning is compared, as the writer here is never shown a screen.
  std::string sent = writer.Open(kStart);
  std::string recorded;
  for (const CastEvent& event : events)
    if (event.code == "o") recorded += event.data;
  // Should the recording be shorter than the opening bytes, substr returns what there is and the
  // comparison fails without throwing.
  EXPECT_EQ(recorded.substr(0, sent.size()), sent);
}

TEST(ScreenRecorderTest, TheReplayHasEachRoundWithAKeyFrameOfThatRoundAndTheTones) {
  Rig rig;
  std::shared_ptr<ScreenRecorder> recorder = rig.Recorder();
  PlayTwoRounds(*recorder);
  const std::vector<std::string> lines =
      LinesOf(rig.files.Text(Recordings::FileName(recorder->id(), RecordingFile::Replay)));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(json::parse(lines[0]).as_object().at("replay").as_int64(), kReplayFormatVersion);
  std::vector<int> rounds;
  int tones = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const json::object line = json::parse(lines[i]).as_object();
    if (line.contains("tone")) {
      ++tones;
      EXPECT_EQ(line.at("tone").as_array().at(0).to_number<double>(), 440.0);
      EXPECT_EQ(line.at("tone").as_array().at(1).to_number<double>(), 0.9);
    }
    if (!line.contains("round")) continue;
    rounds.push_back(static_cast<int>(line.at("round").as_int64()));
    // What follows shows the round: its key frame holds row 1's "Round N".
    ASSERT_LT(i + 1, lines.size());
    const json::object frame = json::parse(lines[i + 1]).as_object();
    ASSERT_TRUE(frame.at("key").as_bool());
    // A run is an array of row, column, foreground, background and text, so element 4 is the text.
    // The first run of a key frame begins in the top left corner here.
    const json::array first = frame.at("runs").as_array().at(0).as_array();
    // Only seven characters are compared, the length of "Round 1", because the run may go on with
    // further cells of the same colours.
    EXPECT_EQ(std::string(first.at(4).as_string()).substr(0, 7),
              "Round " + std::to_string(rounds.back()));
  }
  EXPECT_EQ(rounds, (std::vector<int>{1, 2}));
  EXPECT_EQ(tones, 1);
}

// A round number that falls back begins the next game: in 1, 2, 3, 1, 2, 1 the step from 3 to 1
// opens game 2 and the step from 2 to 1 opens game 3. The same number told again is no such step,
// and the first game's markers carry no game number.
TEST(ScreenRecorderTest, PlayAgainsRoundsAreMarkedAsTheNextGames) {
  Rig rig;
  std::shared_ptr<ScreenRecorder> recorder = rig.Recorder();
  Screen screen;
  Micros at = kStart;
  for (int round : {1, 2, 3, 1, 2, 1}) {
    recorder->Told(RoundCell(round));
    recorder->Told(RoundCell(round));  // told twice, marked once
    // The time serves as text that differs at each step, so every screen presented is a changed
    // one.
    Put(screen, 1, 1, std::to_string(at));
    recorder->Presented(screen, at += 1'000'000);
  }
  recorder->Finish(at);
  std::vector<std::string> markers;
  for (const CastEvent& event :
       ParseCast(rig.files.Text(Recordings::FileName(recorder->id(), RecordingFile::Cast)))) {
    if (event.code == "m") markers.push_back(event.data);
  }
  EXPECT_EQ(markers, (std::vector<std::string>{"Round 1", "Round 2", "Round 3", "Game 2, round 1",
                                               "Game 2, round 2", "Game 3, round 1"}));
  // The listing counts rounds over all the games: three, two and one.
  EXPECT_EQ(rig.recordings.List({}).at(0).rounds, 6);
}

TEST(ScreenRecorderTest, BlinkingIsRecordedAtTheTimesTheWriterFlipsIt) {
  Rig rig;
  std::shared_ptr<ScreenRecorder> recorder = rig.Recorder();
  Screen screen;
  // Adding 16 to the foreground sets the blinking bit; the colour itself stays 14.
  Put(screen, 3, 3, "GAME OVER", 14 + 16);
  recorder->Told(Board(1));
  recorder->Presented(screen, kStart);
  // Only one screen is ever presented, so every event after time zero comes from blinking. At a
  // flip each quarter second, an end at 1.1 seconds leaves room for four; the fifth, at 1.25,
  // falls outside.
  recorder->Finish(kStart + 1'100'000);
  std::vector<double> times;
  for (const CastEvent& event :
       ParseCast(rig.files.Text(Recordings::FileName(recorder->id(), RecordingFile::Cast)))) {
    // Leaves out the marker and the first picture, which are written at time zero.
    if (event.time > 0) times.push_back(event.time);
  }
  EXPECT_EQ(times, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
}

// The recorder is shown a screen but never told of a round. Having an id proves that a recording
// had begun, so Finish has something to take away again, and doing so is no failure: the notice
// stays empty.
TEST(ScreenRecorderTest, ATableThatEndsBeforeItsFirstRoundLeavesNoRecording) {
  Rig rig;
  std::shared_ptr<ScreenRecorder> recorder = rig.Recorder();
  Screen screen;
  Put(screen, 10, 30, "Vondalix");
  recorder->Presented(screen, kStart);
  ASSERT_FALSE(recorder->id().empty());
  recorder->Finish(kStart + 60'000'000);
  EXPECT_EQ(recorder->Notice(), "");
  // Asked with the host's token, so an empty answer cannot just mean that a private recording is
  // being held back.
  EXPECT_TRUE(rig.recordings.List({"host-token", std::nullopt}).empty());
  for (const auto& [name, bytes] : rig.files.memory.files)
    EXPECT_EQ(name, kRecordingIndexFile) << "left behind: " << name;
}

TEST(ScreenRecorderTest, AFinishedRecordingIsListedWithItsRoundsAndPlayers) {
  Rig rig;
  std::shared_ptr<ScreenRecorder> recorder = rig.Recorder();
  EXPECT_TRUE(rig.recordings.List({}).empty()) << "nothing is listed before it is made";
  PlayTwoRounds(*recorder);
  const std::vector<RecordingInfo> listed = rig.recordings.List({});
  // Stops the test before listed[0] is read from an empty vector.
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].id, recorder->id());
  EXPECT_EQ(listed[0].rounds, 2);
  EXPECT_EQ(listed[0].length, 2'000'000);
  EXPECT_EQ(listed[0].title, "Ann, Bob and Dr. No");
  EXPECT_EQ(listed[0].started, kTimestamp);

  // A later run reads the index back.
  Recordings again(rig.files, Counting());
  ASSERT_TRUE(again.Load().ok);
  ASSERT_EQ(again.List({}).size(), 1U);
  EXPECT_EQ(again.List({})[0].title, "Ann, Bob and Dr. No");
  EXPECT_EQ(again.List({})[0].rounds, 2);
}

// One way for writing to fail, with the notice it must lead to. `breakIt` is a plain function
// pointer, so the lambdas in the table may capture nothing and work only on the files they are
// given.
struct Failure {
  const char* label;
  void (*breakIt)(MemoryRecordingFiles& files);
  Micros at;  // on the fake clock, from the start: when it breaks
  std::string notice;
};

// The time picks the stage that meets the failure. At 0 it strikes before the first screen is
// recorded, at 400'000 in the middle of writing, and at 1'900'000, after the last screen at
// 1'800'000, only Finish is left to meet it.
const Failure kFailures[] = {
    {"read-only before the game", [](MemoryRecordingFiles& f) { f.memory.failWrites = true; }, 0,
     "This game will have no recording: Permission denied"},
    {"the index cannot be replaced",
     [](MemoryRecordingFiles& f) { f.memory.replaceError = "Input/output error"; }, 0,
     "This game will have no recording: Input/output error"},
    {"the disk fills up mid-game", [](MemoryRecordingFiles& f) { f.spaceLeft = 0; }, 400'000,
     "This game will have no recording: No space left on device"},
    {"the index cannot be written at the end",
     [](MemoryRecordingFiles& f) { f.memory.replaceError = "Input/output error"; }, 1'900'000,
     "This game will have no recording: Input/output error"},
};

TEST(ScreenRecorderTest, ARecordingThatCannotBeWrittenLeavesTheNoticeAndNoListing) {
  for (const Failure& failure : kFailures) {
    SCOPED_TRACE(failure.label);
    Rig rig;
    std::shared_ptr<ScreenRecorder> recorder = rig.Recorder();
    Screen screen;
    bool broken = false;
    // Passes a time through and breaks the files once that time is reached. As it runs while the
    // arguments are evaluated, the files are already broken when the recorder's call begins.
    const auto at = [&](Micros time) {
      if (!broken && time - kStart >= failure.at) {
        failure.breakIt(rig.files);
        broken = true;
      }
      return time;
    };
    recorder->Told(Board(1));
    // Nineteen screens, from 0 to 1.8 seconds, each with a new number in row 2 so that there is
    // something to write.
    for (Micros step = 0; step < 1'900'000; step += 100'000) {
      Put(screen, 2, 1, std::to_string(step));
      recorder->Presented(screen, at(kStart + step));
      // A new round every half second: step 400'000 gives round 1, 500'000 gives round 2 and
      // 1'800'000 gives round 4.
      recorder->Told(RoundCell(static_cast<int>(step / 500'000) + 1));
    }
    recorder->Finish(at(kStart + 1'900'000));
    EXPECT_EQ(recorder->Notice(), failure.notice);
    EXPECT_TRUE(rig.recordings.List({}).empty());
    // No file left half-written (where the file system still lets them go).
    if (!rig.files.memory.failWrites && rig.files.memory.replaceError.empty()) {
      for (const auto& [name, bytes] : rig.files.memory.files)
        EXPECT_EQ(name, kRecordingIndexFile) << "left behind: " << name;
    }
  }
}

// The table tells its recorder whose it is: the host's account owns the recording, and the
// accounts seated before it began and while it was written may see it, after a restart too.
TEST(RecordingsTest, TheHostsAccountOwnsTheRecordingAndEverySeatedAccountMaySeeIt) {
  constexpr std::int64_t kAnn = 7;
  constexpr std::int64_t kBob = 8;
  constexpr std::int64_t kCy = 9;
  constexpr std::int64_t kDee = 10;
  Rig rig;
  std::shared_ptr<ScreenRecorder> recorder = rig.Recorder("ann-host");
  // The token given to the recorder and the account named here are separate: the token is what
  // SetPrivateForHost looks for, the account is what becomes the owner.
  recorder->Hosted("table-1", kAnn);
  recorder->Seated(kAnn);
  recorder->Seated(kBob);  // before the first screen
  Screen screen;
  Put(screen, 1, 1, "Round 1");
  recorder->Told(Board(1));
  recorder->Presented(screen, kStart);
  recorder->Seated(kCy);  // while it is written
  // Seated a second time, yet the account must stand only once in the list of those seated.
  recorder->Seated(kCy);
  recorder->Finish(kStart + 1'000'000);
  // One recording belongs to this token, so the count is 1. Being private, it must vanish from the
  // open listing below while Involving still finds it for those who were seated.
  ASSERT_EQ(rig.recordings.SetPrivateForHost("ann-host", true), 1);

  // Takes the recordings as a parameter so that the same checks run on the object that wrote the
  // index and on one that read it. An ASSERT in here leaves only the lambda, not the test.
  const auto check = [&](const Recordings& recordings) {
    const std::vector<RecordingInfo> anns = recordings.Involving(kAnn);
    ASSERT_EQ(anns.size(), 1U);
    EXPECT_EQ(anns[0].owner, kAnn);
    EXPECT_EQ(anns[0].tableId, "table-1");
    EXPECT_EQ(anns[0].seated, (std::vector<std::int64_t>{kAnn, kBob, kCy}));
    EXPECT_EQ(recordings.Involving(kBob).size(), 1U);
    EXPECT_EQ(recordings.Involving(kCy).size(), 1U);
    EXPECT_TRUE(recordings.Involving(kDee).empty());
    EXPECT_TRUE(recordings.List({"", kDee}).empty());
    EXPECT_TRUE(recordings.List({}).empty());
  };
  {
    SCOPED_TRACE("as written");
    check(rig.recordings);
  }
  // A new object over the same files knows only what Load reads from the index, so owner, table,
  // seated accounts and privacy must all have been written there.
  Recordings again(rig.files, Counting());
  ASSERT_TRUE(again.Load().ok);
  SCOPED_TRACE("after a restart");
  check(again);
}

// ---- A table of this process with its recorder, on an error-injecting file system.

// Keeps the status lines it is shown, for the test's thread to wait on.
class StatusKeeper final : public Participant {
 public:
  void ShowGrid(const Screen&, std::uint64_t) override {}
  void ChangeGrid(const GridChange&) override {}
  void PlayTone(const ToneEvent&) override {}
  void Narrate(const NarrationLine&) override {}
  void End(Ending, const std::string&) override {}
  // Called from outside the test's thread, hence the lock. It is released before waking the
  // waiter, which would otherwise wake only to block on the mutex.
  void ShowStatus(const std::string& line) override {
    {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    }
    changed_.notify_all();
  }
  // Waits for a status line that `test` takes (false at the safety deadline).
  bool WaitFor(const std::function<bool(const std::string&)>& test) {
    std::unique_lock lock(mutex_);
    // Looks through all the lines kept so far, so one that came before the wait is found at once.
    // `test` runs with the mutex held and must not call back into this object.
    return changed_.wait_for(lock, testing::kDeadline,
                             [&] { return std::any_of(lines_.begin(), lines_.end(), test); });
  }
  std::string Last() {
    std::lock_guard lock(mutex_);
    return lines_.empty() ? std::string() : lines_.back();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

TEST(TableRecordingTest, ARecordingThatCannotBeWrittenIsToldToEveryoneAndTheGamePlaysOn) {
  MemoryRecordingFiles files;
  // Set before the recorder exists, so the very first write fails.
  files.memory.failWrites = true;
  Recordings recordings(files, Counting());
  SystemClock clock;
  TableSetup setup;
  setup.files = std::make_shared<::vondalix::testing::MemoryFileSystem>();
  // The table gets the address of a local, so the clock is declared ahead of the table and the
  // table is stopped and waited for before the test returns.
  setup.clock = &clock;
  setup.timeScale = 100;
  setup.recorder = std::make_shared<ScreenRecorder>(
      recordings, TerminalTypes().Get(kStandInType).type, "host-token", kTimestamp);
  auto table = std::make_shared<Table>(std::move(setup), nullptr);
  table->Start();
  const std::string notice = "This game will have no recording: Permission denied";
  // Searches within the line, as the notice may stand beside a prompt in the same status.
  const auto tells = [&notice](const std::string& line) {
    return line.find(notice) != std::string::npos;
  };
  auto host = std::make_shared<StatusKeeper>();
  JoinResult joined = table->Attach(Place::Host, 1, host, View::Grid);
  ASSERT_TRUE(joined.attachment);
  ASSERT_TRUE(host->WaitFor(tells)) << host->Last();
  // One who comes later is told too.
  auto watcher = std::make_shared<StatusKeeper>();
  JoinResult watching = table->Attach(Place::Watcher, 0, watcher, View::Grid);
  ASSERT_TRUE(watching.attachment);
  ASSERT_TRUE(watcher->WaitFor(tells)) << watcher->Last();
  // The game goes on: the host's answer brings the next prompt.
  const auto prompt = testing::Whose(host->Last());
  ASSERT_TRUE(prompt) << host->Last();
  joined.attachment->Press(Key::Char('y'));
  // Only a prompt asking for something else counts as progress; the old one shown again does not.
  ASSERT_TRUE(host->WaitFor([&prompt](const std::string& line) {
    const auto next = testing::Whose(line);
    return next && next->second != prompt->second;
  })) << host->Last();
  table->Stop();
  table->Wait();
  EXPECT_TRUE(recordings.List({"host-token", std::nullopt}).empty());
}

// ---- Over loopback: the real server, a short game against the computer.

using testing::HttpReply;
using testing::HttpRequest;
using testing::LinkInfo;
using testing::ServerProcess;
using testing::TableClient;

// Plays the host's game against the computer to its end, each prompt that the status line
// names answered as a person would.
void PlayAgainstTheComputer(TableClient& host) {
  // The number of status lines already answered. Without it the loop would find the same prompt
  // still on display and type its answer twice.
  int handled = 0;
  // The bound turns a game that never ends into a failure, reported after the loop, instead of a
  // test that hangs.
  for (int step = 0; step < 5000; ++step) {
    ASSERT_TRUE(host.WaitFor([&handled](const TableClient::State& s) {
      return !s.endWhy.empty() || (s.statuses > handled && testing::Whose(s.status));
    }));
    const TableClient::State seen = host.Snapshot();
    // Looked at before the prompt is read, since a game that has ended need not leave a prompt
    // behind.
    if (!seen.endWhy.empty()) return;
    handled = seen.statuses;
    const auto [who, verb] = *testing::Whose(seen.status);
    // Prompts with a fixed answer, by the words the status line uses. Answers of several
    // characters end in a carriage return, and the "n" to Play Again is what brings the game to
    // its end.
    const std::map<std::string, std::string> answers = {{"press a key", " "},
                                                        {"read the notice", " "},
                                                        {"answer the colour question", "y"},
                                                        {"choose from the menu", "P"},
                                                        {"give the starting amount", "10\r"},
                                                        {"give a name", "Eve\r"},
                                                        {"roll", "r"},
                                                        {"answer the loan question", "n"},
                                                        {"answer Play Again", "n"}};
    if (verb == "choose a die") {
      // Which dice may be chosen depends on the grid in the snapshot, so this answer is worked out
      // each time; the first one offered is taken.
      const std::string dice = testing::ChoosableDice(seen);
      ASSERT_FALSE(dice.empty());
      host.Type(dice.substr(0, 1));
    } else if (verb == "set the new ante") {
      // The new ante is all the money Eve has at that moment, read from the snapshot.
      host.Type(std::to_string(testing::MoneyOf(seen, "Eve")) + "\r");
    } else {
      // A prompt missing from the map is named in the failure, where at() alone would throw
      // without saying which.
      ASSERT_TRUE(answers.contains(verb)) << "unexpected prompt: " << who << " to " << verb;
      host.Type(answers.at(verb));
    }
  }
  ADD_FAILURE() << "the game did not end";
}

TEST(RecordingOverLoopbackTest, AGameIsRecordedAndTheCastReplaysToItsLastGrid) {
  ServerProcess server;
  const std::vector<LinkInfo> links = testing::HostTable(server.port());
  const std::string hostToken = testing::LinkOf(links, "Host").token;
  TableClient host(server.port(), hostToken);
  // A failed ASSERT inside the helper only returns from the helper, so this wrapper is needed to
  // stop the test as well.
  ASSERT_NO_FATAL_FAILURE(PlayAgainstTheComputer(host));
  const TableClient::State last = host.Snapshot();
  ASSERT_FALSE(last.endWhy.empty());

  const HttpReply listed = HttpRequest(server.port(), "GET", "/api/recordings");
  ASSERT_EQ(listed.status, 200) << listed.body;
  const json::array recordings = json::parse(listed.body).as_object().at("recordings").as_array();
  ASSERT_EQ(recordings.size(), 1U) << listed.body;
  const json::object& listing = recordings[0].as_object();
  const std::string id(listing.at("id").as_string());
  EXPECT_EQ(listing.at("title").as_string(), "Dr. No and Eve");
  EXPECT_GE(listing.at("rounds").as_int64(), 1);

  const HttpReply cast = HttpRequest(server.port(), "GET", "/recordings/" + id + ".cast");
  ASSERT_EQ(cast.status, 200);
  const std::vector<CastEvent> events = ParseCast(cast.body);
  std::vector<std::string> markers;
  for (const CastEvent& event : events)
    if (event.code == "m") markers.push_back(event.data);
  ASSERT_EQ(markers.size(), static_cast<std::size_t>(listing.at("rounds").as_int64()));
  // No marker has a game number in front, because the helper declines to play again.
  for (std::size_t i = 0; i < markers.size(); ++i)
    EXPECT_EQ(markers[i], "Round " + std::to_string(i + 1));
  VirtualTerminal terminal(kRows, kColumns, nullptr);
  Replay(events, terminal);
  EXPECT_TRUE(Shows(terminal, [&last](int row, int column) {
    // The client keeps the grid as flat arrays counted from 0, so row 1, column 1 is index 0 and
    // the first cell of row 2 is index kColumns.
    const std::size_t i = static_cast<std::size_t>((row - 1) * kColumns + column - 1);
    // An attribute byte holds the foreground with its blinking bit in the low five bits and the
    // background in the top three: 46 splits into 46 & 31 = 14 and 46 >> 5 = 1.
    return Cell{last.chars[i], static_cast<std::uint8_t>(last.attrs[i] & 31),
                static_cast<std::uint8_t>(last.attrs[i] >> 5)};
  }));

  // The replay file, its frames applied in order, ends on the same grid.
  const HttpReply replay = HttpRequest(server.port(), "GET", "/recordings/" + id + ".replay");
  ASSERT_EQ(replay.status, 200);
  Screen replayed;
  int roundLines = 0;
  for (const std::string& line : LinesOf(replay.body)) {
    const json::object event = json::parse(line).as_object();
    roundLines += event.contains("round");
    // Lines without runs, such as rounds and tones, draw nothing.
    if (!event.contains("runs")) continue;
    for (const json::value& run : event.at("runs").as_array()) {
      const json::array& parts = run.as_array();
      const std::string text = std::string(parts.at(4).as_string());
      int column = static_cast<int>(parts.at(1).as_int64());
      // Each character's number is a code page 437 byte.
      for (std::size_t at = 0; at < text.size();) {
        // Decodes UTF-8 by hand; the first byte tells how many follow. Byte 0xB0 arrives as C2 B0:
        // 0xC2 & 0x1F is 2, and (2 << 6) | 0x30 gives 0xB0 again.
        char32_t code = static_cast<unsigned char>(text[at]);
        const int extra = code < 0x80 ? 0 : code < 0xE0 ? 1 : 2;
        if (extra > 0) code &= extra == 1 ? 0x1F : 0x0F;
        for (int i = 1; i <= extra; ++i) code = (code << 6) | (text[at + i] & 0x3F);
        at += static_cast<std::size_t>(extra) + 1;
        // The column moves on once per character, not per byte, so a two-byte character still
        // fills one cell.
        replayed.At(static_cast<int>(parts.at(0).as_int64()), column++) =
            Cell{static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(parts.at(2).as_int64()),
                 static_cast<std::uint8_t>(parts.at(3).as_int64())};
      }
    }
  }
  EXPECT_EQ(roundLines, listing.at("rounds").as_int64());
  // Stricter than Shows: whole cells are compared, so the blinking bit and the foreground of
  // blanks must match too.
  for (std::size_t i = 0; i < replayed.cells.size(); ++i) {
    ASSERT_EQ(replayed.cells[i], (Cell{last.chars[i], static_cast<std::uint8_t>(last.attrs[i] & 31),
                                       static_cast<std::uint8_t>(last.attrs[i] >> 5)}))
        << "cell " << i;
  }

  // The same recording made private: gone but for the host's token.
  EXPECT_EQ(
      HttpRequest(server.port(), "POST", "/api/recordings/private?host=" + hostToken + "&private=1")
          .status,
      200);
  // The same answer as for an id that does not exist, which the table further down asks for.
  EXPECT_EQ(HttpRequest(server.port(), "GET", "/recordings/" + id + ".cast").status, 404);
  EXPECT_EQ(HttpRequest(server.port(), "GET", "/api/recordings").body.find(id), std::string::npos);
  // The host's token still opens it, with the very bytes served while it was public.
  EXPECT_EQ(
      HttpRequest(server.port(), "GET", "/recordings/" + id + ".cast?token=" + hostToken).body,
      cast.body);
  EXPECT_EQ(
      HttpRequest(server.port(), "GET",
                  "/recordings/" + id + ".cast?token=" + testing::LinkOf(links, "Watch").token)
          .status,
      404);

  // Requests that are none of the routes' own.
  struct Refused {
    const char* method;
    std::string target;
    int status;
  };
  // Unknown ids, bad endings, shortened ids and paths with dots give 404, a known route with the
  // wrong method 405, and a missing or malformed parameter 400. The target is a std::string
  // because most rows are put together from this run's id and token.
  const Refused refused[] = {
      {"GET", "/recordings/0123456789abcdef.cast", 404},
      {"GET", "/recordings/" + id, 404},
      {"GET", "/recordings/" + id + ".sh", 404},
      {"GET", "/recordings/" + id.substr(0, 15) + ".cast", 404},
      {"GET", "/recordings/..%2F" + id + ".cast", 404},
      {"GET", "/recordings/" + id + ".cast/..", 404},
      {"POST", "/recordings/" + id + ".cast", 405},
      {"POST", "/api/recordings", 405},
      {"GET", "/api/recordings/private?host=" + hostToken + "&private=0", 405},
      {"POST", "/api/recordings/private?host=" + hostToken + "&private=yes", 400},
      {"POST", "/api/recordings/private?private=0", 400},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(HttpRequest(server.port(), r.method, r.target).status, r.status)
        << r.method << " " << r.target;
  }
  // Two of the refused requests asked for private=0, so the recording would be listed again had
  // either taken effect.
  EXPECT_EQ(HttpRequest(server.port(), "GET", "/api/recordings").body.find(id), std::string::npos)
      << "a refused request changed its privacy";
}

TEST(RecordingOverLoopbackTest, ARecordingThatCannotBeMadeIsToldAndTheGamePlaysOn) {
  // Something that is no folder where the recordings go: no file can be made in it.
  e2e::ScratchDir scratch;
  const std::filesystem::path data = scratch.path() / "data";
  std::filesystem::create_directory(data);
  // The temporary stream closes at the end of the statement, so the plain file is in place before
  // the server starts and tries to use that name as a folder.
  std::ofstream(data / "recordings") << "not a folder\n";
  ServerProcess server({}, &data);
  const std::vector<LinkInfo> links = testing::HostTable(server.port());
  TableClient host(server.port(), testing::LinkOf(links, "Host").token);
  ASSERT_TRUE(host.WaitFor([](const TableClient::State& s) {
    return s.status.find("This game will have no recording: Not a directory") != std::string::npos;
  })) << host.Snapshot().status;
  // A watcher who comes later is told as well, and the game goes on to its end.
  TableClient watcher(server.port(), testing::LinkOf(links, "Watch").token);
  ASSERT_TRUE(watcher.WaitFor([](const TableClient::State& s) {
    return s.status.find("This game will have no recording") != std::string::npos;
  })) << watcher.Snapshot().status;
  ASSERT_NO_FATAL_FAILURE(PlayAgainstTheComputer(host));
  EXPECT_EQ(host.Snapshot().endWhy, "ended");
  // The whole body is compared: a failed recording must leave an empty list, not an entry without
  // a file.
  EXPECT_EQ(HttpRequest(server.port(), "GET", "/api/recordings").body,
            "{\"t\":\"recordings\",\"recordings\":[]}");
}

}  // namespace
}  // namespace vondalix::server
