#pragma once

// A table played to its end by the test's clients, each prompt answered by the client of the
// one it waits for.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/server_support.h"

namespace vondalix::server::testing {

// Plays a table to its end, each prompt answered by the client of the one it waits for, and
// checks at every prompt that every view shows the same grid at the same version. `people`
// maps the names the status lines give ("the host", "seat 2", "Bob") to clients.
class TableDriver {
 public:
  TableDriver(TableClient& watcher, std::vector<TableClient*> views,
              std::map<std::string, TableClient*> people, int playerCount)
      : watcher_(watcher),
        views_(std::move(views)),
        people_(std::move(people)),
        count_(playerCount) {}

  // Answers prompts until the table ends or `stop` says so at a prompt (true: it stopped).
  bool Play(const std::function<bool(const std::string& who, const std::string& verb)>& stop = {}) {
    for (int step = 0; step < 5000; ++step) {
      EXPECT_TRUE(watcher_.WaitFor([this](const TableClient::State& s) {
        return !s.endWhy.empty() || (s.statuses > handled_ && Whose(s.status));
      }));
      const TableClient::State seen = watcher_.Snapshot();
      if (!seen.endWhy.empty()) return false;
      handled_ = seen.statuses;
      for (TableClient* view : views_) {
        EXPECT_TRUE(
            view->WaitFor([&](const TableClient::State& s) { return s.version >= seen.version; }));
        const TableClient::State other = view->Snapshot();
        EXPECT_EQ(other.version, seen.version);
        EXPECT_TRUE(other.chars == seen.chars && other.attrs == seen.attrs)
            << "the views differ at version " << seen.version;
        EXPECT_TRUE(other.versionsInOrder);
      }
      const auto [who, verb] = *Whose(seen.status);
      ++prompts_[verb];
      if (stop && stop(who, verb)) return true;
      Answer(who, verb, seen);
    }
    ADD_FAILURE() << "the game did not end";
    return false;
  }

  void Answer(const std::string& who, const std::string& verb, const TableClient::State& seen) {
    auto person = people_.find(who);
    ASSERT_NE(person, people_.end()) << "nobody plays " << who;
    TableClient& client = *person->second;
    const auto name = names_.find(who);
    const PlainPlayer player{menu_, count_, "10", name == names_.end() ? "" : name->second};
    if (std::optional<std::string> keys = PlainAnswer(player, who, verb, seen)) {
      client.Type(*keys);
    } else {
      ADD_FAILURE() << "no answer for the prompt: " << who << " to " << verb;
    }
  }

  std::string menu_ = "N";
  std::map<std::string, std::string> names_;
  std::map<std::string, int> prompts_;

 private:
  TableClient& watcher_;
  std::vector<TableClient*> views_;
  std::map<std::string, TableClient*> people_;
  int count_;
  int handled_ = 0;
};

// Ann hosts and Bob sits in seat 2; the game is played up to Bob's first roll, which waits.
inline bool PlayToBobsRoll(TableClient& host, TableClient& bob) {
  TableDriver driver(host, {},
                     {{"the host", &host}, {"Ann", &host}, {"seat 2", &bob}, {"Bob", &bob}}, 2);
  driver.names_ = {{"the host", "Ann"}, {"seat 2", "Bob"}};
  return driver.Play([](const std::string& who, const std::string& verb) {
    return who == "Bob" && verb == "roll";
  });
}

}  // namespace vondalix::server::testing
