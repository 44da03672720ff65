#include "server/web_server.h"

#include <malloc.h>

#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include "server/key_rate.h"
#include "server/web_accounts.h"
#include "server/web_recordings.h"
#include "server/wire.h"

namespace vondalix::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// A connection that does not take what is sent to it is closed rather than queued without end.
constexpr std::size_t kMaxQueuedMessages = 10'000;
constexpr std::size_t kMaxRequestBody = 4096;

std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

std::string QueryValue(std::string_view target, std::string_view name) {
  const std::size_t query = target.find('?');
  if (query == std::string_view::npos) return {};
  std::string_view rest = target.substr(query + 1);
  while (!rest.empty()) {
    const std::string_view pair = rest.substr(0, rest.find('&'));
    rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name)
      return std::string(pair.substr(equals + 1));
  }
  return {};
}

const char* ContentType(const std::string& path) {
  const auto ends = [&path](std::string_view end) {
    return path.size() >= end.size() &&
           path.compare(path.size() - end.size(), end.size(), end) == 0;
  };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".wasm")) return "application/wasm";
  if (ends(".json")) return "application/json";
  return "application/octet-stream";
}

class WsSession;

// Gives the memory of closed connections back to the system, at most once a second: their
// buffers lie between the tables' own, where free() alone leaves them resident.
class Trimmer {
 public:
  explicit Trimmer(net::io_context& io) : strand_(net::make_strand(io)), timer_(strand_) {}
  void Soon() {
    if (pending_.exchange(true)) return;
    net::post(strand_, [this] {
      timer_.expires_after(std::chrono::seconds(1));
      timer_.async_wait([this](beast::error_code error) {
        pending_ = false;
        if (!error) malloc_trim(0);
      });
    });
  }

 private:
  net::strand<net::io_context::executor_type> strand_;
  net::steady_timer timer_;
  std::atomic<bool> pending_{false};
};

// The table's side of one WebSocket: each call is turned into its message on the table's
// thread and queued on the connection's strand.
class WsParticipant final : public Participant {
 public:
  explicit WsParticipant(std::weak_ptr<WsSession> session) : session_(std::move(session)) {}
  void ShowGrid(const Screen& screen, std::uint64_t version) override {
    Send(GridMessage(screen, version));
  }
  void ChangeGrid(const GridChange& change) override { Send(ChangeMessage(change)); }
  void PlayTone(const ToneEvent& tone) override { Send(ToneMessage(tone)); }
  void ShowStatus(const std::string& line) override { Send(StatusMessage(line)); }
  void Narrate(const NarrationLine& line) override { Send(LineMessage(line)); }
  void ShowLinks(const std::vector<Link>& links) override { Send(LinksMessage(links)); }
  void End(Ending ending, const std::string& text) override;

 private:
  void Send(std::string message, bool last = false);
  std::weak_ptr<WsSession> session_;
};

class WsSession final : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket&& socket, Lobby& lobby, Clock& clock, const ConnectionLimits& limits,
            Trimmer& trimmer)
      : trimmer_(trimmer),
        ws_(std::move(socket)),
        lobby_(lobby),
        clock_(clock),
        limits_(limits),
        rate_(limits.keysPerSecond, std::llround(limits.floodSeconds * 1e6)),
        idle_(ws_.get_executor()) {}

  void Run(http::request<http::string_body> request, Person person) {
    request_ = std::move(request);
    person_ = std::move(person);
    token_ = QueryValue(request_.target(), "table");
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(limits_.maxMessage);
    ws_.async_accept(request_, beast::bind_front_handler(&WsSession::OnAccept, shared_from_this()));
  }

  net::any_io_executor Executor() { return ws_.get_executor(); }

  // From the strand.
  void Send(std::string message, bool last) {
    if (closing_) return;
    if (last) closing_ = true;
    if (queue_.size() >= kMaxQueuedMessages) {
      queue_.clear();
      queue_.push_back(ErrorMessage("closed: this connection did not keep up with the table"));
      closing_ = true;
      if (!writing_) Write();
      return;
    }
    queue_.push_back(std::move(message));
    if (!writing_) Write();
  }

 private:
  void OnAccept(beast::error_code error) {
    if (error) return;
    ResetIdle();
    Send(HelloMessage(), false);
    JoinResult joined =
        lobby_.Join(token_, std::make_shared<WsParticipant>(weak_from_this()), View::Grid, person_);
    if (!joined.attachment) {
      Send(ErrorMessage(joined.message), true);
      return;
    }
    attachment_ = std::move(joined.attachment);
    Send(JoinedMessage(joined.place, joined.seat), false);
    Read();
  }

  void Write() {
    if (queue_.empty()) {
      writing_ = false;
      if (closing_) Close();
      return;
    }
    writing_ = true;
    // What queued while the last frame went out goes as one frame: a JSON array of messages.
    if (queue_.size() > 1) {
      std::string batch = "[";
      for (const std::string& message : queue_) {
        if (batch.size() > 1) batch += ',';
        batch += message;
      }
      batch += ']';
      queue_.clear();
      queue_.push_back(std::move(batch));
    }
    ws_.text(true);
    ws_.async_write(net::buffer(queue_.front()),
                    beast::bind_front_handler(&WsSession::OnWrite, shared_from_this()));
  }

  void OnWrite(beast::error_code error, std::size_t) {
    if (error) {
      writing_ = false;
      Gone();
      return;
    }
    queue_.pop_front();
    Write();
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    idle_.cancel();
    ws_.async_close(websocket::close_code::normal,
                    [self = shared_from_this()](beast::error_code) { self->Gone(); });
  }

  void Read() {
    ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code error, std::size_t) {
    if (error) {
      // A message over the limit: the stream has already closed it with "too big" (1009).
      Gone();
      return;
    }
    ResetIdle();
    const std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    const KeyMessage message = ws_.got_text() ? ParseKeyMessage(text) : KeyMessage{};
    if (!message.key) {
      Send(ErrorMessage(message.error.empty() ? "not a key: binary messages are not taken"
                                              : message.error),
           false);
    } else if (attachment_) {
      const Micros now = clock_.Now();
      switch (rate_.Key(now)) {
        case KeyRate::Verdict::Taken:
          attachment_->Press(*message.key);
          break;
        case KeyRate::Verdict::Dropped:
          if (now - lastRateNote_ >= 1'000'000) {
            lastRateNote_ = now;
            Send(ErrorMessage("too many keys: keys beyond the limit a second are dropped"), false);
          }
          break;
        case KeyRate::Verdict::Close:
          Send(ErrorMessage("closed: too many keys for too long"), true);
          break;
      }
    }
    if (!closing_) Read();
  }

  void ResetIdle() {
    idle_.expires_after(std::chrono::microseconds(std::llround(limits_.idleMinutes * 60e6)));
    idle_.async_wait([weak = weak_from_this()](beast::error_code error) {
      auto self = weak.lock();
      if (error || !self) return;
      self->Send(ErrorMessage("closed: nothing was received for too long"), true);
    });
  }

  // The connection is over: its place at the table is left (a seat stays, away).
  void Gone() {
    idle_.cancel();
    if (attachment_) {
      attachment_->Leave();
      attachment_.reset();
    }
    trimmer_.Soon();
  }

  Trimmer& trimmer_;
  websocket::stream<beast::tcp_stream> ws_;
  Lobby& lobby_;
  Clock& clock_;
  ConnectionLimits limits_;
  KeyRate rate_;
  net::steady_timer idle_;
  http::request<http::string_body> request_;
  std::string token_;
  Person person_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
  Micros lastRateNote_ = -1'000'000'000;
  std::shared_ptr<Attachment> attachment_;
};

void WsParticipant::Send(std::string message, bool last) {
  if (std::shared_ptr<WsSession> session = session_.lock()) {
    WsSession& target = *session;
    net::post(target.Executor(), [session = std::move(session), message = std::move(message),
                                  last]() mutable { session->Send(std::move(message), last); });
  }
}

void WsParticipant::End(Ending ending, const std::string& text) {
  Send(EndMessage(ending, text), true);
}

class HttpSession final : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, Lobby& lobby, Clock& clock, const WebSetup& setup,
              Trimmer& trimmer)
      : stream_(std::move(socket)),
        lobby_(lobby),
        clock_(clock),
        setup_(setup),
        trimmer_(trimmer),
        hold_(stream_.get_executor()) {}

  void Run() {
    net::dispatch(stream_.get_executor(),
                  beast::bind_front_handler(&HttpSession::Read, shared_from_this()));
  }

 private:
  void Read() {
    parser_.emplace();
    parser_->body_limit(kMaxRequestBody);
    stream_.expires_after(std::chrono::seconds(30));
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code error, std::size_t) {
    if (error == http::error::body_limit || error == http::error::header_limit) {
      // Told why, then closed: what follows the part read is not a request of its own.
      http::response<http::string_body> response{http::status::payload_too_large, 11};
      response.set(http::field::content_type, "application/json");
      response.body() = ErrorMessage(error == http::error::body_limit
                                         ? "Request too large: " + std::to_string(kMaxRequestBody) +
                                               " bytes of body at most."
                                         : std::string("Request headers too large."));
      response.keep_alive(false);
      response.prepare_payload();
      Respond(std::move(response));
      return;
    }
    if (error) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    http::request<http::string_body> request = parser_->release();
    const ClientOf client = Client(request);
    if (websocket::is_upgrade(request) && PathOf(request.target()) == "/ws") {
      // Only the server's own page opens a table's socket, so that no other site's page can
      // take a seat in a player's name.
      if (!OriginAllowed(Header(request, http::field::origin),
                         std::string(request[http::field::host]), client.transport)) {
        http::response<http::string_body> response{http::status::forbidden, request.version()};
        response.set(http::field::content_type, "application/json");
        response.body() =
            ErrorMessage("Refused: this socket was not opened by this server's page.");
        response.keep_alive(false);
        response.prepare_payload();
        Respond(std::move(response));
        return;
      }
      Person person;
      if (setup_.accounts != nullptr)
        person =
            setup_.accounts->PersonOf(std::string(request[http::field::cookie]), client.transport);
      stream_.expires_never();
      std::make_shared<WsSession>(stream_.release_socket(), lobby_, clock_, setup_.limits, trimmer_)
          ->Run(std::move(request), std::move(person));
      return;
    }
    if (setup_.accounts != nullptr) {
      AccountRequest asked{std::string(request.method_string()),
                           std::string(request.target()),
                           request.body(),
                           std::string(request[http::field::cookie]),
                           Header(request, http::field::origin),
                           std::string(request[http::field::host]),
                           client.transport,
                           client.address};
      if (std::optional<AccountReply> answer = setup_.accounts->Handle(asked)) {
        http::response<http::string_body> response{static_cast<http::status>(answer->status),
                                                   request.version()};
        response.set(http::field::server, "vondalix-server");
        response.set(http::field::content_type, "application/json");
        response.set(http::field::cache_control, "no-store");
        for (const std::string& cookie : answer->setCookies)
          response.insert(http::field::set_cookie, cookie);
        response.keep_alive(request.keep_alive());
        response.body() = std::move(answer->body);
        response.prepare_payload();
        if (answer->holdFor > 0) {
          // A wrong password's answer is held back: guessing is slowed, the connection waits.
          auto held = std::make_shared<http::response<http::string_body>>(std::move(response));
          hold_.expires_after(std::chrono::microseconds(answer->holdFor));
          hold_.async_wait([self = shared_from_this(), held](beast::error_code) {
            self->Respond(std::move(*held));
          });
          return;
        }
        Respond(std::move(response));
        return;
      }
    }
    Respond(Answer(request));
  }

  static std::optional<std::string> Header(const http::request<http::string_body>& request,
                                           http::field field) {
    auto found = request.find(field);
    if (found == request.end()) return std::nullopt;
    return std::string(found->value());
  }

  ClientOf Client(const http::request<http::string_body>& request) {
    beast::error_code error;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(error);
    std::string address = error ? std::string() : peer.address().to_string();
    std::optional<std::string> forwardedFor;
    if (auto found = request.find("X-Forwarded-For"); found != request.end())
      forwardedFor = std::string(found->value());
    std::optional<std::string> forwardedProto;
    if (auto found = request.find("X-Forwarded-Proto"); found != request.end())
      forwardedProto = std::string(found->value());
    return ClientOfRequest(address, forwardedProto, forwardedFor, setup_.tlsProxy);
  }

  http::response<http::string_body> Answer(const http::request<http::string_body>& request) {
    const std::string path(PathOf(request.target()));
    const auto reply = [&request](http::status status, std::string body, const char* type) {
      http::response<http::string_body> response{status, request.version()};
      response.set(http::field::server, "vondalix-server");
      response.set(http::field::content_type, type);
      response.set(http::field::cache_control, "no-cache");
      response.keep_alive(request.keep_alive());
      response.body() = std::move(body);
      response.prepare_payload();
      return response;
    };
    const char* kJson = "application/json";
    if (path == "/api/host") {
      if (request.method() != http::verb::post)
        return reply(http::status::method_not_allowed, ErrorMessage("POST hosts a table"), kJson);
      return reply(http::status::ok, LinksMessage(lobby_.HostTable().links), kJson);
    }
    if (path == "/api/server") return reply(http::status::ok, "{\"t\":\"server\"}", kJson);
    if (setup_.recordings != nullptr) {
      if (auto answered = AnswerRecordings(request, *setup_.recordings))
        return *std::move(answered);
    }
    if (path == "/api/links") {
      std::optional<HostedTable> links = lobby_.LinksOf(QueryValue(request.target(), "host"));
      if (!links) return reply(http::status::not_found, ErrorMessage("no such table"), kJson);
      return reply(http::status::ok, LinksMessage(links->links), kJson);
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head)
      return reply(http::status::method_not_allowed, "", "text/plain");
    std::string file = path == "/" ? "/index.html" : path;
    if (file.find("..") != std::string::npos || file.find('\\') != std::string::npos ||
        file.find("//") != std::string::npos) {
      return reply(http::status::bad_request, "bad path\n", "text/plain");
    }
    const std::string full = setup_.site + file;
    std::error_code fsError;
    if (!std::filesystem::is_regular_file(full, fsError))
      return reply(http::status::not_found, "not found\n", "text/plain");
    std::ifstream in(full, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    return reply(http::status::ok, body.str(), ContentType(file));
  }

  void Respond(http::response<http::string_body> response) {
    auto shared = std::make_shared<http::response<http::string_body>>(std::move(response));
    http::async_write(stream_, *shared,
                      [self = shared_from_this(), shared](beast::error_code error, std::size_t) {
                        if (error) return;
                        if (!shared->keep_alive()) {
                          beast::error_code ignored;
                          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          return;
                        }
                        self->Read();
                      });
  }

  beast::tcp_stream stream_;
  Lobby& lobby_;
  Clock& clock_;
  const WebSetup& setup_;
  Trimmer& trimmer_;
  net::steady_timer hold_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace

class WebServer::Listener final : public std::enable_shared_from_this<WebServer::Listener> {
 public:
  Listener(net::io_context& io, Lobby& lobby, Clock& clock, const WebSetup& setup)
      : io_(io),
        acceptor_(net::make_strand(io)),
        lobby_(lobby),
        clock_(clock),
        setup_(setup),
        trimmer_(io) {}

  unsigned short Open() {
    const tcp::endpoint endpoint{net::ip::make_address(setup_.address), setup_.port};
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
    return acceptor_.local_endpoint().port();
  }

  void Accept() {
    acceptor_.async_accept(net::make_strand(io_),
                           beast::bind_front_handler(&Listener::OnAccept, shared_from_this()));
  }

  void Close() {
    net::post(acceptor_.get_executor(), [self = shared_from_this()] {
      beast::error_code ignored;
      self->acceptor_.close(ignored);
    });
  }

 private:
  void OnAccept(beast::error_code error, tcp::socket socket) {
    if (!acceptor_.is_open()) return;
    if (!error) {
      // Small messages go out at once, not held back for an acknowledgement (Nagle).
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      std::make_shared<HttpSession>(std::move(socket), lobby_, clock_, setup_, trimmer_)->Run();
    }
    Accept();
  }

  net::io_context& io_;
  tcp::acceptor acceptor_;
  Lobby& lobby_;
  Clock& clock_;
  const WebSetup& setup_;
  Trimmer trimmer_;
};

WebServer::WebServer(net::io_context& io, Lobby& lobby, Clock& clock, WebSetup setup)
    : io_(io), lobby_(lobby), clock_(clock), setup_(std::move(setup)) {}

WebServer::~WebServer() = default;

unsigned short WebServer::Listen() {
  listener_ = std::make_shared<Listener>(io_, lobby_, clock_, setup_);
  const unsigned short port = listener_->Open();
  listener_->Accept();
  return port;
}

void WebServer::Close() {
  if (listener_) listener_->Close();
}

}  // namespace vondalix::server
