// Accounts over SSH with the OpenSSH client in a terminal of its own: the user name is the
// account's, logged in by its password (typed at ssh's own prompt) or by a key added from the
// page; the lobby then knows the person.

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/scratch_dir.h"
#include "server/server_support.h"

namespace vondalix::server::testing {
namespace {

namespace json = boost::json;
using e2e::PtySession;
using e2e::VirtualTerminal;

std::string Program(const char* name) {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::filesystem::path program = std::filesystem::path(folder) / name;
    if (::access(program.c_str(), X_OK) == 0) return program.string();
  }
  return name;
}

// `ssh -tt user@127.0.0.1` with a known_hosts of its own and only the methods given.
std::unique_ptr<PtySession> Ssh(const e2e::ScratchDir& home, unsigned short port,
                                const std::string& user, std::vector<std::string> methods) {
  e2e::SessionOptions options;
  options.argv = {Program("ssh"), "-tt",
                  "-F",           "/dev/null",
                  "-o",           "UserKnownHostsFile=" + (home.path() / "known_hosts").string(),
                  "-o",           "StrictHostKeyChecking=no",
                  "-o",           "LogLevel=ERROR",
                  "-o",           "NumberOfPasswordPrompts=2",
                  "-p",           std::to_string(port)};
  options.argv.insert(options.argv.end(), methods.begin(), methods.end());
  options.argv.push_back(user + "@127.0.0.1");
  options.workDir = home.path();
  options.rows = 25;
  options.cols = 80;
  return std::make_unique<PtySession>(options);
}

bool Shows(PtySession& ssh, std::string_view text) {
  return ssh.WaitUntil(
      [&](const VirtualTerminal& screen) { return screen.ContainsIgnoringBlanks(text); });
}

std::string Register(unsigned short port) {
  const HttpReply made = HttpRequest(port, "POST", "/api/register",
                                     R"({"user":"ann","password":"correct horse","name":"Annie"})");
  EXPECT_EQ(made.status, 200) << made.body;
  return made.setCookies.empty() ? "" : made.setCookies[0].substr(0, made.setCookies[0].find(';'));
}

// The tables the account lists as its own.
int OwnTables(unsigned short port, const std::string& cookie) {
  const json::object answer =
      json::parse(HttpRequest(port, "GET", "/api/lobby", "", {{"Cookie", cookie}}).body)
          .as_object();
  int mine = 0;
  for (const json::value& table : answer.at("tables").as_array())
    mine += table.as_object().at("mine").as_bool();
  return mine;
}

TEST(SshAccountTest, AnAccountLogsInByItsPasswordAfterAWrongOne) {
  ServerProcess server;
  const std::string cookie = Register(server.port());
  e2e::ScratchDir home;
  auto ssh = Ssh(home, server.sshPort(), "ann",
                 {"-o", "PreferredAuthentications=password", "-o", "PubkeyAuthentication=no"});
  ASSERT_TRUE(Shows(*ssh, "password:")) << ssh->Describe();
  ssh->Send("not it\r");
  // Asked again, after a wait: the wrong answer is held back.
  ASSERT_TRUE(ssh->WaitUntil([](const VirtualTerminal& screen) {
    int asked = 0;
    for (int row = 1; row <= screen.rows(); ++row)
      asked += screen.Row(row).find("password:") != std::string::npos;
    return asked >= 2;
  })) << ssh->Describe();
  ssh->Send("correct horse\r");
  ASSERT_TRUE(Shows(*ssh, "Logged in as ann.")) << ssh->Describe();
  // The lobby hosts in the account's name: the table is the account's own in the page.
  ssh->Send("o");
  ASSERT_TRUE(Shows(*ssh, "Press Enter to sit down")) << ssh->Describe();
  EXPECT_EQ(OwnTables(server.port(), cookie), 1);
  ssh->Send("\x1b");
  ASSERT_TRUE(Shows(*ssh, "Your table waits")) << ssh->Describe();
  ssh->Send("l");
  ASSERT_TRUE(Shows(*ssh, "(open), 5 seats free")) << ssh->Describe();
}

TEST(SshAccountTest, AKeyAddedFromThePageLogsInAndAnotherKeyDoesNot) {
  ServerProcess server;
  const std::string cookie = Register(server.port());
  e2e::ScratchDir home;
  const auto make = [&](const std::string& name, const std::string& type) {
    const std::string key = (home.path() / name).string();
    const std::string command =
        Program("ssh-keygen") + " -q -t " + type + " -N '' -C ann@test -f " + key + " </dev/null";
    return std::system(command.c_str()) == 0;  // NOLINT(concurrency-mt-unsafe)
  };
  const auto withKey = [&](const std::string& name) {
    return Ssh(home, server.sshPort(), "ann",
               {"-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o",
                "PreferredAuthentications=publickey", "-i", (home.path() / name).string()});
  };
  // Each kind of key the page takes.
  for (const char* type : {"ed25519", "ecdsa", "rsa"}) {
    SCOPED_TRACE(type);
    const std::string added = std::string("id_") + type;
    const std::string other = added + "_other";
    ASSERT_TRUE(make(added, type));
    ASSERT_TRUE(make(other, type));
    std::ifstream pub(home.path() / (added + ".pub"));
    std::stringstream line;
    line << pub.rdbuf();
    const HttpReply taken =
        HttpRequest(server.port(), "POST", "/api/keys",
                    json::serialize(json::object{{"key", line.str()}}), {{"Cookie", cookie}});
    ASSERT_EQ(taken.status, 200) << taken.body;
    auto refused = withKey(other);
    ASSERT_TRUE(Shows(*refused, "Permission denied")) << refused->Describe();
    auto ssh = withKey(added);
    ASSERT_TRUE(Shows(*ssh, "Logged in as ann.")) << ssh->Describe();
  }
  // The anonymous lobby is as it was.
  auto anonymous = Ssh(home, server.sshPort(), "play", {"-o", "BatchMode=yes"});
  ASSERT_TRUE(Shows(*anonymous, "Your choice:")) << anonymous->Describe();
  EXPECT_FALSE(anonymous->screen().ContainsIgnoringBlanks("Logged in as"));
}

}  // namespace
}  // namespace vondalix::server::testing
