// The table server's figures: the resident memory each idle table adds (1,000 tables at a roll
// prompt), the CPU and wake-ups of 1,000 idle tables over a minute (no connections and a
// highlight that does not blink; then a blinking highlight and one watcher a table), and the
// latency from a seat's key to the update on the other participants' sockets, with 1,000
// two-seat tables played by scripted clients that answer each prompt 100 ms after it shows.
// The server runs on cores 0 and 1, the clients on the others.
//
// Usage: table_server_bench [TABLES [SECONDS]]   (defaults: 1000 tables, 60 s)

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/server_support.h"

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
namespace net = boost::asio;
namespace json = boost::json;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using vondalix::server::testing::HostTable;
using vondalix::server::testing::LinkInfo;
using vondalix::server::testing::LinkOf;
using vondalix::server::testing::ServerProcess;
using vondalix::server::testing::Whose;

// The server's threads, summed from /proc: scheduled nanoseconds and context switches.
double Sum(pid_t pid, const std::string& file, const std::function<double(std::ifstream&)>& read) {
  double total = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / file);
    total += read(in);
  }
  return total;
}
double CpuNanos(pid_t pid) {
  return Sum(pid, "schedstat", [](std::ifstream& in) {
    double ns = 0;
    in >> ns;
    return ns;
  });
}
double Switches(pid_t pid) {
  return Sum(pid, "status", [](std::ifstream& in) {
    double total = 0;
    std::string line;
    while (std::getline(in, line)) {
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:"))
        total += std::stod(line.substr(line.find(':') + 1));
    }
    return total;
  });
}
double ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6));
  }
  return 0;
}
int Threads(pid_t pid) {
  int count = 0;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    (void)task;
    ++count;
  }
  return count;
}

void Pin(pid_t pid, int first, int last) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
  sched_setaffinity(pid, sizeof set, &set);
}

struct Fleet;

// One scripted participant of one table.
class Client : public std::enable_shared_from_this<Client> {
 public:
  Client(Fleet& fleet, net::io_context& io, int table, std::string token,
         std::vector<std::string> names)
      : fleet_(fleet),
        ws_(io),
        timer_(io),
        table_(table),
        token_(std::move(token)),
        names_(std::move(names)) {}
  void Start(unsigned short port);
  void Close() {
    beast::error_code ignored;
    ws_.next_layer().socket().close(ignored);
  }
  bool atRoll = false;
  std::string colour = "y";
  std::chrono::milliseconds delay{0};
  Client* other = nullptr;  // the table's other participant, whose updates are timed
  std::optional<Clock::time_point> keySent;  // the other's key waiting for this one's update
  std::string keyVerb;

 private:
  void Read();
  void OnMessage(const json::object& message);

 public:
  void Answer(const std::string& who, const std::string& verb);
  void AnswerAfter(std::chrono::milliseconds wait, std::string who, std::string verb) {
    timer_.expires_after(wait);
    timer_.async_wait([self = shared_from_this(), who = std::move(who),
                       verb = std::move(verb)](beast::error_code error) {
      if (!error) self->Answer(who, verb);
    });
  }

 private:
  void Send(const std::string& keys);

  Fleet& fleet_;
  websocket::stream<beast::tcp_stream> ws_;
  net::steady_timer timer_;
  int table_;
  std::string token_;
  std::vector<std::string> names_;  // the names the status lines give this participant
  beast::flat_buffer buffer_;
  std::deque<std::string> out_;
  std::array<std::uint8_t, 2000> chars_{};
  int statuses_ = 0;
  bool promptShown_ = false;
  bool anySeen_ = false;
};

struct Fleet {
  int atRoll = 0;
  bool play = false;  // answer every prompt (the latency run), not stop at the first roll
  std::vector<double> latencies;  // ms
  std::map<std::string, std::vector<double>> byVerb;
  std::vector<double> firstAny;
};

void Client::Start(unsigned short port) {
  ws_.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  ws_.next_layer().socket().set_option(tcp::no_delay(true));
  // As the server's own page opens it: its Origin is the server's.
  const std::string host = "127.0.0.1:" + std::to_string(port);
  ws_.set_option(websocket::stream_base::decorator([host](websocket::request_type& request) {
    request.set(http::field::origin, "http://" + host);
  }));
  ws_.handshake(host, "/ws?table=" + token_);
  Read();
}

void Client::Read() {
  ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
    if (error) return;
    const std::string text = beast::buffers_to_string(self->buffer_.data());
    self->buffer_.consume(self->buffer_.size());
    const json::value message = json::parse(text);
    if (message.is_array()) {
      for (const json::value& one : message.as_array()) self->OnMessage(one.as_object());
    } else {
      self->OnMessage(message.as_object());
    }
    self->Read();
  });
}

void Client::OnMessage(const json::object& message) {
  const std::string type(message.at("t").as_string());
  if (keySent && !anySeen_) {
    anySeen_ = true;
    fleet_.firstAny.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - *keySent).count());
  }
  if (type == "grid" || type == "change") {
    anySeen_ = false;
    if (keySent) {
      fleet_.latencies.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - *keySent).count());
      fleet_.byVerb[keyVerb].push_back(fleet_.latencies.back());
      keySent.reset();
    }
    const json::array& cells = message.at("cells").as_array();
    if (type == "grid") {
      for (std::size_t i = 0; i < 2000; ++i)
        chars_[i] = static_cast<std::uint8_t>(cells[2 * i].to_number<int>());
    } else {
      for (std::size_t i = 0; i + 2 < cells.size(); i += 3)
        chars_[cells[i].to_number<std::size_t>()] =
            static_cast<std::uint8_t>(cells[i + 1].to_number<int>());
    }
  } else if (type == "status") {
    ++statuses_;
    const std::optional<std::pair<std::string, std::string>> prompt =
        Whose(std::string(message.at("text").as_string()));
    // A prompt is new after a status without one (each prompt's end sends one); a status
    // sent again for another reason (a note, someone away) asks nothing new.
    const bool fresh = !promptShown_;
    promptShown_ = prompt.has_value();
    if (!prompt || !fresh) return;
    if (std::find(names_.begin(), names_.end(), prompt->first) == names_.end()) return;
    if (prompt->second == "roll" && !atRoll) {
      atRoll = true;
      ++fleet_.atRoll;
      if (!fleet_.play) return;
    }
    timer_.expires_after(delay);
    timer_.async_wait([self = shared_from_this(), prompt = *prompt](beast::error_code error) {
      if (!error) self->Answer(prompt.first, prompt.second);
    });
  }
}

void Client::Answer(const std::string& who, const std::string& verb) {
  if (other != nullptr && !other->keySent) other->keyVerb = verb;
  if (verb == "press a key") return Send(" ");
  if (verb == "answer the colour question") return Send(colour);
  if (verb == "choose from the menu") return Send("N");
  if (verb == "give the number of players") return Send("2");
  if (verb == "give the starting amount") return Send("10\r");
  if (verb == "give a name") return Send(who == "the host" ? "Ann\r" : "Bob\r");
  if (verb == "roll") return Send("r");
  if (verb == "choose a die") {
    for (int column : {6, 18, 28, 40, 51}) {
      const char ch = static_cast<char>(chars_[19 * 80 + column - 1]);
      if (ch >= '1' && ch <= '6' && ch != '3') return Send(std::string(1, ch));
    }
    return;
  }
  if (verb == "answer the loan question") return Send("y");
  if (verb == "set the new ante") return Send("1\r");
  if (verb == "answer Play Again") return Send("y");
  Send(" ");
}

void Client::Send(const std::string& keys) {
  if (other != nullptr && !other->keySent) other->keySent = Clock::now();
  for (char ch : keys) {
    out_.push_back("{\"t\":\"key\",\"k\":" + std::to_string(static_cast<unsigned char>(ch)) + "}");
  }
  // Written one after another on this thread: the messages are small.
  while (!out_.empty()) {
    beast::error_code ignored;
    ws_.text(true);
    ws_.write(net::buffer(out_.front()), ignored);
    out_.pop_front();
  }
}

// One server on cores 0 and 1 with `tables` tables, each taken to its first roll prompt by its
// host and seat 2 (and a watcher, where asked).
struct Run {
  Run(int tables, const std::string& colour, bool watchers) {
    // Every client comes from loopback: the limits per address would count them all as one.
    server = std::make_unique<ServerProcess>(std::vector<std::string>{
        "--time-scale", "1", "--max-connections-per-address", "1000000", "--table-rate-per-address",
        "1000000/1", "--lobby-rate-per-address", "1000000/1"});
    Pin(server->pid(), 0, 1);
    residentBefore = ResidentKiB(server->pid());
    for (int t = 0; t < tables; ++t) {
      const std::vector<LinkInfo> links = HostTable(server->port());
      auto host = std::make_shared<Client>(fleet, io, t, LinkOf(links, "Host").token,
                                           std::vector<std::string>{"the host", "Ann"});
      auto seat = std::make_shared<Client>(fleet, io, t, LinkOf(links, "Seat 2").token,
                                           std::vector<std::string>{"seat 2", "Bob"});
      host->colour = colour;
      host->other = seat.get();
      seat->other = host.get();
      host->Start(server->port());
      seat->Start(server->port());
      clients.push_back(host);
      clients.push_back(seat);
      if (watchers) {
        auto watch = std::make_shared<Client>(fleet, io, t, LinkOf(links, "Watch").token,
                                              std::vector<std::string>{});
        watch->Start(server->port());
        clients.push_back(watch);
      }
    }
    while (fleet.atRoll < tables) io.run_one();
  }
  pid_t pid() const { return server->pid(); }

  std::unique_ptr<ServerProcess> server;
  double residentBefore = 0;
  net::io_context io;
  Fleet fleet;
  std::vector<std::shared_ptr<Client>> clients;
};

struct Idle {
  double cpuMs;
  double wakeUps;
};
Idle MeasureIdle(pid_t pid, int seconds) {
  const double cpu = CpuNanos(pid);
  const double switches = Switches(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return {(CpuNanos(pid) - cpu) / 1e6, Switches(pid) - switches};
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

int Measure(int argc, char** argv) {
  // Each figure as soon as it is measured (its result is of no use: the default stays).
  (void)std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int tables = argc > 1 ? std::stoi(argv[1]) : 1000;
  const int seconds = argc > 2 ? std::stoi(argv[2]) : 60;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  Pin(0, 2, std::max(2, cores - 1));
  // Two or three sockets a table on each side; the server inherits the limit.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  {  // Memory, and idle CPU with no connections and a highlight that does not blink (red).
    Run run(tables, "y", false);
    for (auto& client : run.clients) client->Close();
    run.clients.clear();
    // The server lets the connections go (a measurement's settling, not a test's wait).
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double after = ResidentKiB(run.pid());
    std::printf(
        "memory: %d tables at a roll prompt add %.0f KiB resident: %.1f KiB a table "
        "(the server alone: %.0f KiB; %d threads)\n",
        tables, after - run.residentBefore, (after - run.residentBefore) / tables,
        run.residentBefore, Threads(run.pid()));
    const Idle idle = MeasureIdle(run.pid(), seconds);
    std::printf("idle, no connections, no blinking: %.3f ms CPU, %.0f wake-ups over %d s\n",
                idle.cpuMs, idle.wakeUps, seconds);
  }
  {  // A blinking highlight (light cyan, 27) and one watcher a table, all connected.
    Run run(tables, "n", true);
    std::thread reading([&run] { run.io.run(); });
    const Idle idle = MeasureIdle(run.pid(), seconds);
    std::printf(
        "idle, blinking, a watcher a table: %.3f ms CPU (%.4f ms a table), %.0f wake-ups over %d "
        "s\n",
        idle.cpuMs, idle.cpuMs / tables, idle.wakeUps, seconds);
    run.io.stop();
    reading.join();
  }
  {  // Latency: every prompt answered 100 ms after it shows, for `seconds`.
    Run run(tables, "y", false);
    run.fleet.play = true;
    run.fleet.latencies.clear();
    run.fleet.byVerb.clear();
    for (auto& client : run.clients) client->delay = std::chrono::milliseconds(100);
    // Each table's first roll is answered now; from then on every prompt as it comes.
    // Spread over a second, as people who sat down at different times would be.
    for (std::size_t i = 0; i < run.clients.size(); i += 2) {
      run.clients[i]->AnswerAfter(std::chrono::milliseconds(1000 * i / run.clients.size()), "Ann",
                                  "roll");
    }
    // The first second only starts the tables.
    const auto start = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < start) run.io.run_one_for(std::chrono::milliseconds(100));
    run.fleet.latencies.clear();
    run.fleet.byVerb.clear();
    run.fleet.firstAny.clear();
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    const double cpu = CpuNanos(run.pid());
    while (Clock::now() < end) run.io.run_one_for(std::chrono::milliseconds(100));
    const double cpuMs = (CpuNanos(run.pid()) - cpu) / 1e6;
    std::printf(
        "latency, key to the other seat's update, %zu keys: p50 %.2f ms, p99 %.2f ms, "
        "max %.2f ms; server CPU %.0f ms over %d s\n",
        run.fleet.latencies.size(), Percentile(run.fleet.latencies, 0.5),
        Percentile(run.fleet.latencies, 0.99), Percentile(run.fleet.latencies, 1.0), cpuMs,
        seconds);
    std::printf("  to the first message of any kind: p50 %.2f ms, p99 %.2f ms\n",
                Percentile(run.fleet.firstAny, 0.5), Percentile(run.fleet.firstAny, 0.99));
    for (const auto& [verb, samples] : run.fleet.byVerb) {
      std::printf("  after \"%s\": %zu keys, p50 %.2f ms, p99 %.2f ms\n", verb.c_str(),
                  samples.size(), Percentile(samples, 0.5), Percentile(samples, 0.99));
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Measure(argc, argv);
  } catch (const std::exception& error) {
    (void)std::fprintf(stderr, "table_server_bench: %s\n", error.what());
    return 1;
  }
}
