// The index of recordings: who may list and download each one, who may make it private, what
// an earlier version's index still gives, and the retention that removes the oldest.

#include "server/recording/recordings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/recording/memory_recording_files.h"

namespace vondalix::server {
namespace {

constexpr std::int64_t kAnn = 7;
constexpr std::int64_t kBob = 8;
constexpr std::int64_t kCy = 9;
constexpr std::int64_t kDay = 86'400;
// Start times and the moment of pruning are counted from this fixed value and passed in, so ages
// are exact and do not depend on the machine's clock.
constexpr std::int64_t kNow = 1'800'000'000;

// A finished recording of `hostToken`'s table, its two files `bytes` long together.
std::string Record(Recordings& recordings, const std::string& hostToken, std::int64_t started,
                   const RecordingParty& party = {}, std::size_t bytes = 100) {
  Recordings::Begun begun = recordings.Begin(hostToken, started, party);
  EXPECT_TRUE(begun.status.ok) << begun.status.error;
  EXPECT_TRUE(begun.cast->Append(std::string(bytes / 2, 'c')).ok);
  // The replay takes what the integer halving leaves over, so the two files together hold exactly
  // `bytes`: 101 gives 50 and 51, the default 100 gives 50 and 50.
  EXPECT_TRUE(begun.replay->Append(std::string(bytes - bytes / 2, 'r')).ok);
  // Until this call the recording counts as still being written, and neither Find nor Involving
  // gives it.
  EXPECT_TRUE(recordings.Finish(begun.id, 1'000'000, 2, "Ann and Bob").ok);
  return begun.id;
}

bool Lists(const std::vector<RecordingInfo>& listed, const std::string& id) {
  return std::any_of(listed.begin(), listed.end(),
                     [&id](const RecordingInfo& info) { return info.id == id; });
}

// Ann hosts and Bob sits at her table; Cy is a stranger. Each viewer against the recording
// listed and private: whether it is listed, each of its files served, and whether the viewer
// may switch it. One who may not see it cannot tell it from one that is not there.
TEST(RecordingsAccessTest, APrivateRecordingIsOnlyItsOwnersItsSeatedAccountsAndItsHostTokens) {
  struct Case {
    const char* label;
    Viewer viewer;
    bool seesPrivate;
    PrivacySwitch switching;  // when private; a listed one is seen by all
  };
  // The prefix case holds the match to the whole token: "ann-hos" must not open what "ann-host"
  // opens. The last case brings a wrong token and a wrong account together, and neither may help
  // the other.
  const Case cases[] = {
      {"anyone", {}, false, PrivacySwitch::Unknown},
      {"the owner", {"", kAnn}, true, PrivacySwitch::Switched},
      {"a seated account", {"", kBob}, true, PrivacySwitch::NotTheOwner},
      {"a stranger's account", {"", kCy}, false, PrivacySwitch::Unknown},
      {"the host link's token", {"ann-host", std::nullopt}, true, PrivacySwitch::Switched},
      {"a token that is a prefix", {"ann-hos", std::nullopt}, false, PrivacySwitch::Unknown},
      {"another host's token", {"cy-host", std::nullopt}, false, PrivacySwitch::Unknown},
      {"a stranger with a wrong token", {"cy-host", kCy}, false, PrivacySwitch::Unknown},
  };
  // The switch near the end changes the store, so each pair of viewer and state starts from new
  // files.
  for (const bool isPrivate : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (isPrivate ? ", private" : ", listed"));
      MemoryRecordingFiles files;
      Recordings recordings(files, Counting());
      // The last list holds the seated accounts, which is what lets Bob see the private recording
      // without being its owner.
      const std::string anns = Record(recordings, "ann-host", kNow, {"t1", kAnn, {kAnn, kBob}});
      // A second, listed recording shows that hiding Ann's hides nothing else from the viewer.
      const std::string cys = Record(recordings, "cy-host", kNow + 1, {"t2", kCy, {kCy}});
      ASSERT_TRUE(recordings.SetPrivate(anns, isPrivate));
      const bool sees = !isPrivate || c.seesPrivate;
      EXPECT_EQ(Lists(recordings.List(c.viewer), anns), sees);
      EXPECT_TRUE(Lists(recordings.List(c.viewer), cys));
      EXPECT_EQ(recordings.Find(anns, c.viewer).has_value(), sees);
      for (RecordingFile file : {RecordingFile::Cast, RecordingFile::Replay}) {
        const ReadResult read = recordings.Read(anns, file, c.viewer);
        // Reading a hidden recording is no error: the status stays ok, and the answer is that it
        // does not exist and has no bytes.
        EXPECT_TRUE(read.status.ok);
        EXPECT_EQ(read.exists, sees);
        EXPECT_EQ(read.bytes.empty(), !sees);
      }
      // For a listed recording Unknown turns into NotTheOwner, since the viewer can already see
      // that it exists. Cy gets NotTheOwner while it is listed and Unknown once it is private; Bob
      // gets NotTheOwner both times, and Ann gets Switched both times.
      const PrivacySwitch expected = !isPrivate && c.switching == PrivacySwitch::Unknown
                                         ? PrivacySwitch::NotTheOwner
                                         : c.switching;
      EXPECT_EQ(recordings.SwitchPrivate(anns, !isPrivate, c.viewer), expected);
      const bool switched = expected == PrivacySwitch::Switched;
      // Looked up with the host's token, which finds the recording in either state, so the check
      // reaches the flag itself.
      EXPECT_EQ(recordings.Find(anns, {"ann-host", std::nullopt})->isPrivate,
                switched ? !isPrivate : isPrivate);
      // Kept in the index.
      Recordings again(files, Counting());
      ASSERT_TRUE(again.Load().ok);
      // This is anyone's list after the reload. If Ann switches a listed recording, `switched` is
      // true and `isPrivate` false, so it must be missing; if Cy tries the same and is refused, it
      // must still be there.
      EXPECT_EQ(Lists(again.List({}), anns), switched ? isPrivate : !isPrivate);
    }
  }
}

TEST(RecordingsAccessTest, OnesOwnGamesAreThoseHostedOrSeatedAtPrivateOnesIncluded) {
  MemoryRecordingFiles files;
  Recordings recordings(files, Counting());
  const std::string first = Record(recordings, "ann-host", kNow, {"t1", kAnn, {kAnn}});
  const std::string second = Record(recordings, "cy-host", kNow + 5, {"t2", kCy, {kCy}});
  recordings.AddSeated(second, kAnn);
  // Seating the same account twice must add it once: the list checked below is Cy and then Ann.
  recordings.AddSeated(second, kAnn);
  const std::string third = Record(recordings, "bob-host", kNow + 9, {"t3", std::nullopt, {}});
  // The second recording is private from here on, yet it stays among Ann's games because she was
  // seated there.
  ASSERT_EQ(recordings.SetPrivateForHost("cy-host", true), 1);
  const std::vector<RecordingInfo> anns = recordings.Involving(kAnn);
  ASSERT_EQ(anns.size(), 2U);
  EXPECT_EQ(anns[0].id, second) << "newest first";
  EXPECT_EQ(anns[0].seated, (std::vector<std::int64_t>{kCy, kAnn}));
  EXPECT_EQ(anns[1].id, first);
  EXPECT_TRUE(recordings.Involving(kBob).empty()) << "an anonymous table is no one's";
  EXPECT_TRUE(Lists(recordings.List({}), third));
  // A recording still being written is no one's game yet.
  Recordings::Begun playing = recordings.Begin("ann-host", kNow + 20, {"t4", kAnn, {kAnn}});
  // Ann hosts this table and sits at it, but without Finish her games stay at two, and even she
  // gets Unknown when she tries to switch it.
  ASSERT_TRUE(playing.status.ok);
  EXPECT_EQ(recordings.Involving(kAnn).size(), 2U);
  EXPECT_EQ(recordings.SwitchPrivate(playing.id, true, {"", kAnn}), PrivacySwitch::Unknown);
}

TEST(RecordingsAccessTest, AnIndexOfTheEarlierNineFieldsIsReadWithNoOwner) {
  MemoryRecordingFiles files;
  // The two whole lines differ in their fifth field, 1 and 0, and just the second is listed to
  // anyone. %09 is an escaped tab within the title, which as a plain tab would split the field.
  // The last line lacks the fields and is passed over without failing the load.
  const std::string earlier =
      "00000000000000a1\t1790000000\t5000000\t3\t1\t1\tKEY\t\tAnn%09and Bob\n"
      "00000000000000a2\t1790000009\t5000000\t3\t0\t1\tKEY\t\tCy\n"
      "broken line\n";
  files.memory.files[kRecordingIndexFile] = Bytes(earlier.begin(), earlier.end());
  Recordings recordings(files, Counting());
  ASSERT_TRUE(recordings.Load().ok);
  const std::vector<RecordingInfo> listed = recordings.List({});
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].title, "Cy");
  EXPECT_FALSE(listed[0].owner);
  EXPECT_TRUE(listed[0].seated.empty());
  // Written again in the new form, both kept.
  ASSERT_TRUE(recordings.SetPrivate("00000000000000a2", true));
  Recordings again(files, Counting());
  ASSERT_TRUE(again.Load().ok);
  EXPECT_TRUE(again.List({}).empty());
  // The first recording, which was not switched, is written again too: its title stays escaped,
  // and the two fields added at the end, owner and seated accounts, are empty.
  EXPECT_NE(files.Text(kRecordingIndexFile).find("\tAnn%09and Bob\t\t\n"), std::string::npos);
}

// Recordings begun so many days before now, each of 100 bytes; which of them a policy removes.
TEST(RecordingRetentionTest, TheOldestGoFirstByAgeThenBySizeNeverOneStillPlaying) {
  struct Case {
    const char* label;
    RetentionPolicy policy;
    std::vector<int> daysAgo;  // of each recording; a negative one is still playing
    std::vector<int> removed;  // their indexes
  };
  // A policy is an age in seconds and a size in bytes; 0 turns a bound off, and meeting one
  // exactly is allowed. With 250 bytes and ages 3, 5, 4 and 1, the sum of 400 drops to 300 without
  // index 1 and to 200 without index 2. With both bounds, the 20-day one goes by age, then the
  // 3-day and 2-day ones bring 300 down to 100. One still playing adds its 100 bytes, so both
  // finished ones must go.
  const Case cases[] = {
      {"no bounds", {0, 0}, {400, 100, 1}, {}},
      {"older than 90 days", {90 * kDay, 0}, {91, 100, 89, 1}, {0, 1}},
      {"exactly 90 days is kept", {90 * kDay, 0}, {90}, {}},
      {"within the size", {0, 300}, {5, 4, 3}, {}},
      {"over the size, the oldest first", {0, 250}, {3, 5, 4, 1}, {1, 2}},
      {"age and size together", {10 * kDay, 150}, {20, 3, 2, 1}, {0, 1, 2}},
      {"one still playing stays, and counts", {0, 150}, {-200, 3, 2}, {1, 2}},
      {"one still playing however old", {30 * kDay, 0}, {-400, 31}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryRecordingFiles files;
    Recordings recordings(files, Counting());
    std::vector<std::string> ids;
    for (int days : c.daysAgo) {
      // The sign just marks a recording as still playing, so the age is the absolute value: -200
      // began 200 days ago.
      const std::int64_t started = kNow - std::abs(days) * kDay;
      if (days >= 0) {
        ids.push_back(Record(recordings, "host", started));
        continue;
      }
      Recordings::Begun playing = recordings.Begin("host", started);
      // All 100 bytes go to the cast and none to the replay, so the checks below expect no replay
      // file for this one.
      ASSERT_TRUE(playing.cast->Append(std::string(100, 'p')).ok);
      ids.push_back(playing.id);
    }
    const PruneReport report = recordings.Prune(c.policy, kNow);
    ASSERT_TRUE(report.status.ok) << report.status.error;
    std::vector<std::string> expected;
    for (int index : c.removed) expected.push_back(ids[static_cast<std::size_t>(index)]);
    std::vector<std::string> removed = report.removed;
    // Which recordings went is under test here and not in what order, so both lists are sorted
    // before they are compared.
    std::sort(removed.begin(), removed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(report.bytesRemoved, 100 * c.removed.size());
    // What is still playing counts as kept: ages -200, 3 and 2 give 200 bytes removed and 100
    // kept.
    EXPECT_EQ(report.bytesKept, 100 * (ids.size() - c.removed.size()));
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const bool gone = std::find(expected.begin(), expected.end(), ids[i]) != expected.end();
      EXPECT_EQ(files.memory.Exists(Recordings::FileName(ids[i], RecordingFile::Cast)), !gone);
      EXPECT_EQ(files.memory.Exists(Recordings::FileName(ids[i], RecordingFile::Replay)),
                !gone && c.daysAgo[i] >= 0);
      EXPECT_EQ(recordings.Find(ids[i], {"host", std::nullopt}).has_value(),
                !gone && c.daysAgo[i] >= 0);
    }
    // The index no longer names them.
    Recordings again(files, Counting());
    ASSERT_TRUE(again.Load().ok);
    for (const std::string& id : expected) EXPECT_FALSE(again.Find(id, {"host", std::nullopt}));
  }
}

TEST(RecordingRetentionTest, AnIndexThatCannotBeWrittenKeepsEveryRecordingWhole) {
  MemoryRecordingFiles files;
  Recordings recordings(files, Counting());
  const std::string old = Record(recordings, "host", kNow - 200 * kDay);
  // Makes the write of the index fail. Prune must then report nothing removed and leave both
  // files, so files may go only after an index without them is written; the other way round, a
  // failure would leave entries whose files are gone.
  files.memory.replaceError = "No space left on device";
  const PruneReport report = recordings.Prune({90 * kDay, 0}, kNow);
  EXPECT_FALSE(report.status.ok);
  EXPECT_EQ(report.status.error, "No space left on device");
  EXPECT_TRUE(report.removed.empty());
  EXPECT_EQ(report.bytesKept, 100U);
  EXPECT_TRUE(recordings.Find(old, {}));
  EXPECT_TRUE(files.memory.Exists(Recordings::FileName(old, RecordingFile::Cast)));
  EXPECT_TRUE(files.memory.Exists(Recordings::FileName(old, RecordingFile::Replay)));
  // Once the disk takes it again, the next run removes it.
  files.memory.replaceError.clear();
  // The failed run must have kept the entry in memory too, or this run would find nothing to
  // remove.
  EXPECT_EQ(recordings.Prune({90 * kDay, 0}, kNow).removed, std::vector<std::string>{old});
}

}  // namespace
}  // namespace vondalix::server
