// A table's game suspends at its waits instead of holding a thread: tables that share one
// context with a single thread all play, and the fiber that runs a game switches back and
// forth between threads.

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "e2e/scratch_dir.h"
#include "posix/system_clock.h"
#include "server/game_fiber.h"
#include "server/grid_view.h"
#include "server/server_lobby.h"

namespace vondalix::server::testing {
namespace {

bool AtPrompt(const std::string& status, bool) { return status.find(" to ") != std::string::npos; }

// One thread that runs a context until it goes.
class OneThread {
 public:
  OneThread() : work_(io.get_executor()), thread_([this] { io.run(); }) {}
  ~OneThread() {
    work_.reset();
    thread_.join();
  }
  boost::asio::io_context io{1};

 private:
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::thread thread_;
};

TEST(TableFiberTest, TablesOnOneThreadAllPlayWhileEachWaitsAtItsPrompt) {
  e2e::ScratchDir scratch;
  OneThread runner;
  SystemClock clock;
  {
    LobbySetup setup;
    setup.dataFolder = scratch.path().string();
    setup.clock = &clock;
    setup.timeScale = 50;
    setup.tableIo = &runner.io;
    ServerLobby lobby(setup);
    constexpr int kTables = 3;
    std::vector<std::shared_ptr<GridView>> hosts;
    std::vector<std::shared_ptr<Attachment>> attachments;
    for (int i = 0; i < kTables; ++i) {
      hosts.push_back(std::make_shared<GridView>());
      const HostedTable hosted = lobby.HostTable();
      JoinResult joined = lobby.Join(hosted.links[0].token, hosts.back());
      ASSERT_TRUE(joined.attachment) << joined.message;
      attachments.push_back(joined.attachment);
    }
    // Every game reached its first prompt, and waits there without a key, on the one thread.
    for (const auto& host : hosts) ASSERT_TRUE(host->WaitFor(AtPrompt)) << host->Status();
    const std::string first = hosts.back()->Status();
    // The last table's host answers: its game goes on to its next prompt while the others wait.
    attachments.back()->Press(
        Key::Char(first.find("press a key") != std::string::npos ? ' ' : 'y'));
    ASSERT_TRUE(hosts.back()->WaitFor([&first](const std::string& status, bool) {
      return AtPrompt(status, false) && status != first;
    })) << hosts.back()->Status();
    for (int i = 0; i + 1 < kTables; ++i) EXPECT_EQ(hosts[i]->Status(), first);
    // A stop reaches every suspended game, and each ends.
    lobby.StopAll();
    for (const auto& host : hosts)
      EXPECT_TRUE(host->WaitFor([](const std::string&, bool ended) { return ended; }));
  }
}

TEST(TableFiberTest, AFiberGoesOnFromWhereItSuspendedOnWhicheverThreadResumesIt) {
  std::vector<int> steps;  // each step's number, as the fiber ran it
  GameFiber* self = nullptr;
  GameFiber stepper([&steps, &self] {
    for (int i = 1; i <= 3; ++i) {
      steps.push_back(i);
      self->Suspend();
    }
  });
  self = &stepper;
  for (int i = 1; i <= 3; ++i) {
    std::thread([&stepper] { stepper.Resume(); }).join();
    EXPECT_EQ(steps.size(), static_cast<std::size_t>(i));
    EXPECT_FALSE(stepper.Done());
  }
  stepper.Resume();  // past its last suspension: the body returns
  EXPECT_TRUE(stepper.Done());
  stepper.Resume();  // an ended fiber's resume does nothing
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace vondalix::server::testing
