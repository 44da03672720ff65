// What a connection may send that is no key of a table's person: each gets its message, is
// closed where it must be, and leaves the table and the other connections as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/server_support.h"

namespace vondalix::server::testing {
namespace {

// Runs a server for each test, hosts a table on it and joins with clients that hold the links'
// tokens. The tests built on BadInputTest keep a host client waiting at the title while another
// connection misbehaves. Sending and answering are asynchronous, so a test sends, waits until the
// client's state shows the server's answer, and only then checks that state. ExpectTableUnharmed
// comes last where it is used, because the space it types moves the host on from the title.
bool ShowsTitle(const TableClient::State& s) {
  return s.haveGrid && s.Row(13).find("Press any key to continue") != std::string::npos;
}

bool Said(const TableClient::State& s, const std::string& text) {
  return std::ranges::any_of(s.errors, [&text](const std::string& error) {
    return error.find(text) != std::string::npos;
  });
}

// The host's view stays at the title, untouched, after each fault of another connection.
class BadInputTest : public ::testing::Test {
 protected:
  explicit BadInputTest(std::vector<std::string> options = {}) : server_(std::move(options)) {}
  void SetUp() override {
    links_ = HostTable(server_.port());
    // The host's token comes from the links just handed out, so hosting the table has to come
    // before this connection.
    host_ = std::make_unique<TableClient>(server_.port(), LinkOf(links_, "Host").token);
    // A fatal failure in SetUp skips the test body, so a test starts only with the host seen at
    // the title.
    ASSERT_TRUE(host_->WaitFor(ShowsTitle));
    ASSERT_TRUE(host_->WaitFor([](const auto& s) { return !s.status.empty(); }));
  }
  // The table is unharmed: still at its title for its host, whose key still answers it.
  void ExpectTableUnharmed() {
    // The snapshot is taken before the space is typed: it has to show what the other connection
    // left behind, not the effect of the host's own key.
    const TableClient::State before = host_->Snapshot();
    EXPECT_TRUE(ShowsTitle(before));
    EXPECT_FALSE(before.closed);
    host_->Type(" ");
    EXPECT_TRUE(host_->WaitFor([](const auto& s) {
      return s.status.find("to answer the colour question") != std::string::npos;
    }));
  }
  const std::string& Token(const char* label) { return LinkOf(links_, label).token; }

  // Members are destroyed in reverse order, so the host's client goes before the server it is
  // connected to. Keep the server first.
  ServerProcess server_;
  std::vector<LinkInfo> links_;
  std::unique_ptr<TableClient> host_;
};

struct MessageCase {
  const char* label;
  std::string message;
  bool binary;
};

TEST_F(BadInputTest, AMessageThatIsNoKeyIsRefusedWithItsReason) {
  TableClient seat(server_.port(), Token("Seat 2"));
  ASSERT_TRUE(seat.WaitFor([](const auto& s) { return s.place == "seat"; }));
  const MessageCase cases[] = {
      {"not JSON", "hello", false},
      {"another type", R"({"t":"grid","k":32})", false},
      {"no code", R"({"t":"key"})", false},
      {"a code out of range", R"({"t":"key","k":70000})", false},
      {"both a character and a scan code", R"({"t":"key","k":4161})", false},
      {"a fraction", R"({"t":"key","k":32.5})", false},
      {"more fields", R"({"t":"key","k":32,"x":1})", false},
      {"binary", R"({"t":"key","k":32})", true},
  };
  // Counts the refusals expected so far. The wait below asks for exactly that many, so after the
  // third message there must be three errors, and a message answered with none fails its own case.
  std::size_t errors = 0;
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The binary case carries the text of a well-formed key, so only the kind of message can be
    // the reason for its refusal.
    c.binary ? seat.SendBinary(c.message) : seat.SendText(c.message);
    ++errors;
    ASSERT_TRUE(seat.WaitFor([&](const auto& s) { return s.errors.size() == errors; }));
    EXPECT_NE(seat.Snapshot().errors.back().find("not a key"), std::string::npos);
  }
  EXPECT_FALSE(seat.Snapshot().closed);
  ExpectTableUnharmed();
}

TEST_F(BadInputTest, AMessageOverTheLimitClosesItsConnection) {
  TableClient seat(server_.port(), Token("Seat 2"));
  ASSERT_TRUE(seat.WaitFor([](const auto& s) { return s.place == "seat"; }));
  // The close code tells this refusal from that of a short message that is no key, which adds an
  // error and leaves the connection open.
  seat.SendText(std::string(4097, ' '));
  ASSERT_TRUE(seat.WaitFor([](const auto& s) { return s.closed; }));
  EXPECT_EQ(seat.Snapshot().closeCode, 1009);  // "message too big"
  ExpectTableUnharmed();
}

TEST_F(BadInputTest, AnUnknownTokenIsToldSoAndClosed) {
  for (const std::string& token : {std::string(32, '0'), std::string("nonsense"), std::string()}) {
    TableClient stranger(server_.port(), token);
    ASSERT_TRUE(stranger.WaitFor([](const auto& s) { return s.closed; }));
    EXPECT_TRUE(Said(stranger.Snapshot(), "not known here"));
    // The refused connection must not have been shown any table's screen before it was closed.
    EXPECT_FALSE(stranger.Snapshot().haveGrid);
  }
  ExpectTableUnharmed();
}

TEST_F(BadInputTest, ASecondConnectionForAPlaceTakesItOverAndTheOlderIsTold) {
  // The same token as the fixture's host, which makes this a second connection for one place.
  TableClient newer(server_.port(), Token("Host"));
  ASSERT_TRUE(host_->WaitFor([](const auto& s) { return s.closed; }));
  EXPECT_EQ(host_->Snapshot().endWhy, "taken");
  ASSERT_TRUE(newer.WaitFor(ShowsTitle));
  // ExpectTableUnharmed cannot serve here because its host connection is closed, so the newer
  // connection answers the title itself.
  newer.Type(" ");
  EXPECT_TRUE(newer.WaitFor([](const auto& s) {
    return s.status.find("to answer the colour question") != std::string::npos;
  }));
}

TEST_F(BadInputTest, AWatchersKeysNeverReachTheGame) {
  TableClient watcher(server_.port(), Token("Watch"));
  ASSERT_TRUE(watcher.WaitFor(ShowsTitle));
  const std::uint64_t version = host_->Snapshot().version;
  watcher.Type(" Q");
  watcher.Key(27);
  ASSERT_TRUE(watcher.WaitFor([](const auto& s) {
    return s.status.find("watchers' keys do not reach the game") != std::string::npos;
  }));
  // Compared only after the watcher has its note. Read earlier, the version could be unchanged
  // merely because the server had not yet handled the keys.
  EXPECT_EQ(host_->Snapshot().version, version);
  ExpectTableUnharmed();
}

TEST_F(BadInputTest, ASeatsKeyAtTheHostsPromptIsDroppedWithANote) {
  TableClient seat(server_.port(), Token("Seat 2"));
  ASSERT_TRUE(seat.WaitFor(ShowsTitle));
  // The same key that the host answers the title with, so the check at the end also shows that the
  // seat's space did not use up the prompt.
  seat.Type(" ");
  ASSERT_TRUE(seat.WaitFor(
      [](const auto& s) { return s.status.find("your key was dropped") != std::string::npos; }));
  ExpectTableUnharmed();
}

class LimitsTest : public BadInputTest {
 protected:
  // Low limits keep the test short: 50 keys a second are passed by the first burst of 100, and the
  // flood need last only 0.2 seconds.
  LimitsTest() : BadInputTest({"--keys-per-second", "50", "--flood-seconds", "0.2"}) {}
};

// The host too sends nothing here, so only the connection's own close is checked.
class IdleTest : public ::testing::Test {
 protected:
  ServerProcess server_{{"--idle-minutes", "0.005"}};
};

// Keys beyond the limit are dropped with a note; staying at the limit closes the connection.
TEST_F(LimitsTest, AFloodOfKeysIsDroppedThenClosed) {
  TableClient seat(server_.port(), Token("Seat 2"));
  ASSERT_TRUE(seat.WaitFor([](const auto& s) { return s.place == "seat"; }));
  bool closed = false;
  for (int burst = 0; burst < 10'000 && !closed; ++burst) {
    for (int i = 0; i < 100; ++i) seat.Key('x');
    // Until the first error this waits for the server's answer. From then on it returns at once,
    // so the bursts follow each other without a pause and keep the connection at the limit until
    // it closes.
    closed = seat.WaitFor([](const auto& s) { return s.closed || !s.errors.empty(); }) &&
             seat.Snapshot().closed;
  }
  const TableClient::State state = seat.Snapshot();
  EXPECT_TRUE(Said(state, "Keys too fast (50 a second): some were dropped."));
  ASSERT_TRUE(seat.WaitFor([](const auto& s) { return s.closed; }));
  // The message gives whole seconds: the 0.2 set for this fixture is told as 1.
  EXPECT_TRUE(Said(seat.Snapshot(), "Keys too fast for 1 second; connection closed."));
  ExpectTableUnharmed();
}

TEST_F(IdleTest, AConnectionThatSendsNothingIsClosed) {
  const std::vector<LinkInfo> links = HostTable(server_.port());
  TableClient silent(server_.port(), LinkOf(links, "Watch").token);
  ASSERT_TRUE(silent.WaitFor([](const auto& s) { return s.closed; }));
  // 0.005 minutes are 0.3 seconds, which the message also tells as 1 second.
  EXPECT_TRUE(Said(silent.Snapshot(), "Nothing received for 1 second; connection closed."));
}

}  // namespace
}  // namespace vondalix::server::testing
