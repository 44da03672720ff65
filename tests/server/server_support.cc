/*
 * Runs the real server as a child process and talks to it over loopback, with single HTTP requests
 * and with table clients on a WebSocket. Making a ServerProcess blocks until the server prints its
 * address line, which yields the ports that requests and clients are then given. A table client
 * has a thread of its own that reads messages into a State under a mutex; the test waits on that
 * State or copies it, and sends by posting work to the same thread. The helpers at the end read
 * the status line and the grid to find who must act and which keys a plain player would press.
 */
#include "server/server_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

namespace vondalix::server::testing {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace json = boost::json;
using tcp = net::ip::tcp;

// Reads byte by byte so that nothing after the line end is taken from the pipe. At the end of the
// stream or on a failed read it returns what it has, perhaps nothing, and leaves it to the caller
// to notice.
std::string ReadLine(int fd) {
  std::string line;
  char ch = 0;
  while (::read(fd, &ch, 1) == 1) {
    if (ch == '\n') return line;
    line += ch;
  }
  return line;
}

}  // namespace

// Starts arguments[0], which must be a path since execv does not search for it, with the child's
// descriptor `into` turned into the pipe's write end: 1 catches its standard output. The caller
// takes over both the read end, to close, and the process, to wait for.
SpawnedProgram SpawnWithPipe(std::vector<std::string> arguments, int into) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  // The child keeps just the copy at `into`. If the program cannot be started it leaves by _exit
  // with 127, which skips the exit handlers and buffered output inherited from the test.
  if (pid == 0) {
    ::dup2(ends[1], into);
    ::close(ends[0]);
    ::close(ends[1]);
    // execv wants a list of pointers closed by a null one. They point into `arguments`, which must
    // not change after this.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  // The parent has closed its write end by now; otherwise a read would never meet the end of the
  // stream after the child is gone.
  return {pid, ends[0]};
}

// Without `data` the server gets a folder of its own below the scratch directory. A folder passed
// in stays with the caller, who can start a second server on it to see what was kept.
ServerProcess::ServerProcess(std::vector<std::string> options, const std::filesystem::path* data)
    : data_(data != nullptr ? *data : scratch_.path() / "data") {
  // Port 0 asks the system for any free port, so several servers can run side by side; the real
  // numbers are read from the address line.
  std::vector<std::string> arguments = {VONDALIX_SERVER_PROGRAM, "--http-port",  "0",  "--data",
                                        data_.string(),          "--time-scale", "100"};
  arguments.insert(arguments.end(), {"--ssh-port", "0"});
  arguments.insert(arguments.end(), options.begin(), options.end());
  const SpawnedProgram server = SpawnWithPipe(std::move(arguments), 1);
  pid_ = server.pid;
  const int out = server.readEnd;
  // "vondalix-server: http://127.0.0.1:PORT/ and ssh -p PORT play@127.0.0.1"
  const std::string line = ReadLine(out);
  ::close(out);
  const std::size_t page = line.find("http://");
  const std::size_t colon = page == std::string::npos ? page : line.find(':', page + 7);
  const std::size_t ssh = line.find("ssh -p ");
  if (colon == std::string::npos || ssh == std::string::npos)
    throw std::runtime_error("no address line: " + line);
  port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
  sshPort_ = static_cast<unsigned short>(std::stoi(line.substr(ssh + 7)));
}

ServerProcess::~ServerProcess() {
  // After an earlier Stop the pid is -1, and there is nothing left to end.
  if (pid_ > 0) Stop(SIGKILL);
}

// Signals the program, waits until it is gone and returns its exit code, or 128 plus the signal
// that ended it, as shells do: SIGKILL, 9, gives 137. A second call returns -1.
int EndProgram(pid_t& pid, int signal) {
  // kill takes 0 and negative numbers as groups of processes, so such a pid must not reach it.
  if (pid <= 0) return -1;
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The number may be given to another process once this one is waited for, so it is forgotten
  // here.
  pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int ServerProcess::Stop(int signal) { return EndProgram(pid_, signal); }

// Opens a new connection for one request and blocks until the whole response is in. Network
// failures throw, while an error status is returned like any other.
HttpReply HttpRequest(unsigned short port, const std::string& method, const std::string& target,
                      const std::string& body,
                      const std::vector<std::pair<std::string, std::string>>& headers) {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> request{http::string_to_verb(method), target, 11};
  const std::string host = "127.0.0.1:" + std::to_string(port);
  request.set(http::field::host, host);
  request.set(http::field::origin, "http://" + host);
  // These come after the defaults, and set replaces a field, so a test can send another host or
  // origin.
  for (const auto& [name, value] : headers) request.set(name, value);
  request.body() = body;
  // Sets the content length from the body, so it must follow the line that fills it.
  request.prepare_payload();
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(std::uint64_t{64} << 20);  // a long game's recording
  http::read(stream, buffer, parser);
  const http::response<http::string_body>& response = parser.get();
  HttpReply reply{static_cast<int>(response.result_int()), response.body(), {}, {}};
  for (const auto& field : response) {
    // A response may set several cookies in fields of the same name; the map would keep just the
    // last.
    if (field.name() == http::field::set_cookie) {
      reply.setCookies.emplace_back(field.value());
    } else {
      std::string name(field.name_string());
      // Lower case lets tests look up "content-type" however the server writes it. The cast is
      // needed because tolower is undefined for negative values.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      reply.headers[name] = std::string(field.value());
    }
  }
  return reply;
}

namespace {

// Serves both the answer to hosting a table and the "links" message, which share this form. A
// missing field throws.
std::vector<LinkInfo> ParseLinks(const json::value& value) {
  std::vector<LinkInfo> links;
  for (const json::value& entry : value.at("links").as_array()) {
    links.push_back({json::value_to<std::string>(entry.at("label")),
                     json::value_to<std::string>(entry.at("token")),
                     json::value_to<std::string>(entry.at("code")),
                     json::value_to<std::string>(entry.at("note"))});
  }
  return links;
}

}  // namespace

std::vector<LinkInfo> HostTable(unsigned short port) {
  return ParseLinks(json::parse(HttpRequest(port, "POST", "/api/host").body));
}

// The result points into `links`, so it lasts no longer than that vector; the first match counts,
// and none throws.
const LinkInfo& LinkOf(const std::vector<LinkInfo>& links, const std::string& label) {
  for (const LinkInfo& link : links) {
    if (link.label == label) return link;
  }
  throw std::runtime_error("no link " + label);
}

// Rows count from 1 and the cells lie row after row, so row 7 starts at index 480.
std::string TableClient::State::Row(int row) const {
  std::string text;
  for (int column = 0; column < 80; ++column)
    text += static_cast<char>(chars[(row - 1) * 80 + column]);
  return text;
}

struct TableClient::Impl {
  net::io_context io;
  websocket::stream<tcp::socket> ws{io};
  beast::flat_buffer buffer;
  // Guards `state`, which the io thread writes and the test thread reads; the socket and its
  // buffer belong to the io thread once it runs.
  std::mutex mutex;
  std::condition_variable changed;
  State state;
  std::thread thread;

  // Waits for one message and, once it is applied, calls itself for the next, so a single read is
  // pending at a time. After an error it does not, which leaves the io context without work and
  // lets the thread end.
  void Read() {
    ws.async_read(buffer, [this](beast::error_code error, std::size_t) {
      if (error) {
        std::lock_guard lock(mutex);
        state.closed = true;
        state.closeCode = static_cast<int>(ws.reason().code);
        state.closeReason = std::string(ws.reason().reason.c_str());
        changed.notify_all();
        return;
      }
      const std::string text = beast::buffers_to_string(buffer.data());
      // Without this the next message would be appended to the present one.
      buffer.consume(buffer.size());
      const json::value message = json::parse(text);
      // The server may bundle several messages in an array. Each is applied under its own lock, so
      // a waiting test can see the state between two of them.
      if (message.is_array()) {
        for (const json::value& one : message.as_array()) Apply(one.as_object());
      } else {
        Apply(message.as_object());
      }
      Read();
    });
  }

  void Apply(const json::object& message) {
    std::lock_guard lock(mutex);
    const std::string type = json::value_to<std::string>(message.at("t"));
    if (type == "grid") {
      const json::array& cells = message.at("cells").as_array();
      // 80 by 25 cells, each a character followed by its attribute.
      for (std::size_t i = 0; i < 2000; ++i) {
        state.chars[i] = static_cast<std::uint8_t>(cells[2 * i].to_number<int>());
        state.attrs[i] = static_cast<std::uint8_t>(cells[2 * i + 1].to_number<int>());
      }
      state.version = message.at("v").to_number<std::uint64_t>();
      state.haveGrid = true;
    } else if (type == "change") {
      const std::uint64_t version = message.at("v").to_number<std::uint64_t>();
      // A change must carry the version right after the last: after a grid of 5, 6 is in order and
      // 8 is not. Once false the flag stays so, even after a new grid.
      if (!state.haveGrid || version != state.version + 1) state.versionsInOrder = false;
      const json::array& cells = message.at("cells").as_array();
      // Cells come in threes of index, character and attribute: 85, 65, 7 puts an A in row 2,
      // column 6.
      for (std::size_t i = 0; i + 2 < cells.size(); i += 3) {
        const auto at = cells[i].to_number<std::size_t>();
        state.chars[at] = static_cast<std::uint8_t>(cells[i + 1].to_number<int>());
        state.attrs[at] = static_cast<std::uint8_t>(cells[i + 2].to_number<int>());
      }
      state.version = version;
    } else if (type == "status") {
      state.status = json::value_to<std::string>(message.at("text"));
      // Counted so that a test can notice a status sent again with the same text.
      ++state.statuses;
    } else if (type == "error") {
      state.errors.push_back(json::value_to<std::string>(message.at("text")));
    } else if (type == "line") {
      state.lines.push_back(json::value_to<std::string>(message.at("text")));
    } else if (type == "links") {
      state.links = ParseLinks(json::value(message));
    } else if (type == "joined") {
      state.place = json::value_to<std::string>(message.at("place"));
    } else if (type == "end") {
      state.endWhy = json::value_to<std::string>(message.at("why"));
      state.endText = json::value_to<std::string>(message.at("text"));
    } else if (type == "tone") {
      ++state.tones;
    }
    changed.notify_all();
  }
};

TableClient::TableClient(unsigned short port, const std::string& token, const std::string& cookie)
    : impl_(std::make_unique<Impl>()) {
  impl_->ws.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  const std::string host = "127.0.0.1:" + std::to_string(port);
  // Has to be set before the handshake, whose request it fills in with the server's own origin and
  // any cookie.
  impl_->ws.set_option(
      websocket::stream_base::decorator([host, cookie](websocket::request_type& request) {
        request.set(http::field::origin, "http://" + host);
        if (!cookie.empty()) request.set(http::field::cookie, cookie);
      }));
  impl_->ws.handshake(host, "/ws?table=" + token);
  // Must be pending before the thread starts, because run returns at once when there is no work.
  impl_->Read();
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

TableClient::~TableClient() {
  try {
    // The socket is closed on the io thread, as it may not be used from two at once. The pending
    // read then fails, run returns and the join can finish, before Impl is destroyed.
    net::post(impl_->io, [this] {
      beast::error_code ignored;
      impl_->ws.next_layer().close(ignored);
    });
    impl_->thread.join();
  } catch (...) {
    std::terminate();  // a test client that cannot close leaves its thread: stop at once
  }
}

// Returns before anything is sent; the handler holds its own copy of the text. A write error is
// dropped here, and a lost connection shows through the read as `closed`.
void TableClient::SendText(const std::string& text) {
  net::post(impl_->io, [this, text] {
    beast::error_code ignored;
    impl_->ws.text(true);
    impl_->ws.write(net::buffer(text), ignored);
  });
}

void TableClient::SendBinary(const std::string& bytes) {
  net::post(impl_->io, [this, bytes] {
    beast::error_code ignored;
    impl_->ws.binary(true);
    impl_->ws.write(net::buffer(bytes), ignored);
  });
}

void TableClient::Key(int code) { SendText("{\"t\":\"key\",\"k\":" + std::to_string(code) + "}"); }

void TableClient::Type(const std::string& text) {
  // Sent as 0 to 255; a plain char could turn bytes above 127 negative.
  for (char ch : text) Key(static_cast<unsigned char>(ch));
}

// Drops the connection without the WebSocket closing handshake, as a lost line would.
void TableClient::Close() {
  net::post(impl_->io, [this] {
    beast::error_code ignored;
    impl_->ws.next_layer().close(ignored);
  });
}

// Checks at once and then after each message, and returns false at the deadline. `test` runs with
// the mutex held, so it must not call Snapshot or WaitFor, which would lock it again.
bool TableClient::WaitFor(const std::function<bool(const State&)>& test) {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, kDeadline, [&] { return test(impl_->state); });
}

TableClient::State TableClient::Snapshot() {
  std::lock_guard lock(impl_->mutex);
  return impl_->state;
}

namespace {

// The separator between the parts of a status line.
constexpr char kStatusSeparator[] = " \xC2\xB7 ";

}  // namespace

// Splits the status at its separators and takes the first part with " to " and no bracket: a part
// "Ann to roll" gives Ann and roll. With no such part there is no result.
std::optional<std::pair<std::string, std::string>> Whose(const std::string& status) {
  std::size_t start = 0;
  while (start <= status.size()) {
    std::size_t end = status.find(kStatusSeparator, start);
    if (end == std::string::npos) end = status.size();
    const std::string part = status.substr(start, end - start);
    if (const std::size_t to = part.find(" to ");
        to != std::string::npos && part.find('(') == std::string::npos)
      return std::make_pair(part.substr(0, to), part.substr(to + 4));
    // The separator is 4 bytes, as its dot takes two in UTF-8. After the last part this goes past
    // the end and stops the loop.
    start = end + std::string(kStatusSeparator).size();
  }
  return std::nullopt;
}

int MoneyOf(const TableClient::State& state, const std::string& name) {
  for (int row = 7; row <= 12; ++row) {
    const std::string text = state.Row(row);
    // The space after the name keeps "Ann" from matching "Anna". The amount is read from column 22
    // on, where stoi skips leading blanks.
    if (text.compare(2, name.size() + 1, name + " ") == 0) return std::stoi(text.substr(21, 20));
  }
  return 0;
}

// Gives the keys for what `verb` asks: typed entries end in a carriage return, the rest are single
// keys. An unknown verb gives nothing, as does a die to choose when the grid shows none.
std::optional<std::string> PlainAnswer(const PlainPlayer& player, const std::string& who,
                                       const std::string& verb, const TableClient::State& seen) {
  if (verb == "press a key" || verb == "read the notice") return " ";
  if (verb == "answer the colour question") return "y";
  if (verb == "choose from the menu") return player.menu;
  if (verb == "give the number of players") return std::to_string(player.players);
  if (verb == "give the starting amount") return player.startingAmount + "\r";
  if (verb == "give a name") return player.name + "\r";
  if (verb == "roll") return "r";
  if (verb == "choose a die") {
    const std::string dice = ChoosableDice(seen);
    if (dice.empty()) return std::nullopt;
    return dice.substr(0, 1);
  }
  if (verb == "answer the loan question" || verb == "answer Play Again") return "n";
  // The new ante is all the money the grid shows for this player.
  if (verb == "set the new ante") return std::to_string(MoneyOf(seen, who)) + "\r";
  return std::nullopt;
}

// Reads five fixed columns of row 20 and leaves out each 3, from left to right: 3, 5, 1, 3, 6
// gives "516", of which PlainAnswer takes the 5.
std::string ChoosableDice(const TableClient::State& state) {
  std::string digits;
  for (int column : {6, 18, 28, 40, 51}) {
    const char ch = static_cast<char>(state.chars[19 * 80 + column - 1]);
    if (ch >= '1' && ch <= '6' && ch != '3') digits += ch;
  }
  return digits;
}

}  // namespace vondalix::server::testing
