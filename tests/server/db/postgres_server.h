#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vondalix::server::testing {

// A PostgreSQL of the test's own: a cluster made by initdb in a fresh temporary folder, whose
// server listens on a Unix socket in that folder and on no TCP port. As root, the cluster
// belongs to "nobody" and its programs run as that user, since PostgreSQL refuses to run as
// root. The server is stopped and the folder removed at the end of its life.
class PostgresServer {
 public:
  // The server, running; or nullptr and the reason it could not be started in `whyNot`.
  static std::unique_ptr<PostgresServer> Start(std::string& whyNot);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // The URI of one database of the cluster (made by CreateDatabase).
  std::string Uri(const std::string& database) const;
  // A new, empty database; its name, or empty with the reason in `whyNot`.
  std::string CreateDatabase(std::string& whyNot);
  // Stops the server (a fast shutdown: connections are cut) or starts it again.
  bool Stop();
  bool Restart();

 private:
  explicit PostgresServer(std::string folder) : folder_(std::move(folder)) {}
  bool RunTool(const std::string& tool, const std::vector<std::string>& args) const;

  std::string folder_;
  bool running_ = false;
  int databases_ = 0;
};

}  // namespace vondalix::server::testing
