#include "server/db/postgres_server.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "server/db/database.h"

namespace vondalix::server::testing {
namespace {

#ifdef VONDALIX_PG_BIN
constexpr char kBin[] = VONDALIX_PG_BIN;
#else
constexpr char kBin[] = "";
#endif

constexpr char kUser[] = "vondalix";

// The unprivileged user the cluster runs as when the tests run as root.
std::optional<passwd> Nobody() {
  if (::geteuid() != 0) return std::nullopt;
  passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

}  // namespace

bool PostgresServer::RunTool(const std::string& tool, const std::vector<std::string>& args) const {
  std::vector<std::string> command;
  if (auto nobody = Nobody()) {
    command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
               "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--"};
  }
  command.push_back(std::string(kBin) + "/" + tool);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  // The tools' and the server's output go to the log, never to the test's own streams (whose
  // pipes the server would otherwise hold open).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = folder_ + "/tools.log";
  // The tools run in the cluster's folder, which "nobody" may enter (the test's may be closed).
  posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::unique_ptr<PostgresServer> PostgresServer::Start(std::string& whyNot) {
  if (std::string(kBin).empty() || !std::filesystem::exists(std::string(kBin) + "/initdb")) {
    whyNot = "PostgreSQL's initdb was not found when the tests were configured";
    return nullptr;
  }
  if (::geteuid() == 0 && !Nobody()) {
    whyNot = "running as root without a user \"nobody\" to run PostgreSQL as";
    return nullptr;
  }
  // A short path: the socket's full name must fit in 107 bytes.
  std::string pattern = "/tmp/vondalix-pg-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    whyNot = "cannot make a temporary folder";
    return nullptr;
  }
  std::unique_ptr<PostgresServer> server(new PostgresServer(pattern));
  if (auto nobody = Nobody()) {
    if (::chown(pattern.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      whyNot = "cannot give the temporary folder to nobody";
      return nullptr;
    }
  }
  if (!server->RunTool("initdb", {"-D", server->folder_ + "/data", "-U", kUser, "-A", "trust", "-E",
                                  "UTF8", "--locale=C", "--no-sync", "--no-instructions"})) {
    whyNot = "initdb failed; see " + server->folder_ + "/tools.log";
    server->folder_.clear();  // kept for the reader
    return nullptr;
  }
  if (!server->Restart()) {
    whyNot = "the server did not start; see " + server->folder_ + "/tools.log";
    server->folder_.clear();
    return nullptr;
  }
  return server;
}

bool PostgresServer::Restart() {
  // pg_ctl -w returns once the server takes connections (or has failed).
  running_ = RunTool("pg_ctl", {"-D", folder_ + "/data", "-l", folder_ + "/server.log", "-w", "-o",
                                "-k " + folder_ + " -c listen_addresses= -c fsync=off", "start"});
  return running_;
}

bool PostgresServer::Stop() {
  const bool stopped = RunTool("pg_ctl", {"-D", folder_ + "/data", "-m", "fast", "-w", "stop"});
  if (stopped) running_ = false;
  return stopped;
}

PostgresServer::~PostgresServer() {
  if (folder_.empty()) return;
  if (running_) Stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string PostgresServer::Uri(const std::string& database) const {
  return "postgresql:///" + database + "?host=" + folder_ + "&user=" + kUser;
}

std::string PostgresServer::CreateDatabase(std::string& whyNot) {
  OpenedDatabase admin = OpenDatabase(Uri("postgres"), "");
  if (!admin.status.ok) {
    whyNot = admin.status.error;
    return {};
  }
  std::string name = "test_" + std::to_string(++databases_);
  DbRows made = admin.db->Run("CREATE DATABASE " + name);
  if (!made.status.ok) {
    whyNot = made.status.error;
    return {};
  }
  return name;
}

}  // namespace vondalix::server::testing
