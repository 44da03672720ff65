#pragma once

// The table server under test: the real program on a free port of loopback, with its data in a
// scratch folder, and clients of its HTTP and WebSocket that keep the grid they are sent.

#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/scratch_dir.h"

namespace vondalix::server::testing {

inline constexpr auto kDeadline = std::chrono::seconds(30);  // a safety net, never a timing

// The server, started at once with `options` beside the test's own (a free port, the data
// folder, a fast game clock). Killed at the end of its life.
// A program started with one end of a new pipe as one of its descriptors; the other end is ours
// to read from and to close.
struct SpawnedProgram {
  pid_t pid = -1;
  int readEnd = -1;
};

// Starts `arguments` (the program first) with the pipe's writing end as its descriptor `into`
// (1 for its standard output, 2 for its standard error).
SpawnedProgram SpawnWithPipe(std::vector<std::string> arguments, int into);

// Sends `signal` to the program `pid` (if it still runs: -1 once it ended) and waits for its
// end; its exit status, or 128 + the signal that ended it. `pid` is -1 afterwards.
int EndProgram(pid_t& pid, int signal);

class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> options = {},
                         const std::filesystem::path* data = nullptr);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  unsigned short port() const { return port_; }
  unsigned short sshPort() const { return sshPort_; }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& data() const { return data_; }
  // Sends `signal` and waits for the program's end: its exit status, or 128 + a signal.
  int Stop(int signal);

 private:
  e2e::ScratchDir scratch_;
  std::filesystem::path data_;
  pid_t pid_ = -1;
  unsigned short port_ = 0;
  unsigned short sshPort_ = 0;
};

struct HttpReply {
  int status = 0;
  std::string body;
  std::vector<std::string> setCookies;         // the Set-Cookie headers
  std::map<std::string, std::string> headers;  // the others, by their lower-case names
};
// A request as the server's own page makes it (Host and Origin of its address), with these
// headers beside (Cookie, or an Origin of another site, say) and this body.
HttpReply HttpRequest(unsigned short port, const std::string& method, const std::string& target,
                      const std::string& body = "",
                      const std::vector<std::pair<std::string, std::string>>& headers = {});

struct LinkInfo {
  std::string label, token, code, note;
};
// POST /api/host: a new table's links, Host first.
std::vector<LinkInfo> HostTable(unsigned short port);
const LinkInfo& LinkOf(const std::vector<LinkInfo>& links, const std::string& label);

// One WebSocket to a table, read on a thread of its own. What it was sent is kept: the grid
// (applied change by change, each on the version before it), the status line, the errors and
// the end.
class TableClient {
 public:
  // Opened as the server's page opens it (its Origin), with a Cookie header when one is given.
  TableClient(unsigned short port, const std::string& token, const std::string& cookie = "");
  ~TableClient();
  TableClient(const TableClient&) = delete;
  TableClient& operator=(const TableClient&) = delete;

  void Key(int code);  // code + 256 * scan
  void Type(const std::string& text);
  void SendText(const std::string& text);
  void SendBinary(const std::string& bytes);
  void Close();

  struct State {
    std::array<std::uint8_t, 2000> chars{};
    std::array<std::uint8_t, 2000> attrs{};
    std::uint64_t version = 0;
    bool haveGrid = false;
    bool versionsInOrder = true;  // every change came on the version before it
    std::string status;
    int statuses = 0;  // status lines received
    std::vector<std::string> errors;
    std::vector<std::string> lines;
    std::vector<LinkInfo> links;
    std::string place;
    std::string endWhy, endText;
    bool closed = false;
    int closeCode = 0;
    std::string closeReason;
    int tones = 0;
    std::string Row(int row) const;  // code page 437 bytes as they are
  };
  // Waits until `test` holds (true) or the safety deadline passes (false).
  bool WaitFor(const std::function<bool(const State&)>& test);
  State Snapshot();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The dice the tray shows that a choice may take (no threes), as digits.
std::string ChoosableDice(const TableClient::State& state);

// The part of a status line that says whose prompt waits: who, and what they are to do.
std::optional<std::pair<std::string, std::string>> Whose(const std::string& status);

// The money the board shows for the seat named `name` (0 where no row names it).
int MoneyOf(const TableClient::State& state, const std::string& name);

// How a test's player answers the game's prompts: the first choosable die, no loans, no other
// game, and at the new ante all the winner's money, so that the others fall short and leave.
struct PlainPlayer {
  std::string menu = "N";
  int players = 2;
  std::string startingAmount = "10";
  std::string name;  // empty: Enter takes the name offered
};
// The keys `player` types when `who` is to do `verb` at `seen`; none for a prompt it does not
// know.
std::optional<std::string> PlainAnswer(const PlainPlayer& player, const std::string& who,
                                       const std::string& verb, const TableClient::State& seen);

}  // namespace vondalix::server::testing
