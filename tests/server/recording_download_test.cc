// A long game's recording and a long index at the real server: both files are served whole,
// byte for byte, with their type, length and download name; the index of many games loads, is
// rewritten and loads again; a file that cannot be read is answered with a line saying why.

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/scratch_dir.h"
#include "server/recording/recordings.h"
#include "server/server_support.h"

namespace vondalix::server::testing {
namespace {

namespace json = boost::json;

// Sixteen hex digits, like the ids made in Prepare; those start at 0x10000, so none of them can be
// 0xaa.
constexpr char kLongId[] = "00000000000000aa";
// The requests send this token as it is, while the index holds what HostKeyOf makes of it.
constexpr char kHostToken[] = "the-long-games-host";
// Each of these lines is 92 bytes, so 13,000 of them make 1,196,000 against the 1,048,576 of one
// MiB. A shorter title would need more games to keep the index above that.
constexpr int kOtherGames = 13'000;  // their lines alone take well over 1 MiB
// Both bounds are off because the recordings carry a fixed start time: under the default of 90
// days the server would remove them at its start once the clock is that far past 1790000000.
const std::vector<std::string> kKeep = {"--keep-recordings-days", "0", "--max-recordings-mb", "0"};

// A replay of `rounds` rounds, each with a whole grid and a run of changes, over 1 MiB in all,
// and its asciicast beside it; every line differs, so that a piece lost or repeated shows.
struct LongRecording {
  std::string replay;
  std::string cast;
};

LongRecording MakeLongRecording(int rounds) {
  LongRecording made;
  made.replay = R"({"replay":1,"width":80,"height":25,"timestamp":1790000000})"
                "\n";
  made.cast = R"({"version": 2, "width": 80, "height": 25, "timestamp": 1790000000})"
              "\n";
  for (int round = 1; round <= rounds; ++round) {
    // Both files share this time: round 1 is at 10 and round 400 at 4000.
    const std::string t = std::to_string(round * 10);
    made.replay += R"({"t":)" + t + R"(,"round":)" + std::to_string(round) + "}\n";
    // 400 rounds of 25 rows give 10,000 row lines in each file. The padding brings the shortest
    // replay line to 126 bytes and the shortest cast line to 105, which puts both files over 1
    // MiB; ten dashes fewer in each row would leave the cast below it.
    for (int row = 1; row <= 25; ++row) {
      made.replay += R"({"t":)" + t + R"(,"key":)" + (row == 1 ? "true" : "false") +
                     R"(,"runs":[[)" + std::to_string(row) + R"(,1,7,0,")" + "Round " +
                     std::to_string(round) + " row " + std::to_string(row) + std::string(50, '.') +
                     R"("]],"cursor":[1,1,false]})"
                     "\n";
      made.cast += "[" + t + ".000000, \"o\", \"\\u001b[" + std::to_string(row) + ";1HRound " +
                   std::to_string(round) + " row " + std::to_string(row) + std::string(60, '-') +
                   "\"]\n";
    }
    made.cast += "[" + t + ".000000, \"m\", \"Round " + std::to_string(round) + "\"]\n";
  }
  return made;
}

// The fields are joined by tabs without any escaping, so a title with a tab or a line end in it
// would break the line. The last two fields, owner and seated accounts, stay empty, so once
// private the recording opens to its host's token alone.
std::string IndexLine(const std::string& id, const std::string& hostKey, int rounds,
                      const std::string& title) {
  return id + "\t1790000000\t1000000\t" + std::to_string(rounds) + "\t0\t1\t" + hostKey + "\t\t" +
         title + "\t\t\n";
}

// Lays out the recordings folder below `data` and returns it. The streams are closed by the time
// it returns, so call it before making the ServerProcess that is to find these files.
std::filesystem::path Prepare(const std::filesystem::path& data, const LongRecording& recording) {
  std::filesystem::path folder = data / "recordings";
  std::filesystem::create_directories(folder);
  // Binary mode keeps the line ends as they were made, since the test compares the served bytes
  // one for one.
  std::ofstream(folder / (std::string(kLongId) + ".replay"), std::ios::binary) << recording.replay;
  std::ofstream(folder / (std::string(kLongId) + ".cast"), std::ios::binary) << recording.cast;
  std::ofstream index(folder / kRecordingIndexFile, std::ios::binary);
  index << IndexLine(kLongId, HostKeyOf(kHostToken), 400, "Ann and Bob");
  for (int game = 0; game < kOtherGames; ++game) {
    // Room for 16 digits and the closing zero; game 0 becomes 0000000000010000.
    char id[17];
    (void)std::snprintf(id, sizeof id, "%016x", 0x10000 + game);
    index << IndexLine(id, std::string(32, '0'), 1, "Cy and Dr. No");
  }
  return folder;
}

// `query` is put straight after the path, so it must bring its own question mark, as in "?token=".
std::vector<std::string> ListedIds(unsigned short port, const std::string& query = "") {
  const HttpReply reply = HttpRequest(port, "GET", "/api/recordings" + query);
  EXPECT_EQ(reply.status, 200);
  std::vector<std::string> ids;
  // The failure is already recorded above, and an error's body need not be JSON, so parsing it
  // could throw.
  if (reply.status != 200) return ids;
  const json::value answer = json::parse(reply.body);
  for (const json::value& entry : answer.at("recordings").as_array())
    ids.push_back(json::value_to<std::string>(entry.at("id")));
  return ids;
}

bool Holds(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(RecordingDownloadServerTest, ALongGamesFilesAreServedWholeByteForByte) {
  const LongRecording recording = MakeLongRecording(400);
  // With smaller files the test would pass without showing anything about long ones, so it stops
  // here instead.
  ASSERT_GT(recording.replay.size(), std::size_t{1} << 20);
  ASSERT_GT(recording.cast.size(), std::size_t{1} << 20);
  e2e::ScratchDir scratch;
  const std::filesystem::path data = scratch.path() / "data";
  Prepare(data, recording);
  ServerProcess server(kKeep, &data);
  struct Case {
    const char* kind;
    // A reference avoids copying the two large strings; `recording` outlives this table.
    const std::string& bytes;
    const char* type;
  };
  const Case cases[] = {{".replay", recording.replay, "application/x-ndjson"},
                        {".cast", recording.cast, "application/x-asciicast"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const HttpReply reply =
        HttpRequest(server.port(), "GET", "/recordings/" + std::string(kLongId) + c.kind);
    ASSERT_EQ(reply.status, 200) << reply.body.substr(0, 200);
    // Compared inside EXPECT_TRUE so that a difference prints the two sizes and not two bodies of
    // over a megabyte.
    EXPECT_TRUE(reply.body == c.bytes) << reply.body.size() << " bytes of " << c.bytes.size();
    EXPECT_EQ(reply.headers.at("content-type"), c.type);
    EXPECT_EQ(reply.headers.at("content-length"), std::to_string(c.bytes.size()));
    EXPECT_EQ(reply.headers.at("content-disposition"),
              "attachment; filename=\"vondalix-" + std::string(kLongId) + c.kind + "\"");
  }
}

TEST(RecordingDownloadServerTest, AnIndexOfManyGamesLoadsAndIsRewrittenWhole) {
  e2e::ScratchDir scratch;
  const std::filesystem::path data = scratch.path() / "data";
  // Two rounds are enough, since the long file in this test is the index.
  const std::filesystem::path folder = Prepare(data, MakeLongRecording(2));
  ASSERT_GT(std::filesystem::file_size(folder / kRecordingIndexFile), std::uintmax_t{1} << 20);
  {
    // At the end of this block the server is killed and waited for, so the next one has just the
    // files in the folder to go by.
    ServerProcess server(kKeep, &data);
    const std::vector<std::string> listed = ListedIds(server.port());
    EXPECT_EQ(listed.size(), kOtherGames + 1u);
    EXPECT_TRUE(Holds(listed, kLongId));
    // The host's switch rewrites the index with every line.
    const HttpReply switched =
        HttpRequest(server.port(), "POST",
                    "/api/recordings/private?host=" + std::string(kHostToken) + "&private=1");
    ASSERT_EQ(switched.status, 200) << switched.body;
    EXPECT_FALSE(Holds(ListedIds(server.port()), kLongId));
  }
  ServerProcess again(kKeep, &data);
  const std::vector<std::string> listed = ListedIds(again.port());
  EXPECT_EQ(listed.size(), std::size_t{kOtherGames}) << "the private one is not listed";
  EXPECT_FALSE(Holds(listed, kLongId));
  // Being absent from the public list could also mean being lost in the rewrite; with the host's
  // token the recording must still show up.
  EXPECT_TRUE(Holds(ListedIds(again.port(), "?token=" + std::string(kHostToken)), kLongId));
}

TEST(RecordingDownloadServerTest, AFileThatCannotBeReadIsAnsweredWithALineSayingWhy) {
  e2e::ScratchDir scratch;
  const std::filesystem::path data = scratch.path() / "data";
  const std::filesystem::path folder = Prepare(data, MakeLongRecording(1));
  // A folder where the replay should be.
  std::filesystem::remove(folder / (std::string(kLongId) + ".replay"));
  // The name is there but is no file to read from, and the answer has to be a 500 with its reason.
  std::filesystem::create_directory(folder / (std::string(kLongId) + ".replay"));
  ServerProcess server(kKeep, &data);
  const HttpReply reply =
      HttpRequest(server.port(), "GET", "/recordings/" + std::string(kLongId) + ".replay");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.headers.at("content-type"), "text/plain");
  // The line gives the file's name without the folder it lies in.
  EXPECT_EQ(reply.body, "The recording cannot be read: " + std::string(kLongId) +
                            ".replay is not a regular file.\n");
  // Its cast is there still.
  EXPECT_EQ(
      HttpRequest(server.port(), "GET", "/recordings/" + std::string(kLongId) + ".cast").status,
      200);
}

}  // namespace
}  // namespace vondalix::server::testing
