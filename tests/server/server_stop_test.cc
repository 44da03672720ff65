// A server stopped while connections are still open ends cleanly: the connections that its
// network lets go of at the end still hold their addresses' slots, and the tables' games their
// timers.

#include <gtest/gtest.h>
#include <signal.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <vector>

#include "server/server_support.h"

namespace vondalix::server::testing {
namespace {

TEST(ServerStopTest, ASigtermWithIdleConnectionsAndAJoinedTableEndsWithStatusZero) {
  ServerProcess server;
  boost::asio::io_context io;
  // Connections that have sent nothing yet: each waits for its request's headers.
  std::vector<boost::asio::ip::tcp::socket> idle;
  for (int i = 0; i < 3; ++i) {
    idle.emplace_back(io);
    idle.back().connect({boost::asio::ip::make_address("127.0.0.1"), server.port()});
  }
  const std::vector<LinkInfo> links = HostTable(server.port());
  TableClient host(server.port(), LinkOf(links, "Host").token);
  ASSERT_TRUE(host.WaitFor([](const TableClient::State& s) { return !s.status.empty(); }));
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
}  // namespace vondalix::server::testing
