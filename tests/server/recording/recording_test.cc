/*
 * Checks the two writers that turn a game into a recording and the sinks that take their lines.
 * AsciicastWriter is fed terminal bytes and markers, ReplayWriter whole screens, tones and rounds,
 * and both append JSON lines to a RecordingSink. Here that is a sink in memory that can be told to
 * fail. Callers pass absolute times, and the writers store them relative to the start they were
 * given. The last tests cover the sink that writes to disk and the buffer that sits in front of
 * another sink.
 */
#include <gtest/gtest.h>

#include <vector>

#include "e2e/scratch_dir.h"
#include "server/recording/asciicast_writer.h"
#include "server/recording/file_recording_sink.h"
#include "server/recording/replay_writer.h"

namespace vondalix::server {
namespace {

// Not zero, so that a writer which forgets to subtract the start is caught: 100,000 after it must
// read 0.100000 and not 5.100000.
constexpr Micros kStart = 5'000'000;

// Keeps every line; fails from the `failFrom`-th append on.
class LinesSink final : public RecordingSink {
 public:
  IoStatus Append(std::string_view bytes) override {
    // Failed appends are counted too, which lets a test see whether a writer kept trying after a
    // failure. Counting starts at 0, so failFrom = 2 lets two appends through.
    if (appends++ >= failFrom) return IoStatus::Fail("No space left on device");
    text += bytes;
    return IoStatus::Ok();
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    // Whatever follows the last newline would be an unfinished line, which the returned list would
    // otherwise hide.
    EXPECT_EQ(start, text.size()) << "a line without its newline";
    return lines;
  }
  std::string text;
  int appends = 0;
  int failFrom = 1'000'000;
};

TEST(AsciicastWriterTest, TheHeaderLineNamesTheFormatSizeTimeAndTerminal) {
  LinesSink sink;
  AsciicastWriter writer(sink, {80, 25, 1'790'000'000, "Ann \"the\" host", "xterm-256color"},
                         kStart);
  EXPECT_EQ(sink.Lines(),
            std::vector<std::string>{"{\"version\": 2, \"width\": 80, \"height\": 25, "
                                     "\"timestamp\": 1790000000, \"title\": \"Ann \\\"the\\\" "
                                     "host\", \"env\": {\"TERM\": \"xterm-256color\"}}"});
}

struct OutputStep {
  Micros at;  // from the start
  // For a marker this is its label.
  std::string bytes;
  bool marker = false;
};

struct AsciicastCase {
  const char* label;
  std::vector<OutputStep> steps;
  std::vector<std::string> events;  // the lines after the header
};

// The box character ╔ is the three bytes E2 95 94. When a write ends after E2 95, the text before
// it goes out at once and the two bytes wait, to appear whole under the second write's time. Bytes
// that can never form a character are replaced one by one: C0 AF gives two U+FFFD and ED A0 80
// gives three. Some literals are split because a hex escape would swallow a following letter such
// as b or c.
const AsciicastCase kAsciicastCases[] = {
    {"plain text", {{500'000, "Hello"}}, {"[0.500000, \"o\", \"Hello\"]"}},
    {"escapes and controls",
     {{1'000'000, "\x1b[1;1H\"a\\b\"\r\n\t\x07"}},
     {"[1.000000, \"o\", \"\\u001b[1;1H\\\"a\\\\b\\\"\\r\\n\\t\\u0007\"]"}},
    {"characters beyond ASCII stay UTF-8", {{0, "╔══ é"}}, {"[0.000000, \"o\", \"╔══ é\"]"}},
    {"a character cut between two writes is written whole with the second",
     {{1, "ab\xE2\x95"},
      {2,
       "\x94"
       "c"}},
     {"[0.000001, \"o\", \"ab\"]", "[0.000002, \"o\", \"╔c\"]"}},
    {"a write holding only a cut character writes nothing yet",
     {{1, "\xE2"}, {2, "\x95\x94"}},
     {"[0.000002, \"o\", \"╔\"]"}},
    {"bytes that are no UTF-8 become U+FFFD",
     {{0,
       "a\xFF"
       "b\xC0\xAF"
       "c\xED\xA0\x80"}},
     {"[0.000000, \"o\", \"a\xEF\xBF\xBD"
      "b\xEF\xBF\xBD\xEF\xBF\xBD"
      "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"]"}},
    {"a lead byte followed by no continuation is not held",
     {{0,
       "a\xE2"
       "b"}},
     {"[0.000000, \"o\", \"a\xEF\xBF\xBD"
      "b\"]"}},
    {"markers at each round",
     {{2'000'000, "x"}, {3'000'000, "Round 2", true}},
     {"[2.000000, \"o\", \"x\"]", "[3.000000, \"m\", \"Round 2\"]"}},
    {"time never goes back",
     {{2'000'000, "a"}, {1'000'000, "b"}},
     {"[2.000000, \"o\", \"a\"]", "[2.000000, \"o\", \"b\"]"}},
};

TEST(AsciicastWriterTest, EventsByTheTable) {
  for (const AsciicastCase& c : kAsciicastCases) {
    SCOPED_TRACE(c.label);
    LinesSink sink;
    AsciicastWriter writer(sink, {}, kStart);
    for (const OutputStep& step : c.steps) {
      if (step.marker) {
        writer.Marker(kStart + step.at, step.bytes);
      } else {
        writer.Output(kStart + step.at, step.bytes);
      }
    }
    std::vector<std::string> lines = sink.Lines();
    // The constructor has already written the header, so it is dropped before the events are
    // compared.
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.events);
  }
}

TEST(AsciicastWriterTest, ACharacterStillCutAtTheEndIsWrittenAsReplacement) {
  LinesSink sink;
  AsciicastWriter writer(sink, {}, kStart);
  // F0 9F begins a four-byte character, so "a" is written now and the two bytes are held. Finish
  // gives up on them and writes a single U+FFFD for both, under its own time.
  writer.Output(kStart, "a\xF0\x9F");
  writer.Finish(kStart + 10);
  EXPECT_EQ(sink.Lines().back(), "[0.000010, \"o\", \"\xEF\xBF\xBD\"]");
}

TEST(AsciicastWriterTest, ASinkThatFailsStopsTheRecordingAndSaysWhy) {
  LinesSink sink;
  // The header is append 0 and "one" is append 1, so "two" is the first to fail.
  sink.failFrom = 2;
  AsciicastWriter writer(sink, {}, kStart);
  writer.Output(kStart, "one");
  EXPECT_FALSE(writer.failed());
  writer.Output(kStart, "two");
  ASSERT_TRUE(writer.failed());
  writer.Output(kStart, "three");
  writer.Marker(kStart, "Round 2");
  // Three appends and no more: once failed, the writer no longer calls the sink.
  EXPECT_EQ(sink.appends, 3);
  EXPECT_EQ(NoRecordingNotice(writer.failure()),
            "This game will have no recording: No space left on device");
}

Screen Blank() { return Screen{}; }

TEST(ReplayWriterTest, TheFirstFrameIsTheWholeGridThenOnlyWhatChanged) {
  LinesSink sink;
  ReplayWriter writer(sink, kStart, 1'790'000'000);
  Screen screen = Blank();
  screen.At(1, 1) = {'H', 14, 1};
  screen.At(1, 2) = {'i', 14, 1};
  writer.Frame(kStart + 100'000, screen);
  writer.Frame(kStart + 150'000, screen);  // nothing changed: nothing written
  // Cells side by side with the same two numbers after the character share a run, so the first two
  // join and 'x', with 12, starts another. 0xB0 is taken as U+00B0 and written as the UTF-8 bytes
  // C2 B0.
  screen.At(2, 5) = {0xB0, 7, 0};
  screen.At(2, 6) = {'"', 7, 0};
  screen.At(2, 7) = {'x', 12, 0};
  screen.cursorRow = 2;
  screen.cursorColumn = 8;
  screen.cursorVisible = true;
  writer.Frame(kStart + 200'000, screen);

  const std::vector<std::string> lines = sink.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "{\"replay\": 1, \"width\": 80, \"height\": 25, \"timestamp\": 1790000000}");
  // Searching backwards from position 0 can only match at the start, so this tests the beginning
  // of a very long line.
  EXPECT_EQ(lines[1].rfind("{\"t\": 0.100000, \"key\": true, \"runs\": [[1, 1, 14, 1, \"Hi\"], "
                           "[1, 3, 7, 0, \"",
                           0),
            0u)
      << lines[1];
  // A key frame leaves out no cell, so even an empty last row is written as 80 spaces.
  EXPECT_NE(lines[1].find("[25, 1, 7, 0, \"" + std::string(80, ' ') + "\"]"), std::string::npos);
  EXPECT_EQ(lines[2],
            "{\"t\": 0.200000, \"key\": false, \"runs\": [[2, 5, 7, 0, \"\xC2\xB0\\\"\"], "
            "[2, 7, 12, 0, \"x\"]], \"cursor\": [2, 8, true]}");
}

TEST(ReplayWriterTest, EachRoundIsFollowedByAKeyFrameAndTonesKeepTheirSchedule) {
  LinesSink sink;
  ReplayWriter writer(sink, kStart, 0);
  Screen screen = Blank();
  writer.Frame(kStart, screen);
  // The line's own time is when the tone was reported, 1 second in; the tone's start, 1.25
  // seconds, is kept apart from it, followed by its length of 54,925 microseconds.
  writer.Tone(kStart + 1'000'000, {440.0, kStart + 1'250'000, 54'925, ToneKind::Beep});
  writer.Round(kStart + 2'000'000, 3);
  const std::vector<std::string> lines = sink.Lines();
  // Header, first frame, tone, round, and a key frame that Round adds by itself. The writer must
  // therefore remember the last screen, and playback can begin at a round without the frames
  // before it.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "{\"t\": 1.000000, \"tone\": [440.000, 1.250000, 0.054925, \"beep\"]}");
  EXPECT_EQ(lines[3], "{\"t\": 2.000000, \"round\": 3}");
  EXPECT_EQ(lines[4].rfind("{\"t\": 2.000000, \"key\": true, \"runs\": [[1, 1, 7, 0, \"", 0), 0u);
}

TEST(FileRecordingSinkTest, ARecordingIsANewPrivateFileNeverOneThatIsThere) {
  e2e::ScratchDir folder;
  const std::string path = (folder.path() / "table.cast").string();
  {
    // The inner block destroys the sink, so the file is closed before it is read back.
    FileRecordingSink sink(path);
    ASSERT_TRUE(sink.opened().ok) << sink.opened().error;
    ASSERT_TRUE(sink.Append("one\n").ok);
    ASSERT_TRUE(sink.Append("two\n").ok);
  }
  EXPECT_EQ(folder.Read("table.cast"), "one\ntwo\n");
  FileRecordingSink again(path);
  EXPECT_FALSE(again.opened().ok);
  // A sink that did not open still answers an append with a failure, and the existing recording
  // stays as it was.
  EXPECT_FALSE(again.Append("three\n").ok);
  EXPECT_EQ(folder.Read("table.cast"), "one\ntwo\n");
}

// The buffer passes on what it holds at Flush or at its limit, whole and in order; a failure
// there is final, and nothing after it is passed on.
TEST(BufferedRecordingSinkTest, HoldsUntilFlushOrItsLimitAndStopsAtTheFirstFailure) {
  auto owned = std::make_unique<LinesSink>();
  // The reference is taken before ownership moves into the buffer and is valid for as long as the
  // buffer lives.
  LinesSink& inner = *owned;
  BufferedRecordingSink sink(std::move(owned), 8);
  ASSERT_TRUE(sink.Append("ab\n").ok);
  EXPECT_EQ(inner.text, "") << "written before its flush";
  ASSERT_TRUE(sink.Append("cdefg\n").ok);  // 9 bytes: past the limit
  EXPECT_EQ(inner.text, "ab\ncdefg\n");
  ASSERT_TRUE(sink.Append("h\n").ok);
  ASSERT_TRUE(sink.Flush().ok);
  EXPECT_EQ(inner.text, "ab\ncdefg\nh\n");
  EXPECT_TRUE(sink.Flush().ok) << "an empty flush writes nothing";
  // One append carried the 9 bytes together, uncut at the limit of 8, and one came from the first
  // flush.
  EXPECT_EQ(inner.appends, 2);

  inner.failFrom = inner.appends;
  // This still succeeds because the bytes are only held; the failure shows at the flush that
  // passes them on.
  ASSERT_TRUE(sink.Append("i\n").ok);
  EXPECT_EQ(sink.Flush().error, "No space left on device");
  EXPECT_FALSE(sink.Append("j\n").ok);
  EXPECT_FALSE(sink.Flush().ok);
  // Only the failed flush reached the inner sink; the append and flush after it were refused by
  // the buffer itself.
  EXPECT_EQ(inner.appends, 3);
  EXPECT_EQ(inner.text, "ab\ncdefg\nh\n");
}

}  // namespace
}  // namespace vondalix::server
