/*
 * Runs a real SshServer on loopback and drives it with the OpenSSH client in a pseudo-terminal,
 * checking the client's screen and exit status. The fixture gives the server a factory that
 * answers a terminal request with an EchoSession, so the client's screen shows what the server
 * passed on: user, terminal type, size, keys and resizes. How a session ended is read from the
 * client's exit status or from a promise handed to the session. A test calls StartServer before
 * Client, because the client's command line takes its port from the running server.
 */
#include "server/ssh/ssh_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/scratch_dir.h"
#include "posix/system_clock.h"

namespace vondalix::server {
namespace {

using e2e::PtySession;
using e2e::ScratchDir;
using e2e::SessionOptions;
using e2e::VirtualTerminal;

// A terminal session that greets with what the client asked for, echoes what it types, tells
// each new size, ends the connection with status 3 on "q", and bids the server's stop farewell.
class EchoSession final : public TerminalSession {
 public:
  EchoSession(const TerminalRequest& request, TerminalLink& link, std::promise<SessionEnd>* ended)
      : link_(link), ended_(ended) {
    link_.Send("Hello " + request.user + " " + request.term + " " + std::to_string(request.width) +
               "x" + std::to_string(request.height) +
               (request.colorTerm.empty() ? "" : " " + request.colorTerm) + "\r\n");
  }
  void Received(std::string_view bytes, Micros /*now*/) override {
    // A q anywhere in the chunk ends the session, and the rest of that chunk is not echoed. The
    // bye goes out ahead of Finish, whose 3 becomes the client's exit status.
    if (bytes.find('q') != std::string_view::npos) {
      link_.Send("\r\nbye\r\n");
      link_.Finish(3);
      return;
    }
    link_.Send(bytes);
  }
  void Resized(int width, int height, Micros /*now*/) override {
    link_.Send("\r\nsize " + std::to_string(width) + "x" + std::to_string(height) + "\r\n");
  }
  // No timed wake is asked for, so Wake has nothing to do.
  std::optional<Micros> NextWake() const override { return std::nullopt; }
  void Wake(Micros /*now*/) override {}
  void Ended(SessionEnd end, Micros /*now*/) override {
    if (end == SessionEnd::ServerStopping) link_.Send("\r\nThe server is stopping.\r\n");
    // A promise takes a value once and throws on a second, so the pointer is dropped as soon as it
    // has been used. It is null in tests that don't watch for the end.
    if (ended_ != nullptr) ended_->set_value(end);
    ended_ = nullptr;
  }

 private:
  // Held by reference and used from the constructor on: the link must outlive the session.
  TerminalLink& link_;
  std::promise<SessionEnd>* ended_;
};

// The OpenSSH client, looked for where the system keeps programs.
std::string SshClient() {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::filesystem::path program = std::filesystem::path(folder) / "ssh";
    if (::access(program.c_str(), X_OK) == 0) return program.string();
  }
  return "ssh";
}

class SshServerTest : public ::testing::Test {
 protected:
  void StartServer(std::size_t mostConnections = 512) {
    SshOptions options;
    // Port 0 lets the system pick a free port; Port() then tells which one it was.
    options.port = 0;
    options.mostConnections = mostConnections;
    options.dataFolder = data_.path();
    server_ = std::make_unique<SshServer>(
        options, clock_, [this](const TerminalRequest& request, TerminalLink& link, Micros) {
          // The exchange hands the promise to the first session made after a test sets it and
          // leaves null for later ones, so two sessions can't both fulfil it.
          return std::make_unique<EchoSession>(request, link, ended_.exchange(nullptr));
        });
  }

  // The OpenSSH client in a terminal of its own, with `flags` before the destination and
  // `after` behind it.
  std::unique_ptr<PtySession> Client(std::vector<std::string> flags,
                                     std::vector<std::string> after = {}, int rows = 25,
                                     int cols = 80, const std::string& user = "play",
                                     std::vector<std::string> env = {}) {
    // The first value of an option counts: the caller's come first.
    std::vector<std::string> argv = {SshClient()};
    argv.insert(argv.end(), flags.begin(), flags.end());
    // BatchMode keeps the client from waiting at a prompt nobody answers, and the known_hosts in
    // the scratch folder keeps the user's own out of play.
    for (const std::string& option :
         {"UserKnownHostsFile=" + (home_.path() / "known_hosts").string(),
          std::string("StrictHostKeyChecking=no"), std::string("BatchMode=yes"),
          std::string("LogLevel=ERROR")}) {
      argv.push_back("-o");
      argv.push_back(option);
    }
    argv.insert(argv.end(), {"-F", "/dev/null", "-p", std::to_string(server_->Port())});
    argv.push_back(user + "@127.0.0.1");
    // Words behind the destination are the remote command, or with -s the subsystem's name.
    argv.insert(argv.end(), after.begin(), after.end());
    SessionOptions options;
    options.argv = argv;
    options.workDir = home_.path();
    options.rows = rows;
    options.cols = cols;
    options.extraEnv = std::move(env);
    return std::make_unique<PtySession>(options);
  }

  static bool Shows(PtySession& client, std::string_view text) {
    return client.WaitUntil(
        [&](const VirtualTerminal& screen) { return screen.ContainsIgnoringBlanks(text); });
  }

  ScratchDir data_;
  ScratchDir home_;
  SystemClock clock_;
  std::atomic<std::promise<SessionEnd>*> ended_{nullptr};
  // Declared last and so destroyed first, while the clock, the promise pointer and the data folder
  // it was given still exist.
  std::unique_ptr<SshServer> server_;
};

TEST_F(SshServerTest, ATerminalSessionWithItsTypeSizeAndKeys) {
  StartServer();
  // The client passes COLORTERM on only because SendEnv names it; without it the greeting would
  // end at the size.
  auto client =
      Client({"-tt", "-o", "SendEnv=COLORTERM"}, {}, 25, 80, "play", {"COLORTERM=truecolor"});
  ASSERT_TRUE(Shows(*client, "Hello play xterm-256color 80x25 truecolor")) << client->Describe();
  client->Send("abc");
  ASSERT_TRUE(Shows(*client, "abc")) << client->Describe();
  // Resize takes rows first and the session reports width first: 30 rows by 100 columns come back
  // as 100x30.
  client->Resize(30, 100);
  ASSERT_TRUE(Shows(*client, "size 100x30")) << client->Describe();
  client->Send("q");
  EXPECT_EQ(client->WaitExit(), 3) << client->Describe();
  EXPECT_TRUE(client->screen().ContainsIgnoringBlanks("bye"));
}

TEST_F(SshServerTest, TheHostKeyIsMadeOnceKeptPrivateAndUsedAgain) {
  StartServer();
  const std::string fingerprint = server_->HostKeyFingerprint();
  EXPECT_EQ(fingerprint.rfind("SHA256:", 0), 0U) << fingerprint;
  struct stat info {};
  // The mask keeps the permission bits alone: 0600 is read and write for the owner and nothing for
  // others.
  ASSERT_EQ(::stat((data_.path() / kHostKeyFile).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  EXPECT_FALSE(data_.Exists(std::string(kHostKeyFile) + ".new"));
  // StartServer builds the new server before its assignment drops the old one, so the first is
  // ended here. The data folder stays, and an equal fingerprint means the key was read back from
  // it.
  server_.reset();
  StartServer();
  EXPECT_EQ(server_->HostKeyFingerprint(), fingerprint);
}

TEST_F(SshServerTest, AnUnreadableHostKeyIsReportedWithItsFile) {
  // Written before the start, since the key is read while the server is being constructed and the
  // error comes out of StartServer.
  data_.Write(kHostKeyFile, "not a key\n");
  try {
    StartServer();
    FAIL() << "started with a broken host key";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(kHostKeyFile), std::string::npos) << error.what();
  }
}

TEST_F(SshServerTest, APortInUseIsReportedWithTheAddress) {
  StartServer();
  SshOptions options;
  options.port = server_->Port();
  options.dataFolder = data_.path();
  try {
    SshServer second(options, clock_, [](const TerminalRequest&, TerminalLink&, Micros) {
      return std::unique_ptr<TerminalSession>();
    });
    FAIL() << "listened on a port in use";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "SSH: cannot listen on 127.0.0.1 port " +
                                             std::to_string(server_->Port()) +
                                             ": Address already in use");
  }
}

TEST_F(SshServerTest, WhatIsNotATerminalSessionIsToldWhyAndClosed) {
  StartServer();
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    std::vector<std::string> after;
    const char* message;
  };
  for (const Case& c : {
           Case{"no pty",
                {"-T"},
                {},
                "Vondalix needs a terminal, and this connection asked for none"},
           Case{"a command", {"-tt"}, {"ls", "-l"}, "Vondalix runs no commands"},
           Case{"a subsystem", {"-s"}, {"sftp"}, "Vondalix has no subsystem \"sftp\""},
       }) {
    SCOPED_TRACE(c.name);
    auto client = Client(c.flags, c.after);
    // The 1 is the status the server sends; the client's own failures give 255.
    EXPECT_EQ(client->WaitExit(), 1) << client->Describe();
    EXPECT_TRUE(client->screen().ContainsIgnoringBlanks(c.message)) << client->Describe();
    EXPECT_TRUE(client->screen().ContainsIgnoringBlanks(server_->ConnectCommand()));
  }
}

TEST_F(SshServerTest, AnotherUserIsToldTheUserName) {
  StartServer();
  // This LogLevel stands ahead of the ERROR that Client adds, and so it wins.
  auto client = Client({"-tt", "-o", "LogLevel=INFO"}, {}, 25, 80, "bob");
  EXPECT_EQ(client->WaitExit(), 255) << client->Describe();
  EXPECT_TRUE(client->screen().ContainsIgnoringBlanks("Vondalix: the user name is play"))
      << client->Describe();
}

TEST_F(SshServerTest, AClientThatGoesAwayEndsItsSession) {
  StartServer();
  std::promise<SessionEnd> ended;
  std::future<SessionEnd> end = ended.get_future();
  // Set before the client connects, because the factory takes the promise when the session is
  // made.
  ended_ = &ended;
  auto client = Client({"-tt"});
  ASSERT_TRUE(Shows(*client, "Hello play")) << client->Describe();
  // SIGKILL leaves the client no chance to close the session itself, so the server has only the
  // lost connection to go by.
  client->Signal(SIGKILL);
  // The wait is bounded so that a missed end fails the test, where get() alone would block.
  ASSERT_EQ(end.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(end.get(), SessionEnd::ClientLeft);
}

TEST_F(SshServerTest, AConnectionBeyondTheMostIsClosedAtOnce) {
  StartServer(1);
  auto first = Client({"-tt"});
  // The greeting shows that the first client holds the only place before the second one tries.
  ASSERT_TRUE(Shows(*first, "Hello play")) << first->Describe();
  auto second = Client({"-tt"});
  EXPECT_EQ(second->WaitExit(), 255) << second->Describe();
  // The first plays on.
  first->Send("abc");
  EXPECT_TRUE(Shows(*first, "abc")) << first->Describe();
}

TEST_F(SshServerTest, StoppingTheServerSaysFarewellToEachTerminal) {
  StartServer();
  auto first = Client({"-tt"});
  auto second = Client({"-tt"});
  ASSERT_TRUE(Shows(*first, "Hello play")) << first->Describe();
  ASSERT_TRUE(Shows(*second, "Hello play")) << second->Describe();
  server_->Stop();
  for (auto* client : {first.get(), second.get()}) {
    // EchoSession sends its farewell but calls no Finish when the server stops, so the 0 comes
    // from the server, which must also deliver that last text before closing.
    EXPECT_EQ(client->WaitExit(), 0) << client->Describe();
    EXPECT_TRUE(client->screen().ContainsIgnoringBlanks("The server is stopping."));
  }
}

}  // namespace
}  // namespace vondalix::server
