/*
 * Serves a site's files, its HTTP API and its live table sockets from one port. The listener
 * accepts connections and asks the address limits about them; an admitted one becomes an
 * HttpSession, which reads a request, answers it and reads the next, or for an upgrade on /ws
 * hands its socket and limits to a WsSession. There the lobby attaches a WsParticipant, whose
 * calls return through WsSession::Deliver, while keys read go to the attachment. A connection's
 * handlers run on its own strand, and the shared pointers they hold keep its session alive.
 */
#include "server/web_server.h"

#include <malloc.h>

#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>
#include <variant>

#include "server/http_target.h"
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

// After a failed accept for want of descriptors or memory, the next waits this long: every
// connection that waits meanwhile stays in the queue.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

// The suffix alone decides, case included: "/index.html" is HTML, "/INDEX.HTML" falls through to
// octet-stream.
const char* ContentType(const std::string& path) {
  const auto ends = [&path](std::string_view end) {
    // The size test comes first: with a path shorter than the suffix, the subtraction would wrap
    // round and compare would throw.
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
  // The callbacks below hold a bare this, so the trimmer must outlive what it has posted.
  explicit Trimmer(net::io_context& io) : strand_(net::make_strand(io)), timer_(strand_) {}
  void Soon() {
    // The first caller sets the flag and starts the timer; those who come before it fires return
    // here, so a hundred connections closing together cost one trim.
    if (pending_.exchange(true)) return;
    // Callers come from many connections' strands, while the timer may be touched by one thread at
    // a time: hence its own strand.
    net::post(strand_, [this] {
      timer_.expires_after(std::chrono::seconds(1));
      timer_.async_wait([this](beast::error_code error) {
        // Cleared before the trim, so that a connection closing while malloc_trim runs starts a
        // new round instead of being missed.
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

// A message's text, shared by every connection that sends it.
using Text = std::shared_ptr<const std::string>;

Text TextOf(std::string message) { return std::make_shared<const std::string>(std::move(message)); }

// A grid change goes to all of a table's participants: its message is made once for them all.
Text SharedText(const GridChange& change) {
  // Filled in through a const reference and without a lock, so one change must not be handed to
  // participants from two threads at once.
  if (!change.pageMessage) change.pageMessage = TextOf(ChangeMessage(change));
  return change.pageMessage;
}

// The table's side of one WebSocket: each call is turned into its message on the table's
// thread and handed to the connection (WsSession::Deliver).
class WsParticipant final : public Participant {
 public:
  // A weak pointer, so that a table still holding the participant does not keep a finished
  // connection alive; Send drops what comes after its end.
  explicit WsParticipant(std::weak_ptr<WsSession> session) : session_(std::move(session)) {}
  void ShowGrid(const Screen& screen, std::uint64_t version) override {
    Send(TextOf(GridMessage(screen, version)));
  }
  void ChangeGrid(const GridChange& change) override { Send(SharedText(change)); }
  void PlayTone(const ToneEvent& tone) override { Send(TextOf(ToneMessage(tone))); }
  void ShowStatus(const std::string& line) override { Send(TextOf(StatusMessage(line))); }
  void Narrate(const NarrationLine& line) override { Send(TextOf(LineMessage(line))); }
  void ShowLinks(const std::vector<Link>& links) override { Send(TextOf(LinksMessage(links))); }
  void End(Ending ending, const std::string& text) override;

 private:
  void Send(Text message, bool last = false);
  std::weak_ptr<WsSession> session_;
};

// What a connection holds of its address's limits: its slot, and the address's buckets.
struct AddressHold {
  AddressLimits& limits;
  std::string key;
  // Moves along from the HTTP session to the WebSocket session, so that an upgraded connection
  // goes on under the same admission.
  AddressLimits::Admission admission;
  bool proxied = false;  // a trusted proxy's: the request names its client
};

// The client a trusted proxy names: the last address of X-Forwarded-For, the one it added.
std::string ForwardedFor(std::string_view header) {
  // "a, b" gives "b" once the space is trimmed; a header without a comma is taken whole, and an
  // empty one gives an empty string.
  if (const std::size_t comma = header.rfind(','); comma != std::string_view::npos)
    header.remove_prefix(comma + 1);
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
  return std::string(header);
}

// A close's reason carries at most 123 bytes.
websocket::close_reason CloseReason(websocket::close_code code, const std::string& text) {
  return {code, text.substr(0, 123)};
}

// One person's socket at a table. Its state belongs to the strand, except delivered_, which other
// threads fill under deliveredMutex_. Sending runs Send, Write, OnWrite and round again, reading
// runs Read and OnRead. The end comes in steps: closing_ takes no further messages, closed_ marks
// the close as begun, and Gone leaves the table.
class WsSession final : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket&& socket, Lobby& lobby, Clock& clock, const Limits& limits,
            AddressHold hold, Trimmer& trimmer)
      : trimmer_(trimmer),
        ws_(std::move(socket)),
        lobby_(lobby),
        clock_(clock),
        limits_(limits),
        hold_(std::move(hold)),
        rate_(limits.keysPerConnection, limits.keyFloodTimeout),
        idle_(ws_.get_executor()) {}

  // `refusal`: the connection is only told this, then closed. `person`: who is logged in.
  void Run(http::request<http::string_body> request, std::optional<std::string> refusal,
           Person person) {
    request_ = std::move(request);
    // Kept in members because OnAccept needs them after this call has returned.
    refusal_ = std::move(refusal);
    person_ = std::move(person);
    token_ = QueryValue(request_.target(), "table");
    // Starts from Beast's suggested server settings and replaces just the handshake time, so its
    // own idle and ping handling stays on beside idle_.
    auto timeout = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeout.handshake_timeout = std::chrono::microseconds(limits_.headerTimeout);
    ws_.set_option(timeout);
    ws_.async_accept(request_, beast::bind_front_handler(&WsSession::OnAccept, shared_from_this()));
  }

  // From any thread: the messages handed over meanwhile are sent in order by one handler on
  // the strand, so that a table's burst of messages costs one post, not one each.
  void Deliver(Text message, bool last) {
    // An empty delivered_ means that no handler is due, so the call that finds it empty posts one.
    // Three calls before the handler runs make one post, and it sends all three.
    bool post = false;
    {
      std::lock_guard lock(deliveredMutex_);
      post = delivered_.empty();
      delivered_.push_back({std::move(message), last});
    }
    if (!post) return;
    net::post(ws_.get_executor(), [self = shared_from_this()] {
      std::vector<Delivered> taken;
      {
        std::lock_guard lock(self->deliveredMutex_);
        // The swap keeps the lock short: the table's thread need not wait while messages are sent.
        // A call after it finds the list empty and posts anew, and the strand runs that handler
        // after this one, so the order holds.
        taken.swap(self->delivered_);
      }
      for (Delivered& message : taken) self->Send(std::move(message.text), message.last);
    });
  }

  // From the strand.
  void Send(std::string message, bool last) { Send(TextOf(std::move(message)), last); }
  void Send(Text message, bool last) {
    // Tested before closing_ is set below, so that the last message itself still gets in and
    // whatever follows it is dropped.
    if (closing_) return;
    if (last) closing_ = true;
    if (queue_.size() >= static_cast<std::size_t>(limits_.queuedMessages)) {
      queue_.clear();
      const std::string why = LimitMessage(limits_, Limit::QueuedMessages);
      closeReason_ = CloseReason(websocket::close_code::policy_error, why);
      queue_.push_back(TextOf(ErrorMessage(why)));
      closing_ = true;
      if (!writing_) Write();
      return;
    }
    queue_.push_back(std::move(message));
    if (!writing_) Write();
  }

 private:
  void OnAccept(beast::error_code error) {
    // A failed handshake leaves nothing to undo: no table is joined yet, and the session goes with
    // its last shared pointer.
    if (error) return;
    if (refusal_) {
      // Neither Read nor the idle timer is started for a refused connection: it ends once the line
      // has gone out.
      Refuse(*refusal_, websocket::close_code::try_again_later);
      return;
    }
    ResetIdle();
    Send(HelloMessage(), false);
    // The table may call the participant at once from its own thread, but Deliver only posts to
    // the strand this handler occupies. So the hello above and the joined message below are queued
    // before the table's first grid.
    JoinResult joined =
        lobby_.Join(token_, std::make_shared<WsParticipant>(weak_from_this()), View::Grid, person_);
    if (!joined.attachment) {
      // The message counts as the last one: the socket closes after it, and without an attachment
      // there is nothing to leave.
      Send(ErrorMessage(joined.message), true);
      return;
    }
    attachment_ = std::move(joined.attachment);
    Send(JoinedMessage(joined.place, joined.seat), false);
    Read();
  }

  void Write() {
    // Runs dry here, and only then closes: what was queued ahead of the last message, and that
    // message, go out before the close frame.
    if (queue_.empty()) {
      writing_ = false;
      if (closing_) Close();
      return;
    }
    writing_ = true;
    // What queued while the last frame went out goes as one frame: a JSON array of messages.
    if (queue_.size() > 1) {
      // The exact size of the array: messages of 10 and 20 bytes give 1 + 11 + 21 = 33, which is
      // two brackets, one comma and 30 bytes of text.
      std::size_t size = 1;
      for (const Text& message : queue_) size += message->size() + 1;
      std::string batch;
      batch.reserve(size);
      batch += '[';
      for (const Text& message : queue_) {
        // More than the opening bracket means a message is already in, so a comma is due.
        if (batch.size() > 1) batch += ',';
        batch += *message;
      }
      batch += ']';
      // No write is under way at this point: Send calls Write when writing_ is false, and OnWrite
      // calls it after its own write has ended.
      queue_.clear();
      queue_.push_back(TextOf(std::move(batch)));
    }
    ws_.text(true);
    // The stream permits one write at a time, which writing_ guards. net::buffer merely points at
    // the text, so the text must live until OnWrite.
    ws_.async_write(net::buffer(*queue_.front()),
                    beast::bind_front_handler(&WsSession::OnWrite, shared_from_this()));
  }

  void OnWrite(beast::error_code error, std::size_t) {
    if (error) {
      writing_ = false;
      // A failed write means the connection is lost, so the seat is left at once, without a close
      // handshake.
      Gone();
      return;
    }
    queue_.pop_front();
    Write();
  }

  void Close() {
    // Guards against a second async_close on the same stream.
    if (closed_) return;
    closed_ = true;
    idle_.cancel();
    // The error is ignored: whether or not the other side answers the close, the table is left.
    ws_.async_close(closeReason_, [self = shared_from_this()](beast::error_code) { self->Gone(); });
  }

  // Tells the person why in one line, then closes with it as the reason.
  void Refuse(const std::string& why, websocket::close_code code) {
    // Set before Send, because Close reads it once the queue has run dry.
    closeReason_ = CloseReason(code, why);
    Send(ErrorMessage(why), true);
  }

  // A message is read piece by piece, never more than one byte over the limit, so that one
  // over it is told why rather than cut off.
  void Read() {
    const std::size_t most = static_cast<std::size_t>(limits_.frameBytes) + 1;
    // Asks for what is still missing up to one byte over the limit, and for at least one byte.
    // With a limit of 100, an empty buffer asks for 101, one holding 60 asks for 41, and one
    // holding 100 asks for 1.
    ws_.async_read_some(buffer_, most - std::min(most - 1, buffer_.size()),
                        beast::bind_front_handler(&WsSession::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code error, std::size_t) {
    if (error) {
      Gone();
      return;
    }
    ResetIdle();
    // The one extra byte is what shows that the message is too long; a message of exactly the
    // limit passes.
    if (buffer_.size() > static_cast<std::size_t>(limits_.frameBytes)) {
      buffer_.consume(buffer_.size());
      Refuse(LimitMessage(limits_, Limit::FrameBytes), websocket::close_code::too_big);
      return;
    }
    // A piece of a longer message: it stays in buffer_ and the next read adds to it.
    if (!ws_.is_message_done()) {
      Read();
      return;
    }
    const std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    // A binary message is not parsed: the empty KeyMessage has no key and no error text, which
    // selects the default line below. A bad message is told, and the connection goes on.
    const KeyMessage message = ws_.got_text() ? ParseKeyMessage(text) : KeyMessage{};
    if (!message.key) {
      Send(ErrorMessage(message.error.empty() ? "not a key: binary messages are not taken"
                                              : message.error),
           false);
    } else if (attachment_) {
      const Micros now = clock_.Now();
      // A key passes the connection's own rate first and then its address's, so one dropped here
      // does not draw on what the address's other connections share.
      switch (rate_.Key(now)) {
        case KeyRate::Verdict::Taken:
          if (std::optional<Refusal> refused = hold_.limits.Key(hold_.key)) {
            Note(now, refused->message);
          } else {
            // Reached only when both limits let the key pass.
            attachment_->Press(*message.key);
          }
          break;
        case KeyRate::Verdict::Dropped:
          Note(now, LimitMessage(limits_, Limit::KeysPerConnection));
          break;
        case KeyRate::Verdict::Close:
          Refuse(LimitMessage(limits_, Limit::KeyFloodTimeout),
                 websocket::close_code::policy_error);
          break;
      }
    }
    // Once closing has begun no further read is started, so later keys do not reach the table.
    if (!closing_) Read();
  }

  // Dropped keys are told at most once a second.
  void Note(Micros now, const std::string& why) {
    // Measured from the last note that was sent, not from the last key dropped, so a steady flood
    // is still told about once a second.
    if (now - lastRateNote_ < 1'000'000) return;
    lastRateNote_ = now;
    Send(ErrorMessage(why), false);
  }

  void ResetIdle() {
    // A new expiry cancels the earlier wait, whose handler then returns on its error. It is called
    // on accept and on each read, so messages sent to the person do not count as activity.
    idle_.expires_after(std::chrono::microseconds(limits_.idleTimeout));
    // Held weakly, so that a long idle wait does not keep a finished session and its buffers in
    // memory.
    idle_.async_wait([weak = weak_from_this()](beast::error_code error) {
      auto self = weak.lock();
      if (error || !self) return;
      self->Refuse(LimitMessage(self->limits_, Limit::IdleTimeout), websocket::close_code::normal);
    });
  }

  // The connection is over: its place at the table is left (a seat stays, away).
  void Gone() {
    // Can be reached more than once, from a failed read, a failed write and the close handler;
    // resetting attachment_ makes sure that Leave is called just once.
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
  const Limits& limits_;
  AddressHold hold_;
  KeyRate rate_;
  // Made from the executor of ws_, so ws_ must be declared before it; its handler thereby runs on
  // the connection's strand.
  net::steady_timer idle_;
  http::request<http::string_body> request_;
  std::optional<std::string> refusal_;
  websocket::close_reason closeReason_{websocket::close_code::normal};
  std::string token_;
  Person person_;
  beast::flat_buffer buffer_;
  struct Delivered {
    Text text;
    bool last = false;
  };
  std::mutex deliveredMutex_;
  // Guarded by deliveredMutex_, and non-empty just while a posted handler has yet to take it.
  std::vector<Delivered> delivered_;  // handed over by the table, not yet on the strand
  std::deque<Text> queue_;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
  // Far enough back that the first note passes even with the clock at 0: 0 + 1,000,000,000 is well
  // over the second asked for.
  Micros lastRateNote_ = -1'000'000'000;
  std::shared_ptr<Attachment> attachment_;
};

void WsParticipant::Send(Text message, bool last) {
  // The lock gives a shared pointer for the length of the call, so the session cannot vanish in
  // the middle of Deliver.
  if (std::shared_ptr<WsSession> session = session_.lock())
    session->Deliver(std::move(message), last);
}

void WsParticipant::End(Ending ending, const std::string& text) {
  // Marked as last, so the socket closes after the ending has been sent.
  Send(TextOf(EndMessage(ending, text)), true);
}

// An answer of the server's own, for a limit hit: JSON for the API, a line of text elsewhere.
http::response<http::string_body> LimitReply(http::status status, std::string_view path,
                                             const std::string& why, Micros retryAfter) {
  // The version is fixed at HTTP/1.1, since a limit can be hit before there is a parsed request to
  // take it from.
  http::response<http::string_body> response{status, 11};
  response.set(http::field::server, "vondalix-server");
  response.set(http::field::cache_control, "no-cache");
  const bool api = path.starts_with("/api/");
  response.set(http::field::content_type, api ? "application/json" : "text/plain; charset=utf-8");
  // Rounded up to whole seconds, so the client is not told to return too early: 1,500,000
  // microseconds give 2. With 0 the field is left out.
  if (retryAfter > 0)
    response.set(http::field::retry_after, std::to_string((retryAfter + 999'999) / 1'000'000));
  response.keep_alive(false);
  response.body() = api ? ErrorMessage(why) : why + "\n";
  response.prepare_payload();
  return response;
}

// One HTTP connection, taking one request at a time: Read, OnHeader and OnRead bring it in, OnRead
// picks the answer, and WriteSome goes back to Read if the connection is kept. Reading is timed by
// deadline_, writing by the stream's own expiry. Refuse and an upgrade to a socket both end the
// cycle.
class HttpSession final : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, Lobby& lobby, Clock& clock, const WebSetup& setup,
              AddressHold hold, Trimmer& trimmer)
      : stream_(std::move(socket)),
        deadline_(stream_.get_executor()),
        lobby_(lobby),
        clock_(clock),
        setup_(setup),
        hold_(std::move(hold)),
        trimmer_(trimmer),
        passwordHold_(stream_.get_executor()) {}

  void Run() {
    // The listener calls this from its own strand, so the first read is moved to the connection's.
    net::dispatch(stream_.get_executor(),
                  beast::bind_front_handler(&HttpSession::Read, shared_from_this()));
  }

 private:
  enum class Stage { Headers, Body };

  // The headers, then the body, each within its own time: a client that dribbles them is
  // told so and closed, whatever it sends meanwhile.
  void Read() {
    // A parser serves one message, so each request gets a new one. buffer_ stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    const auto bytes = static_cast<std::uint32_t>(setup_.limits.requestBytes);
    // The limit applies to the header and to the body separately, not to their sum.
    parser_->header_limit(bytes);
    parser_->body_limit(bytes);
    Arm(Stage::Headers, setup_.limits.headerTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            beast::bind_front_handler(&HttpSession::OnHeader, shared_from_this()));
  }

  void OnHeader(beast::error_code error, std::size_t) {
    // A request without a body is complete after its header, so there is nothing more to read and
    // no body time to arm.
    if (error || parser_->is_done()) {
      OnRead(error, 0);
      return;
    }
    Arm(Stage::Body, setup_.limits.bodyTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
  }

  void Arm(Stage stage, Micros timeout) {
    // Cancelling cannot call back a handler that is already queued. Such a handler carries its old
    // round, finds round_ moved on and does nothing, so it cannot cut off the next stage.
    const std::uint64_t round = ++round_;
    deadline_.expires_after(std::chrono::microseconds(timeout));
    deadline_.async_wait([self = shared_from_this(), stage, round](beast::error_code error) {
      if (error || round != self->round_) return;
      self->expired_ = stage;
      // Cancelling makes the pending read finish with an error; that brings control to OnRead,
      // which finds the stage in expired_.
      self->stream_.cancel();
    });
  }

  void Disarm() {
    ++round_;
    deadline_.cancel();
  }

  void OnRead(beast::error_code error, std::size_t) {
    Disarm();
    // Comes before the other errors, since a cancelled read also arrives as one. No parsed request
    // is at hand, so "/" stands in as the path and the answer is plain text.
    if (expired_) {
      const Limit limit = *expired_ == Stage::Headers ? Limit::HeaderTimeout : Limit::BodyTimeout;
      Refuse(http::status::request_timeout, "/", LimitMessage(setup_.limits, limit), 0);
      return;
    }
    if (error == http::error::header_limit || error == http::error::body_limit) {
      Refuse(http::status::payload_too_large, "/", LimitMessage(setup_.limits, Limit::RequestBytes),
             0);
      return;
    }
    // Covers a client that has simply closed between requests; there is nobody to answer, so just
    // the sending side is shut.
    if (error) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    http::request<http::string_body> request = parser_->release();
    // A view into request, so it must not be used after request is moved into a WsSession.
    const std::string_view path = PathOf(request.target());
    if (hold_.proxied) {
      const std::string client = ForwardedFor(request["X-Forwarded-For"]);
      // If the proxy names no client, the key stays the proxy's own; otherwise the limits below,
      // and later the keys pressed, count against the client.
      if (!client.empty()) hold_.key = AddressKey(client);
      hold_.limits.Forwarded(hold_.admission, hold_.key);
    }
    std::optional<Refusal> refused;
    // A connection beyond the cap got this far only to be told so: it takes nothing from the
    // buckets, and its 0 leaves out Retry-After.
    if (!hold_.admission.Served()) {
      refused = Refusal{hold_.admission.refused, 0};
    } else if (path == "/ws" || path.starts_with("/api/")) {
      // Sockets and API calls draw on the address's bucket; the site's files and recording
      // downloads do not.
      refused = hold_.limits.LobbyRequest(hold_.key);
      // Asked second, so that a request refused above does not use up one of the address's new
      // tables.
      if (!refused && path == "/api/host" && request.method() == http::verb::post)
        refused = hold_.limits.NewTable(hold_.key);
    }
    // Reads the peer from the socket, so it has to come before release_socket below.
    const ClientOf client = Client(request);
    if (websocket::is_upgrade(request) && path == "/ws") {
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
      // Without an account service the person stays as default-constructed.
      if (setup_.accounts != nullptr)
        person =
            setup_.accounts->PersonOf(std::string(request[http::field::cookie]), client.transport);
      // The WebSocket stream keeps its own timeouts, so the HTTP stream's is switched off before
      // the socket leaves it.
      stream_.expires_never();
      std::optional<std::string> refusal;
      // A browser does not show its page the answer to a failed handshake, so a refusal is carried
      // into the socket, which accepts, tells it and closes.
      if (refused) refusal = refused->message;
      // From here on stream_ and hold_ are emptied, so this session must return without reading or
      // answering again.
      std::make_shared<WsSession>(stream_.release_socket(), lobby_, clock_, setup_.limits,
                                  std::move(hold_), trimmer_)
          ->Run(std::move(request), std::move(refusal), std::move(person));
      return;
    }
    if (refused) {
      // A connection over the cap gets a 503, one that has used up a bucket a 429 with the wait it
      // was given.
      Refuse(hold_.admission.Served() ? http::status::too_many_requests
                                      : http::status::service_unavailable,
             path, refused->message, refused->retryAfter);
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
      // An empty answer means the request is not an account matter, and it goes on to Answer.
      if (std::optional<AccountReply> answer = setup_.accounts->Handle(asked)) {
        http::response<http::string_body> response{static_cast<http::status>(answer->status),
                                                   request.version()};
        response.set(http::field::server, "vondalix-server");
        response.set(http::field::content_type, "application/json");
        response.set(http::field::cache_control, "no-store");
        // insert adds a field beside those of the same name; set would replace them and leave just
        // the last cookie.
        for (const std::string& cookie : answer->setCookies)
          response.insert(http::field::set_cookie, cookie);
        response.keep_alive(request.keep_alive());
        response.body() = std::move(answer->body);
        response.prepare_payload();
        if (answer->holdFor > 0) {
          // A wrong password's answer is held back: guessing is slowed, the connection waits.
          auto held = std::make_shared<http::response<http::string_body>>(std::move(response));
          // Waiting on a timer keeps the thread free for other connections. No read is started
          // meanwhile, so this connection cannot send a second guess until the first is answered.
          passwordHold_.expires_after(std::chrono::microseconds(answer->holdFor));
          passwordHold_.async_wait([self = shared_from_this(), held](beast::error_code) {
            self->Respond(std::move(*held));
          });
          return;
        }
        Respond(std::move(response));
        return;
      }
    }
    // Respond is a template, so either kind of answer goes out through the same writing code with
    // its own body type.
    std::visit([this](auto&& response) { Respond(std::forward<decltype(response)>(response)); },
               Answer(request));
  }

  // Answers with the limit's line, then closes once the client has stopped sending (a close
  // with its bytes unread would reset the connection, and the answer with it).
  void Refuse(http::status status, std::string_view path, const std::string& why,
              Micros retryAfter) {
    // The write needs the message until it ends, so the handler holds it through a shared pointer.
    auto shared = std::make_shared<http::response<http::string_body>>(
        LimitReply(status, path, why, retryAfter));
    stream_.expires_after(std::chrono::microseconds(setup_.limits.bodyTimeout));
    http::async_write(
        stream_, *shared,
        [self = shared_from_this(), shared](beast::error_code error, std::size_t) {
          if (error) return;
          beast::error_code ignored;
          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
          // Set once for the whole lingering and not renewed in Linger, so a client that goes on
          // sending is still cut off when this time is up.
          self->stream_.expires_after(std::chrono::microseconds(self->setup_.limits.headerTimeout));
          self->Linger();
        });
  }

  void Linger() {
    // The bytes are thrown away. The loop stops at the client's end of stream, an error or the
    // expiry; then the last shared pointer goes and the socket closes.
    stream_.async_read_some(net::buffer(scratch_),
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (!error) self->Linger();
                            });
  }

  // Tells a field that is absent (nullopt) from one that is present but empty.
  static std::optional<std::string> Header(const http::request<http::string_body>& request,
                                           http::field field) {
    auto found = request.find(field);
    if (found == request.end()) return std::nullopt;
    return std::string(found->value());
  }

  ClientOf Client(const http::request<http::string_body>& request) {
    beast::error_code error;
    const tcp::endpoint peer = stream_.socket().remote_endpoint(error);
    // If the peer has already gone, the address stays empty instead of an exception being thrown.
    std::string address = error ? std::string() : peer.address().to_string();
    std::optional<std::string> forwardedFor;
    if (auto found = request.find("X-Forwarded-For"); found != request.end())
      forwardedFor = std::string(found->value());
    std::optional<std::string> forwardedProto;
    if (auto found = request.find("X-Forwarded-Proto"); found != request.end())
      forwardedProto = std::string(found->value());
    return ClientOfRequest(address, forwardedProto, forwardedFor,
                           {setup_.trustedProxy, setup_.tlsProxy});
  }

  // Without an account service the account stays unset, while ownPage is still worked out, so a
  // host link's token can be used on its own.
  RecordingAsker RecordingAskerOf(const http::request<http::string_body>& request) {
    const ClientOf client = Client(request);
    RecordingAsker asker;
    if (setup_.accounts != nullptr)
      asker.account =
          setup_.accounts->PersonOf(std::string(request[http::field::cookie]), client.transport)
              .accountId;
    asker.ownPage = OriginAllowed(Header(request, http::field::origin),
                                  std::string(request[http::field::host]), client.transport);
    return asker;
  }

  // A page's file or a route's answer, or a recording streamed from disk.
  using Answered = std::variant<http::response<http::string_body>, RecordingDownload>;
  Answered Answer(const http::request<http::string_body>& request) {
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
    if (setup_.recordings != nullptr &&
        (path.starts_with("/api/recordings") || path.starts_with("/recordings/"))) {
      // The prefixes are wider than the real routes: "/api/recordings-x" gets in here, comes back
      // empty and goes on to the tests below.
      if (auto answered = AnswerRecordings(request, *setup_.recordings, RecordingAskerOf(request)))
        return *std::move(answered);
    }
    if (path == "/api/links") {
      std::optional<HostedTable> links = lobby_.LinksOf(QueryValue(request.target(), "host"));
      if (!links) return reply(http::status::not_found, ErrorMessage("no such table"), kJson);
      return reply(http::status::ok, LinksMessage(links->links), kJson);
    }
    // What is left can only be a file of the site, which is read and not changed.
    if (request.method() != http::verb::get && request.method() != http::verb::head)
      return reply(http::status::method_not_allowed, "", "text/plain");
    std::string file = path == "/" ? "/index.html" : path;
    // The path is appended to the site's directory as text, so "/../x" would climb out of it.
    // These forms are answered with a 400 before the join.
    if (file.find("..") != std::string::npos || file.find('\\') != std::string::npos ||
        file.find("//") != std::string::npos) {
      return reply(http::status::bad_request, "bad path\n", "text/plain");
    }
    const std::string full = setup_.site + file;
    std::error_code fsError;
    // The overload with an error code does not throw: a missing file, a directory and a failed
    // lookup alike end as a 404.
    if (!std::filesystem::is_regular_file(full, fsError))
      return reply(http::status::not_found, "not found\n", "text/plain");
    std::ifstream in(full, std::ios::binary);
    std::ostringstream body;
    // The whole file is read into memory before the answer starts.
    body << in.rdbuf();
    return reply(http::status::ok, body.str(), ContentType(file));
  }

  template <typename Body>
  void Respond(http::response<Body> response) {
    auto reply = std::make_shared<Reply<Body>>(std::move(response));
    WriteSome(std::move(reply));
  }

  // A reply goes out piece by piece: a client that takes none of it for the body's time is
  // given up, while a large one on a slow link goes on as long as it moves.
  template <typename Body>
  struct Reply {
    // The serializer refers to the response beside it, so response must be declared first, and a
    // Reply stays where it is on the heap: moving it would leave that reference behind.
    explicit Reply(http::response<Body> reply) : response(std::move(reply)), serializer(response) {}
    http::response<Body> response;
    http::response_serializer<Body> serializer;
  };
  template <typename Body>
  void WriteSome(std::shared_ptr<Reply<Body>> reply) {
    // Renewed for each piece, so the time limits a standstill and not the whole transfer.
    stream_.expires_after(std::chrono::microseconds(setup_.limits.bodyTimeout));
    // Taken before reply moves into the handler: the order in which arguments are evaluated is not
    // fixed, so using reply->serializer in the same call could read a pointer already moved from.
    Reply<Body>& writing = *reply;
    http::async_write_some(stream_, writing.serializer,
                           [self = shared_from_this(), reply = std::move(reply)](
                               beast::error_code error, std::size_t) mutable {
                             if (error) return;
                             if (!reply->serializer.is_done()) {
                               self->WriteSome(std::move(reply));
                               return;
                             }
                             // The write's limit must not run on into the next request, whose
                             // reading deadline_ times.
                             self->stream_.expires_never();
                             if (!reply->response.keep_alive()) {
                               beast::error_code ignored;
                               self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                               return;
                             }
                             // Starts only when the answer is fully out, so answers keep the order
                             // of their requests.
                             self->Read();
                           });
  }

  beast::tcp_stream stream_;
  net::steady_timer deadline_;
  std::uint64_t round_ = 0;  // of the deadline armed last
  std::optional<Stage> expired_;
  Lobby& lobby_;
  Clock& clock_;
  const WebSetup& setup_;
  AddressHold hold_;
  Trimmer& trimmer_;
  net::steady_timer passwordHold_;  // a wrong password's answer, held back
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::array<char, 4096> scratch_{};
};

}  // namespace

// Runs the accept loop: Accept waits for one connection, OnAccept passes it to Admit and calls
// Accept again, until Close has closed the acceptor.
class WebServer::Listener final : public std::enable_shared_from_this<WebServer::Listener> {
 public:
  Listener(net::io_context& io, Lobby& lobby, Clock& clock, const WebSetup& setup,
           AddressLimits& addresses)
      : io_(io),
        acceptor_(net::make_strand(io)),
        pause_(acceptor_.get_executor()),
        lobby_(lobby),
        clock_(clock),
        setup_(setup),
        addresses_(addresses),
        trimmer_(io) {}

  unsigned short Open() {
    // These calls have no error code, so a bad address or a port in use reaches the caller as an
    // exception.
    const tcp::endpoint endpoint{net::ip::make_address(setup_.address), setup_.port};
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
    // Asked of the socket rather than taken from the setup: with port 0 the system picks one, and
    // this is how the caller learns it.
    return acceptor_.local_endpoint().port();
  }

  void Accept() {
    // The new socket gets a strand of its own, on which its session's handlers then run.
    acceptor_.async_accept(net::make_strand(io_),
                           beast::bind_front_handler(&Listener::OnAccept, shared_from_this()));
  }

  void Close() {
    // Posted to the acceptor's strand, because the acceptor must not be closed while another
    // thread is using it.
    net::post(acceptor_.get_executor(), [self = shared_from_this()] {
      beast::error_code ignored;
      self->acceptor_.close(ignored);
    });
  }

 private:
  void OnAccept(beast::error_code error, tcp::socket socket) {
    // Closing makes the pending accept finish with an error; returning here ends the loop.
    if (!acceptor_.is_open()) return;
    if (!error) Admit(std::move(socket));
    // ENFILE, the system-wide shortage of files, has no name among Asio's errors and so is
    // compared by value. Other errors concern a single connection, and the loop goes on at once.
    if (error == net::error::no_descriptors || error == net::error::no_buffer_space ||
        error == net::error::no_memory || error.value() == ENFILE) {
      // Accepting again at once would spin until a descriptor is free.
      pause_.expires_after(kAcceptPause);
      pause_.async_wait([self = shared_from_this()](beast::error_code) { self->Accept(); });
      return;
    }
    Accept();
  }

  // A connection beyond its address's cap is read only to be told why, or closed at once.
  void Admit(tcp::socket socket) {
    beast::error_code failed;
    const tcp::endpoint peer = socket.remote_endpoint(failed);
    // The peer is already gone; returning destroys the socket and so closes it.
    if (failed) return;
    std::string key = AddressKey(peer.address().to_string());
    // An empty trustedProxy means there is none. A proxy's connections carry many clients, so they
    // are admitted by ConnectProxied and not under one address's cap.
    const bool proxied = !setup_.trustedProxy.empty() && key == setup_.trustedProxy;
    AddressLimits::Admission admission =
        proxied ? addresses_.ConnectProxied() : addresses_.Connect(key);
    // Neither served nor told why: the socket closes on return, before a session is made for it.
    if (!admission.Served() && !admission.Told()) return;
    // Small messages go out at once, not held back for an acknowledgement (Nagle).
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // Run's handlers take shared pointers, so the session lives on after this temporary one is
    // gone.
    std::make_shared<HttpSession>(
        std::move(socket), lobby_, clock_, setup_,
        AddressHold{addresses_, std::move(key), std::move(admission), proxied}, trimmer_)
        ->Run();
  }

  net::io_context& io_;
  tcp::acceptor acceptor_;
  net::steady_timer pause_;
  Lobby& lobby_;
  Clock& clock_;
  const WebSetup& setup_;
  AddressLimits& addresses_;
  // Sessions keep a reference to it, so the listener must outlive them.
  Trimmer trimmer_;
};

WebServer::WebServer(net::io_context& io, Lobby& lobby, Clock& clock, WebSetup setup)
    : io_(io), lobby_(lobby), clock_(clock), setup_(std::move(setup)) {
  if (setup_.addresses == nullptr) {
    // Reads setup_ and not the parameter, which has been moved from. Limits passed in by the
    // caller are used as they are, which lets them be shared.
    ownAddresses_ = std::make_unique<AddressLimits>(setup_.limits, clock_);
    setup_.addresses = ownAddresses_.get();
  }
}

WebServer::~WebServer() = default;

unsigned short WebServer::Listen() {
  listener_ = std::make_shared<Listener>(io_, lobby_, clock_, setup_, *setup_.addresses);
  // Open comes before Accept, which needs a listening socket, and its exception leaves no accept
  // pending.
  const unsigned short port = listener_->Open();
  listener_->Accept();
  return port;
}

void WebServer::Close() {
  // Does nothing before Listen. Only accepting stops: open connections go on, and listener_ is
  // kept because they still use its trimmer.
  if (listener_) listener_->Close();
}

}  // namespace vondalix::server
