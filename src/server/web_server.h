#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "server/limits/address_limits.h"
#include "server/limits/limits.h"
#include "server/lobby.h"
#include "ui/clock.h"

namespace vondalix::server {

class WebAccounts;
class Recordings;

struct WebSetup {
  std::string address = "127.0.0.1";
  unsigned short port = 8080;  // 0 picks a free one
  std::string site;            // the page's files
  Limits limits;               // of each connection: its sizes, times and keys
  // Of each address, shared with the other transports; when none, the server keeps its own.
  AddressLimits* addresses = nullptr;
  // A reverse proxy's address (AddressKey): its connections' client is the last address of
  // their X-Forwarded-For. Empty: none is trusted.
  std::string trustedProxy;
  // The accounts' and the lobby's routes (web_accounts.h), and the Person of a table's socket;
  // without it, the table server alone.
  WebAccounts* accounts = nullptr;
  bool tlsProxy = false;             // the page is served over TLS by a proxy in front
  Recordings* recordings = nullptr;  // the recordings' routes (web_recordings.h); none without
};

// The HTTP and WebSocket side: the page's files, "POST /api/host" (a new table's links),
// "GET /api/server" (this is a table server), and the table's WebSocket at
// "/ws?table=TOKEN" (see wire.h). Runs on the io_context it is given. Every limit of
// `setup.limits` that a connection hits is told to it in one line: an HTTP error's body, or an
// error message before the WebSocket closes.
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
  std::unique_ptr<AddressLimits> ownAddresses_;
  std::shared_ptr<Listener> listener_;
};

}  // namespace vondalix::server
