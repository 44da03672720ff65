#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "server/lobby.h"
#include "ui/clock.h"

namespace vondalix::server {

class WebAccounts;
class Recordings;

// The limits on what one WebSocket connection may send.
struct ConnectionLimits {
  std::size_t maxMessage = 4096;  // bytes in one message (a frame); more closes it
  double keysPerSecond = 50;      // more are dropped with a note
  double floodSeconds = 10;       // at the limit that long closes it
  double idleMinutes = 60;        // nothing received that long closes it
};

struct WebSetup {
  std::string address = "127.0.0.1";
  unsigned short port = 8080;  // 0 picks a free one
  std::string site;            // the page's files
  ConnectionLimits limits;
  // The accounts' and the lobby's routes (web_accounts.h), and the Person of a table's socket;
  // without it, the table server alone.
  WebAccounts* accounts = nullptr;
  bool tlsProxy = false;             // the page is served over TLS by a proxy in front
  Recordings* recordings = nullptr;  // the recordings' routes (web_recordings.h); none without
};

// The HTTP and WebSocket side: the page's files, "POST /api/host" (a new table's links),
// "GET /api/server" (this is a table server), and the table's WebSocket at
// "/ws?table=TOKEN" (see wire.h). Runs on the io_context it is given.
class WebServer {
 public:
  WebServer(boost::asio::io_context& io, Lobby& lobby, Clock& clock, WebSetup setup);
  ~WebServer();
  // Binds and listens; the port listened on, or throws boost::system::system_error.
  unsigned short Listen();
  void Close();

 private:
  class Listener;
  boost::asio::io_context& io_;
  Lobby& lobby_;
  Clock& clock_;
  WebSetup setup_;
  std::shared_ptr<Listener> listener_;
};

}  // namespace vondalix::server
