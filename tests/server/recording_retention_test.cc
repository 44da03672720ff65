// The recordings' retention at the real server's start: what is too old or beyond the size is
// gone, files and all, before the server serves its first request; bounds of 0 keep it all.

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/scratch_dir.h"
#include "server/server_support.h"

namespace vondalix::server::testing {
namespace {

namespace json = boost::json;

constexpr std::int64_t kDay = 86'400;

struct Prepared {
  std::string id;
  std::int64_t daysAgo;
  std::size_t bytes;  // of its cast file
};

// Recordings put in the data folder, begun so many days before now.
void Prepare(const std::filesystem::path& data, const std::vector<Prepared>& recordings) {
  const std::filesystem::path folder = data / "recordings";
  std::filesystem::create_directories(folder);
  // Taken from the machine's clock because the server is a separate process that judges ages by
  // its own. The ages lie days away from the bound, so the moments between the two readings do not
  // matter.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  // Closed when the function returns, which has to happen before the server starts and loads it.
  std::ofstream index(folder / "recordings.index");
  for (const Prepared& r : recordings) {
    std::ofstream(folder / (r.id + ".cast")) << std::string(r.bytes, 'c');
    std::ofstream(folder / (r.id + ".replay")) << "{}\n";
    index << r.id << '\t' << now - r.daysAgo * kDay << "\t1000000\t1\t0\t1\t"
          << std::string(32, '0') << "\t\tAnn\t\t\n";
  }
}

TEST(RecordingRetentionServerTest, AtTheStartTheOldAndTheOversizeAreGoneBeforeAnyList) {
  // Ordered oldest first; `kept` follows the same order below so that it can simply be turned
  // round for the comparison.
  const std::vector<Prepared> recordings = {{"00000000000000a1", 400, 10},
                                            {"00000000000000a2", 30, 600'000},
                                            {"00000000000000a3", 20, 600'000},
                                            {"00000000000000a4", 1, 10}};
  struct Case {
    const char* label;
    std::vector<std::string> options;
    std::vector<std::string> kept;
  };
  // All files together are 1,200,032 bytes, the casts and their 3-byte replays. For one MiB,
  // removing a1 takes off 13 bytes and is not enough; without a2 600,016 remain, under 1,048,576,
  // so a3 and a4 stay. The defaults remove just a1, which is 400 days old.
  const Case cases[] = {
      {"the defaults: 90 days", {}, {"00000000000000a2", "00000000000000a3", "00000000000000a4"}},
      {"no bounds",
       {"--keep-recordings-days", "0", "--max-recordings-mb", "0"},
       {"00000000000000a1", "00000000000000a2", "00000000000000a3", "00000000000000a4"}},
      {"one MiB, the oldest first",
       {"--keep-recordings-days", "0", "--max-recordings-mb", "1"},
       {"00000000000000a3", "00000000000000a4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    e2e::ScratchDir scratch;
    const std::filesystem::path data = scratch.path() / "data";
    Prepare(data, recordings);
    // The constructor returns once the server has printed its address line, so the request below
    // can follow at once.
    ServerProcess server(c.options, &data);
    const HttpReply reply = HttpRequest(server.port(), "GET", "/api/recordings");
    ASSERT_EQ(reply.status, 200);
    std::vector<std::string> listed;
    const json::value answer = json::parse(reply.body);
    for (const json::value& entry : answer.at("recordings").as_array())
      listed.push_back(json::value_to<std::string>(entry.at("id")));
    // The server lists the newest first.
    std::vector<std::string> newestFirst(c.kept.rbegin(), c.kept.rend());
    EXPECT_EQ(listed, newestFirst);
    // The disk is checked as well as the list: files left behind by a removed entry would go on
    // taking up space.
    for (const Prepared& r : recordings) {
      const bool kept = std::find(c.kept.begin(), c.kept.end(), r.id) != c.kept.end();
      for (const char* kind : {".cast", ".replay"})
        EXPECT_EQ(std::filesystem::exists(data / "recordings" / (r.id + kind)), kept)
            << r.id << kind;
    }
  }
}

}  // namespace
}  // namespace vondalix::server::testing
