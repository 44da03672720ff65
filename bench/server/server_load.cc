// The table server under load: thousands of connections and tables on one machine over
// loopback. It starts vondalix-server itself (a free port, a scratch --data folder, the game's
// clock at the real pace) on the server's cores, hosts every table through POST /api/host, joins
// each table's seats and watchers from Boost.Beast WebSocket clients on a few threads of the
// other cores, and plays: each seat answers each of its own prompts a fixed time after its status
// line names it, the watchers only watch. Then it stops the server with SIGTERM and prints:
//   - keys a second, sent by the seats while measuring;
//   - the latency from a key to the moment every participant of its table (its seats and
//     watchers) has read the grid update that follows it, and from a key to each one's update;
//   - the server's resident memory and CPU time per table, its threads and context switches;
//   - beside them, what else weighs on those figures: the clients' own delay in running their
//     timers, how busy the server's CPUs were and how much of that was the server, and how long
//     its threads waited for a CPU.
// Every table's connections come from a loopback address of its own (127.1.0.0/16), so that
// limits per address measure nothing here. The clients never spin: each waits on its socket or
// its timer.
//
// Usage: server_load [--tables N] [--connections N] [--seats K] [--seconds S]
//                    [--answer-ms MS] [--client-threads N] [--server-cpus LIST]
//                    [--client-cpus LIST] [--time-scale X] [--progress N] [--server-arg ARG]...
// Defaults: 2,000 tables, 10,000 connections, 3 seats a table (the rest of a table's connections
// watch), 60 s measured, answers 100 ms after each prompt, 8 client threads, the server on CPUs
// 0-3 and the clients on the rest. With --progress N it measures until every table has had N keys
// reach all its participants (S is then only a safety net), and fails when one has not: the smoke
// run of the tests. Exit status 0 when every table played, 1 when not, 2 for a usage error.

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/server_support.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace json = boost::json;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using vondalix::server::testing::LinkInfo;
using vondalix::server::testing::ServerProcess;
using vondalix::server::testing::Whose;

constexpr const char* kNames[] = {"Ann", "Bob", "Cy", "Dee", "Eve", "Fay"};

struct Options {
  int tables = 2000;
  int connections = 10000;
  int seats = 3;
  int seconds = 60;
  int answerMs = 100;
  int clientThreads = 8;
  std::string serverCpus = "0-3";
  std::string clientCpus;  // empty: every CPU the server does not have
  double timeScale = 1;
  int progress = 0;  // > 0: the smoke run's goal, keys a table
  std::vector<std::string> serverArgs;
};

// "0-3,6" as a set of CPUs; empty when it does not parse.
std::optional<cpu_set_t> CpuList(const std::string& text) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::stringstream in(text);
  std::string part;
  bool any = false;
  while (std::getline(in, part, ',')) {
    int first = 0;
    int last = 0;
    char dash = 0;
    std::stringstream range(part);
    if (!(range >> first)) return std::nullopt;
    last = first;
    if (range >> dash && (dash != '-' || !(range >> last))) return std::nullopt;
    if (first < 0 || last < first || last >= CPU_SETSIZE) return std::nullopt;
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
    any = true;
  }
  if (!any) return std::nullopt;
  return set;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  double five = 0;
  double fifteen = 0;
  in >> one >> five >> fifteen;
  char text[64];
  (void)std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", one, five, fifteen);
  return text;
}

// The server's threads, summed from /proc: scheduled nanoseconds and context switches.
struct Usage {
  double cpuNanos = 0;
  double waitNanos = 0;  // runnable, waiting for a CPU
  double switches = 0;
  int threads = 0;
};
Usage UsageOf(pid_t pid) {
  Usage usage;
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    ++usage.threads;
    std::ifstream schedstat(task.path() / "schedstat");
    double ns = 0;
    double waited = 0;
    schedstat >> ns >> waited;
    usage.cpuNanos += ns;
    usage.waitNanos += waited;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:"))
        usage.switches += std::stod(line.substr(line.find(':') + 1));
    }
  }
  return usage;
}

double ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6));
  }
  return 0;
}

// The CPUs' time from /proc/stat, in ticks: busy (all but idle and iowait) and all.
struct CpuTicks {
  double busy = 0;
  double all = 0;
};
CpuTicks TicksOf(const cpu_set_t& cpus) {
  CpuTicks ticks;
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    std::stringstream fields(line.substr(3));
    int cpu = 0;
    fields >> cpu;
    if (!CPU_ISSET(cpu, &cpus)) continue;
    double value = 0;
    for (int field = 0; fields >> value; ++field) {
      ticks.all += value;
      if (field != 3 && field != 4) ticks.busy += value;
    }
  }
  return ticks;
}

double OwnCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(fraction * static_cast<double>(values.size())))];
}

double Millis(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Table `t`'s loopback address: 127.1.x.y, y from 1 to 250.
net::ip::address_v4 SourceAddress(int table) {
  return net::ip::make_address_v4(
      net::ip::address_v4::bytes_type{127, 1, static_cast<unsigned char>(table / 250),
                                      static_cast<unsigned char>(1 + table % 250)});
}

// POST /api/host from `source`: the new table's links.
std::vector<LinkInfo> HostTable(unsigned short port, const net::ip::address_v4& source) {
  net::io_context io;
  tcp::socket socket(io);
  socket.open(tcp::v4());
  socket.bind(tcp::endpoint(source, 0));
  socket.connect(tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), port));
  http::request<http::string_body> request{http::verb::post, "/api/host", 11};
  request.set(http::field::host, "127.0.0.1");
  // As the server's own page asks: its Origin is the server's.
  request.set(http::field::origin, "http://127.0.0.1");
  request.keep_alive(false);
  request.prepare_payload();
  http::write(socket, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  if (response.result() != http::status::ok)
    throw std::runtime_error("POST /api/host: " + std::to_string(response.result_int()) + " " +
                             response.body());
  const json::value reply = json::parse(response.body());
  std::vector<LinkInfo> links;
  for (const json::value& entry : reply.at("links").as_array()) {
    links.push_back({json::value_to<std::string>(entry.at("label")),
                     json::value_to<std::string>(entry.at("token")),
                     json::value_to<std::string>(entry.at("code")),
                     json::value_to<std::string>(entry.at("note"))});
  }
  return links;
}

const std::string& TokenOf(const std::vector<LinkInfo>& links, const std::string& label) {
  for (const LinkInfo& link : links) {
    if (link.label == label) return link.token;
  }
  throw std::runtime_error("no link " + label);
}

// What the whole run shares between its threads: how far the tables are, and when to measure.
struct Progress {
  std::mutex mutex;
  std::condition_variable changed;
  int connected = 0;             // connections joined (the "joined" message read)
  int atFirstRoll = 0;           // tables held at their first roll prompt
  int progressed = 0;            // tables that reached --progress keys
  int lost = 0;                  // connections that ended, were refused or failed
  std::vector<std::string> why;  // the first few reasons
  std::atomic<bool> measuring{false};
  std::atomic<bool> stopping{false};  // the server is being stopped: its ends are expected

  void Count(int Progress::*field) {
    {
      std::lock_guard lock(mutex);
      ++(this->*field);
    }
    changed.notify_all();
  }
  void Lose(std::string reason) {
    {
      std::lock_guard lock(mutex);
      ++lost;
      if (why.size() < 5) why.push_back(std::move(reason));
    }
    changed.notify_all();
  }
};

// One client thread's figures; read by the main thread once the thread has stopped.
struct Figures {
  std::vector<double> toEveryone;  // ms from a key to the last participant's update
  std::vector<double> toEach;      // ms from a key to each participant's update
  // ms from when an answer's timer was due to when this thread ran it: the clients' own delay,
  // which every latency above includes.
  std::vector<double> late;
  std::map<std::string, std::vector<double>> byVerb;  // toEveryone, by the prompt answered
  long keys = 0;                                      // key messages sent while measuring
  long unanswered = 0;  // keys overtaken by the next before everyone had an update
  long frames = 0;
  long bytes = 0;
  int games = 0;  // Play Again answered
};

struct Shard {
  net::io_context io;
  Figures figures;
  std::thread thread;
};

class Client;

// One table: its participants (all on one shard's thread) and the key being timed.
struct TableRun {
  int index = 0;
  std::vector<std::shared_ptr<Client>> clients;
  bool heldFirstRoll = false;
  Client* roller = nullptr;  // who holds the first roll
  std::optional<Clock::time_point> keyAt;
  bool timed = false;  // the key was sent while measuring
  std::string verb;
  int waiting = 0;
  int measuredKeys = 0;
};

class Client : public std::enable_shared_from_this<Client> {
 public:
  // `seat`: 1 for the host, 2 to 6 for a seat, 0 for a watcher.
  Client(Shard& shard, Progress& progress, const Options& options, TableRun& table, int seat,
         std::string token)
      : shard_(shard),
        progress_(progress),
        options_(options),
        table_(table),
        seat_(seat),
        token_(std::move(token)),
        ws_(shard.io),
        timer_(shard.io) {
    if (seat_ == 1) names_ = {"the host", kNames[0]};
    if (seat_ > 1) names_ = {"seat " + std::to_string(seat_), kNames[seat_ - 1]};
  }

  // On the shard's thread: connect from the table's address, then join.
  void Start(const tcp::endpoint& server) {
    beast::error_code error;
    tcp::socket& socket = ws_.next_layer().socket();
    socket.open(tcp::v4(), error);
    if (!error) socket.bind(tcp::endpoint(SourceAddress(table_.index), 0), error);
    if (error) return Fail("bind: " + error.message());
    ws_.next_layer().async_connect(server, [self = shared_from_this()](beast::error_code error) {
      if (error) return self->Fail("connect: " + error.message());
      beast::error_code ignored;
      self->ws_.next_layer().socket().set_option(tcp::no_delay(true), ignored);
      self->ws_.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
        request.set(http::field::origin, "http://127.0.0.1");
      }));
      self->ws_.async_handshake("127.0.0.1", "/ws?table=" + self->token_,
                                [self](beast::error_code error) {
                                  if (error) return self->Fail("handshake: " + error.message());
                                  self->Read();
                                });
    });
  }

  void Close() {
    beast::error_code ignored;
    ws_.next_layer().socket().close(ignored);
  }

  // The held first roll, answered `after` from now.
  void ReleaseFirstRoll(std::chrono::milliseconds after) { AnswerAfter(after, "roll"); }

  bool waitingForUpdate = false;

 private:
  void Fail(const std::string& why) {
    if (failed_ || progress_.stopping.load()) return;
    failed_ = true;
    progress_.Lose("table " + std::to_string(table_.index) + ": " + why);
  }

  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) {
        if (!self->ended_) self->Fail("read: " + error.message());
        return;
      }
      self->OnFrame(beast::buffers_to_string(self->buffer_.data()));
      self->buffer_.consume(self->buffer_.size());
      self->Read();
    });
  }

  void OnFrame(const std::string& text) {
    const Clock::time_point now = Clock::now();
    ++shard_.figures.frames;
    shard_.figures.bytes += static_cast<long>(text.size());
    const bool update = text.find("\"t\":\"change\"") != std::string::npos ||
                        text.find("\"t\":\"grid\"") != std::string::npos;
    if (update && waitingForUpdate) ArrivedUpdate(now);
    // A watcher needs nothing more than that; a seat reads its prompts and its dice.
    const bool interesting = seat_ != 0 || !joined_ ||
                             text.find("\"t\":\"end\"") != std::string::npos ||
                             text.find("\"t\":\"error\"") != std::string::npos;
    if (!interesting) return;
    const json::value message = json::parse(text);
    if (message.is_array()) {
      for (const json::value& one : message.as_array()) OnMessage(one.as_object());
    } else {
      OnMessage(message.as_object());
    }
  }

  void ArrivedUpdate(Clock::time_point now) {
    waitingForUpdate = false;
    const double ms = Millis(now - *table_.keyAt);
    if (table_.timed) shard_.figures.toEach.push_back(ms);
    if (--table_.waiting > 0) return;
    if (table_.timed) {
      shard_.figures.toEveryone.push_back(ms);
      shard_.figures.byVerb[table_.verb].push_back(ms);
      if (++table_.measuredKeys == options_.progress) progress_.Count(&Progress::progressed);
    }
    table_.keyAt.reset();
  }

  void OnMessage(const json::object& message) {
    const std::string_view type = message.at("t").as_string();
    if (type == "joined") {
      joined_ = true;
      progress_.Count(&Progress::connected);
    } else if (type == "end") {
      ended_ = true;
      Fail("ended: " + std::string(message.at("text").as_string()));
    } else if (type == "error") {
      Fail("error: " + std::string(message.at("text").as_string()));
    } else if (seat_ == 0) {
      return;
    } else if (type == "grid" || type == "change") {
      const json::array& cells = message.at("cells").as_array();
      if (type == "grid") {
        for (std::size_t i = 0; i < chars_.size(); ++i)
          chars_[i] = static_cast<std::uint8_t>(cells[2 * i].to_number<int>());
      } else {
        for (std::size_t i = 0; i + 2 < cells.size(); i += 3)
          chars_[cells[i].to_number<std::size_t>()] =
              static_cast<std::uint8_t>(cells[i + 1].to_number<int>());
      }
    } else if (type == "status") {
      const std::optional<std::pair<std::string, std::string>> prompt =
          Whose(std::string(message.at("text").as_string()));
      // A prompt is new after a status without one (each prompt's end sends one); a status sent
      // again for another reason (a watcher joined, a note) asks nothing new.
      const bool fresh = !promptShown_;
      promptShown_ = prompt.has_value();
      if (!prompt || !fresh) return;
      if (std::find(names_.begin(), names_.end(), prompt->first) == names_.end()) return;
      if (prompt->second == "roll" && !table_.heldFirstRoll) {
        // Every table waits here until all are ready, so that the load is whole when measured.
        table_.heldFirstRoll = true;
        table_.roller = this;
        progress_.Count(&Progress::atFirstRoll);
        return;
      }
      AnswerAfter(std::chrono::milliseconds(options_.answerMs), prompt->second);
    }
  }

  void AnswerAfter(std::chrono::milliseconds wait, std::string verb) {
    timer_.expires_after(wait);
    timer_.async_wait([self = shared_from_this(), verb = std::move(verb)](beast::error_code error) {
      if (error) return;
      if (self->progress_.measuring.load(std::memory_order_relaxed))
        self->shard_.figures.late.push_back(Millis(Clock::now() - self->timer_.expiry()));
      self->Answer(verb);
    });
  }

  void Answer(const std::string& verb) {
    if (verb == "answer the colour question") return Send(verb, "y");
    if (verb == "choose from the menu") return Send(verb, "N");
    if (verb == "give the number of players") return Send(verb, std::to_string(options_.seats));
    if (verb == "give the starting amount") return Send(verb, "10\r");
    if (verb == "give a name") return Send(verb, names_.back() + "\r");
    if (verb == "roll") return Send(verb, "r");
    if (verb == "choose a die") {
      for (int column : {6, 18, 28, 40, 51}) {
        const char ch = static_cast<char>(chars_[19 * 80 + column - 1]);
        if (ch >= '1' && ch <= '6' && ch != '3') return Send(verb, std::string(1, ch));
      }
      return;
    }
    if (verb == "answer the loan question") return Send(verb, "y");
    if (verb == "set the new ante") return Send(verb, "1\r");
    if (verb == "answer Play Again") {
      ++shard_.figures.games;
      return Send(verb, "y");
    }
    Send(verb, " ");  // press a key, read the notice
  }

  // The keys, one message each; the first is timed to every participant's update.
  void Send(const std::string& verb, const std::string& keys) {
    const bool measuring = progress_.measuring.load(std::memory_order_relaxed);
    if (table_.keyAt) {
      if (table_.timed) ++shard_.figures.unanswered;
      for (const auto& client : table_.clients) client->waitingForUpdate = false;
    }
    table_.keyAt = Clock::now();
    table_.timed = measuring;
    table_.verb = verb;
    table_.waiting = static_cast<int>(table_.clients.size());
    for (const auto& client : table_.clients) client->waitingForUpdate = true;
    for (char ch : keys) {
      if (measuring) ++shard_.figures.keys;
      out_.push_back("{\"t\":\"key\",\"k\":" + std::to_string(static_cast<unsigned char>(ch)) +
                     "}");
    }
    if (!writing_) Write();
  }

  void Write() {
    if (out_.empty()) {
      writing_ = false;
      return;
    }
    writing_ = true;
    ws_.text(true);
    ws_.async_write(net::buffer(out_.front()),
                    [self = shared_from_this()](beast::error_code error, std::size_t) {
                      if (error) return self->Fail("write: " + error.message());
                      self->out_.pop_front();
                      self->Write();
                    });
  }

  Shard& shard_;
  Progress& progress_;
  const Options& options_;
  TableRun& table_;
  int seat_;
  std::string token_;
  std::vector<std::string> names_;  // what the status lines call this seat
  websocket::stream<beast::tcp_stream> ws_;
  net::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::deque<std::string> out_;
  bool writing_ = false;
  std::array<std::uint8_t, 2000> chars_{};
  bool promptShown_ = false;
  bool joined_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

std::optional<Options> Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    try {
      if (name == "--tables") {
        options.tables = std::stoi(value);
      } else if (name == "--connections") {
        options.connections = std::stoi(value);
      } else if (name == "--seats") {
        options.seats = std::stoi(value);
      } else if (name == "--seconds") {
        options.seconds = std::stoi(value);
      } else if (name == "--answer-ms") {
        options.answerMs = std::stoi(value);
      } else if (name == "--client-threads") {
        options.clientThreads = std::stoi(value);
      } else if (name == "--server-cpus") {
        options.serverCpus = value;
      } else if (name == "--client-cpus") {
        options.clientCpus = value;
      } else if (name == "--time-scale") {
        options.timeScale = std::stod(value);
      } else if (name == "--progress") {
        options.progress = std::stoi(value);
      } else if (name == "--server-arg") {
        options.serverArgs.push_back(value);
      } else {
        return std::nullopt;
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  if (options.tables < 1 || options.tables > 62'500 || options.seats < 2 || options.seats > 6 ||
      options.connections < options.tables * options.seats || options.seconds < 1 ||
      options.answerMs < 0 || options.clientThreads < 1 || options.timeScale <= 0 ||
      options.progress < 0)
    return std::nullopt;
  return options;
}

void RaiseFileLimit(rlim_t needed) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_max < needed) {
    rlim_t most = needed;
    std::ifstream nrOpen("/proc/sys/fs/nr_open");
    if (nrOpen >> most) most = std::min(most, needed);
    files.rlim_max = std::max(files.rlim_max, most);
  }
  files.rlim_cur = files.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &files) != 0) {
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < needed)
    (void)std::printf("note: RLIMIT_NOFILE is %lu, below the %lu this run needs\n",
                      static_cast<unsigned long>(files.rlim_cur),
                      static_cast<unsigned long>(needed));
}

// SIGTERM, and SIGKILL if the server has not ended within `grace`: its exit status and the time
// it took.
std::pair<int, double> StopServer(ServerProcess& server, std::chrono::seconds grace) {
  const pid_t pid = server.pid();
  std::mutex mutex;
  std::condition_variable done;
  bool ended = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, grace, [&] { return ended; })) ::kill(pid, SIGKILL);
  });
  const Clock::time_point start = Clock::now();
  const int status = server.Stop(SIGTERM);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  {
    std::lock_guard lock(mutex);
    ended = true;
  }
  done.notify_all();
  watchdog.join();
  return {status, seconds};
}

int Run(const Options& options) {
  (void)std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::optional<cpu_set_t> serverCpus = CpuList(options.serverCpus);
  if (!serverCpus) throw std::runtime_error("--server-cpus: not a CPU list");
  cpu_set_t clientCpus;
  if (!options.clientCpus.empty()) {
    const std::optional<cpu_set_t> given = CpuList(options.clientCpus);
    if (!given) throw std::runtime_error("--client-cpus: not a CPU list");
    clientCpus = *given;
  } else {
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    CPU_XOR(&clientCpus, &all, &*serverCpus);
    CPU_AND(&clientCpus, &clientCpus, &all);
    if (CPU_COUNT(&clientCpus) == 0) clientCpus = all;
  }
  // Each side needs a descriptor a connection, and the server its files beside them.
  RaiseFileLimit(static_cast<rlim_t>(options.connections) + 1024);

  const int perTable = options.connections / options.tables;
  const int extra = options.connections % options.tables;
  (void)std::printf(
      "server_load: %d tables, %d connections (%d seats a table, the rest watching), answers %d "
      "ms after each prompt, server on CPUs %s (%d), clients on %d CPUs in %d threads; load "
      "average %s\n",
      options.tables, options.connections, options.seats, options.answerMs,
      options.serverCpus.c_str(), CPU_COUNT(&*serverCpus), CPU_COUNT(&clientCpus),
      options.clientThreads, LoadAverage().c_str());

  // The server inherits this process's CPUs (as under taskset -c), then this one moves away.
  sched_setaffinity(0, sizeof *serverCpus, &*serverCpus);
  // Every client comes from loopback: the limits per address would count them all as one.
  std::vector<std::string> serverArgs = {"--time-scale",
                                         std::to_string(options.timeScale),
                                         "--max-connections-per-address",
                                         "1000000",
                                         "--max-connections",
                                         "1000000",
                                         "--table-rate-per-address",
                                         "1000000/1",
                                         "--lobby-rate-per-address",
                                         "1000000/1",
                                         "--key-rate-per-address",
                                         "1000000/1"};
  serverArgs.insert(serverArgs.end(), options.serverArgs.begin(), options.serverArgs.end());
  auto server = std::make_unique<ServerProcess>(serverArgs);
  sched_setaffinity(0, sizeof clientCpus, &clientCpus);
  const pid_t pid = server->pid();
  const double residentBefore = ResidentKiB(pid);
  const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), server->port());

  Progress progress;
  std::vector<std::unique_ptr<Shard>> shards;
  shards.reserve(static_cast<std::size_t>(options.clientThreads));
  for (int i = 0; i < options.clientThreads; ++i) shards.push_back(std::make_unique<Shard>());
  std::vector<std::unique_ptr<TableRun>> tables;
  // The threads run until told to stop, however idle their sockets are.
  std::vector<net::executor_work_guard<net::io_context::executor_type>> work;
  for (auto& shard : shards) {
    work.push_back(net::make_work_guard(shard->io));
    shard->thread = std::thread([&io = shard->io] { io.run(); });
  }
  const Clock::time_point setupStart = Clock::now();
  const auto deadline = setupStart + std::chrono::seconds(120 + options.tables / 20);
  const auto until = [&](const std::function<bool()>& test) {
    std::unique_lock lock(progress.mutex);
    return progress.changed.wait_until(lock, deadline, [&] {
      return test() || progress.lost > 0;
    }) && progress.lost == 0;
  };

  bool played = true;
  for (int t = 0; t < options.tables && played; ++t) {
    const std::vector<LinkInfo> links = HostTable(server->port(), SourceAddress(t));
    Shard& shard = *shards[static_cast<std::size_t>(t) % shards.size()];
    auto table = std::make_unique<TableRun>();
    table->index = t;
    const int connections = perTable + (t < extra ? 1 : 0);
    for (int c = 0; c < connections; ++c) {
      const int seat = c < options.seats ? c + 1 : 0;
      const std::string& token = TokenOf(links, seat == 0   ? std::string("Watch")
                                                : seat == 1 ? std::string("Host")
                                                            : "Seat " + std::to_string(seat));
      table->clients.push_back(
          std::make_shared<Client>(shard, progress, options, *table, seat, token));
    }
    net::post(shard.io, [table = table.get(), endpoint] {
      for (const auto& client : table->clients) client->Start(endpoint);
    });
    tables.push_back(std::move(table));
    // Hosting runs ahead of joining by at most a few hundred connections.
    const int joined = t * perTable - 500;
    if (joined > 0) played = until([&] { return progress.connected >= joined; });
  }
  played =
      played && until([&] {
        return progress.connected == options.connections && progress.atFirstRoll == options.tables;
      });
  const double setupSeconds = std::chrono::duration<double>(Clock::now() - setupStart).count();
  const double residentSeated = ResidentKiB(pid);
  const Usage seated = UsageOf(pid);
  (void)std::printf(
      "set up: %d of %d tables at their first roll, %d of %d connections joined in %.1f s; the "
      "server (pid %d) %.0f KiB resident before the first table, %.0f KiB now (%.1f KiB a "
      "table), %d threads; load average %s\n",
      progress.atFirstRoll, options.tables, progress.connected, options.connections, setupSeconds,
      static_cast<int>(pid), residentBefore, residentSeated,
      (residentSeated - residentBefore) / options.tables, seated.threads, LoadAverage().c_str());

  double measuredSeconds = 0;
  Usage before;
  Usage after;
  double clientCpu = 0;
  CpuTicks serverTicks;
  if (played) {
    // The first rolls spread over a second, as people who sat down at different times; the first
    // second of play is not measured.
    for (std::size_t t = 0; t < tables.size(); ++t) {
      TableRun* table = tables[t].get();
      const auto after = std::chrono::milliseconds(1000 * t / tables.size());
      net::post(shards[t % shards.size()]->io,
                [table, after] { table->roller->ReleaseFirstRoll(after); });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));  // a warm-up, not a wait for an event
    progress.measuring = true;
    const Clock::time_point start = Clock::now();
    before = UsageOf(pid);
    serverTicks = TicksOf(*serverCpus);
    const double clientBefore = OwnCpuSeconds();
    std::unique_lock lock(progress.mutex);
    const auto end = start + std::chrono::seconds(options.seconds);
    if (options.progress > 0) {
      played = progress.changed.wait_until(lock, end, [&] {
        return progress.progressed == options.tables || progress.lost > 0;
      }) && progress.lost == 0;
    } else {
      progress.changed.wait_until(lock, end, [&] { return progress.lost > 0; });
      played = progress.lost == 0;
    }
    lock.unlock();
    progress.measuring = false;
    measuredSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    after = UsageOf(pid);
    const CpuTicks now = TicksOf(*serverCpus);
    serverTicks = {now.busy - serverTicks.busy, now.all - serverTicks.all};
    clientCpu = OwnCpuSeconds() - clientBefore;
  }
  const double residentPlaying = ResidentKiB(pid);
  const std::string load = LoadAverage();

  // The server's end: SIGTERM saves every game; its last messages are read, then all stops.
  progress.stopping = true;
  const auto [status, stopSeconds] = StopServer(*server, std::chrono::seconds(60));
  for (std::size_t t = 0; t < tables.size(); ++t) {
    net::post(shards[t % shards.size()]->io, [table = tables[t].get()] {
      for (auto& client : table->clients) client->Close();
    });
  }
  work.clear();
  for (auto& shard : shards) shard->thread.join();

  Figures all;
  for (auto& shard : shards) {
    Figures& figures = shard->figures;
    all.toEveryone.insert(all.toEveryone.end(), figures.toEveryone.begin(),
                          figures.toEveryone.end());
    all.toEach.insert(all.toEach.end(), figures.toEach.begin(), figures.toEach.end());
    all.late.insert(all.late.end(), figures.late.begin(), figures.late.end());
    for (auto& [verb, samples] : figures.byVerb)
      all.byVerb[verb].insert(all.byVerb[verb].end(), samples.begin(), samples.end());
    all.keys += figures.keys;
    all.unanswered += figures.unanswered;
    all.frames += figures.frames;
    all.bytes += figures.bytes;
    all.games += figures.games;
  }
  int slowest = options.progress > 0 ? options.progress : 0;
  for (const auto& table : tables) slowest = std::min(slowest, table->measuredKeys);

  if (measuredSeconds > 0) {
    const double cpuSeconds = (after.cpuNanos - before.cpuNanos) / 1e9;
    (void)std::printf(
        "measured %.1f s: %ld keys sent, %.0f keys a second; %ld frames read (%.1f MB); %d games "
        "finished; load average %s\n",
        measuredSeconds, all.keys, static_cast<double>(all.keys) / measuredSeconds, all.frames,
        static_cast<double>(all.bytes) / 1e6, all.games, load.c_str());
    (void)std::printf(
        "key to every participant's update: %zu keys, p50 %.2f ms, p99 %.2f ms, p99.9 %.2f ms, "
        "max %.2f ms (%ld keys overtaken before all had theirs)\n",
        all.toEveryone.size(), Percentile(all.toEveryone, 0.5), Percentile(all.toEveryone, 0.99),
        Percentile(all.toEveryone, 0.999), Percentile(all.toEveryone, 1.0), all.unanswered);
    (void)std::printf("key to each participant's update: %zu updates, p50 %.2f ms, p99 %.2f ms\n",
                      all.toEach.size(), Percentile(all.toEach, 0.5), Percentile(all.toEach, 0.99));
    (void)std::printf(
        "the clients' own delay, an answer's timer to its run: p50 %.2f ms, p99 %.2f ms\n",
        Percentile(all.late, 0.5), Percentile(all.late, 0.99));
    for (const auto& [verb, samples] : all.byVerb) {
      (void)std::printf("  after \"%s\": %zu keys, p50 %.2f ms, p99 %.2f ms\n", verb.c_str(),
                        samples.size(), Percentile(samples, 0.5), Percentile(samples, 0.99));
    }
    (void)std::printf(
        "server: %.2f CPU s over %.1f s (%.2f cores; %.3f ms of CPU a second a table, %.1f us a "
        "key), %.0f context switches a second, %d threads; %.0f KiB resident playing (%.1f KiB a "
        "table); the clients used %.2f cores\n"
        "the server's CPUs were busy %.0f %% of the time, %.0f %% of it the server's; its threads "
        "waited %.2f s for a CPU (%.1f us a key)\n",
        cpuSeconds, measuredSeconds, cpuSeconds / measuredSeconds,
        cpuSeconds * 1e3 / measuredSeconds / options.tables,
        all.keys > 0 ? cpuSeconds * 1e6 / static_cast<double>(all.keys) : 0,
        (after.switches - before.switches) / measuredSeconds, after.threads, residentPlaying,
        (residentPlaying - residentBefore) / options.tables, clientCpu / measuredSeconds,
        100 * serverTicks.busy / std::max(1.0, serverTicks.all),
        100 * cpuSeconds * static_cast<double>(sysconf(_SC_CLK_TCK)) /
            std::max(1.0, serverTicks.busy),
        (after.waitNanos - before.waitNanos) / 1e9,
        all.keys > 0 ? (after.waitNanos - before.waitNanos) / 1e3 / static_cast<double>(all.keys)
                     : 0);
  }
  (void)std::printf("server stopped by SIGTERM in %.1f s, exit status %d\n", stopSeconds, status);
  if (options.progress > 0) {
    (void)std::printf("the slowest table had %d of the %d keys asked\n", slowest, options.progress);
  }
  for (const std::string& why : progress.why) (void)std::printf("lost: %s\n", why.c_str());
  if (progress.lost > 0) (void)std::printf("%d connections lost\n", progress.lost);
  const bool ok = played && status == 0 && (options.progress == 0 || slowest >= options.progress);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = Parse(argc, argv);
  if (!options) {
    (void)std::fprintf(stderr,
                       "usage: server_load [--tables N] [--connections N] [--seats 2-6] "
                       "[--seconds S] [--answer-ms MS] [--client-threads N] [--server-cpus LIST] "
                       "[--client-cpus LIST] [--time-scale X] [--progress N] "
                       "[--server-arg ARG]...\n");
    return 2;
  }
  try {
    return Run(*options);
  } catch (const std::exception& error) {
    (void)std::fprintf(stderr, "server_load: %s\n", error.what());
    return 1;
  }
}
