/*
 * Turns game results into single lines of text and back, and feeds them to the store in order,
 * keeping on disk what the store does not take. Enter and Drain share Run, which reads the spool,
 * puts a new result behind the waiting ones, enters line after line until the store fails, and
 * writes back the rest. The file is shortened only after the store has answered, so a stop in
 * between leads to a second entry of the same key, not to a lost line. One mutex covers the store
 * and the files.
 */
#include "server/db/result_spool.h"

#include <charconv>
#include <sstream>

namespace vondalix::server {
namespace {

// A line that starts with anything else is not decoded. A change to the order or number of fields
// needs another tag, or waiting lines would be misread.
constexpr char kLineTag[] = "R1";
constexpr char kNoAccount[] = "-";

// Makes any bytes fit between blanks, even blanks and newlines: "Al" becomes "416c".
std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out.empty() ? "." : out;  // a field is never empty, so that fields stay apart
}

std::optional<std::string> Unhex(const std::string& field) {
  if (field == ".") return std::string();
  if (field.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < field.size(); i += 2) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(field.data() + i, field.data() + i + 2, value, 16);
    // The end is checked too, because from_chars stops without an error after the first digit of a
    // pair such as "4x".
    if (error != std::errc() || end != field.data() + i + 2) return std::nullopt;
    out += static_cast<char>(value);
  }
  return out;
}

// The whole field has to be the number: "12x", an empty field and a value too large for the type
// all give nothing.
template <typename Number>
std::optional<Number> Parse(const std::string& field) {
  Number value{};
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

std::vector<std::string> Lines(const Bytes& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::uint8_t byte : bytes) {
    if (byte == '\n') {
      lines.push_back(std::move(line));
      // A string that was moved from has no certain content, so it is emptied before the next
      // line.
      line.clear();
    } else {
      line += static_cast<char>(byte);
    }
  }
  // A last line without its newline was cut short while being written: it is kept, and read
  // like any other.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

Bytes Joined(const std::vector<std::string>& lines) {
  Bytes bytes;
  for (const std::string& line : lines) {
    bytes.insert(bytes.end(), line.begin(), line.end());
    bytes.push_back('\n');
  }
  return bytes;
}

}  // namespace

// A result with key "k", time 5, table "t", winner "Al", round 12, 2 players and no seats becomes
// "R1 6b 5 74 416c 12 2 0". Each seat adds three fields: name, money and account.
std::string EncodeSpoolLine(const GameResult& result) {
  std::ostringstream out;
  out << kLineTag << ' ' << Hex(result.key) << ' ' << result.finishedAt << ' '
      << Hex(result.tableId) << ' ' << Hex(result.winnerName) << ' ' << result.round << ' '
      << result.playerCount << ' ' << result.seats.size();
  for (const SeatResult& seat : result.seats) {
    out << ' ' << Hex(seat.name) << ' ' << seat.money << ' ';
    if (seat.accountId) {
      out << *seat.accountId;
    } else {
      out << kNoAccount;
    }
  }
  return out.str();
}

std::optional<GameResult> DecodeSpoolLine(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  // The eight fields before the seats must be there before they are read by index below.
  if (fields.size() < 8 || fields[0] != kLineTag) return std::nullopt;
  GameResult result;
  auto key = Unhex(fields[1]);
  auto finishedAt = Parse<std::int64_t>(fields[2]);
  auto tableId = Unhex(fields[3]);
  auto winner = Unhex(fields[4]);
  auto round = Parse<int>(fields[5]);
  auto players = Parse<int>(fields[6]);
  auto seats = Parse<std::size_t>(fields[7]);
  // An empty key is refused because the key is what tells a repeated result from a new one. The
  // seat count must agree with the fields: two seats make 8 + 2 * 3 = 14.
  if (!key || key->empty() || !finishedAt || !tableId || !winner || !round || !players || !seats ||
      fields.size() != 8 + *seats * 3) {
    return std::nullopt;
  }
  result.key = *key;
  result.finishedAt = *finishedAt;
  result.tableId = *tableId;
  result.winnerName = *winner;
  result.round = *round;
  result.playerCount = *players;
  for (std::size_t s = 0; s < *seats; ++s) {
    const std::size_t at = 8 + s * 3;
    auto name = Unhex(fields[at]);
    auto money = Parse<std::int64_t>(fields[at + 1]);
    if (!name || !money) return std::nullopt;
    SeatResult seat{*name, *money, std::nullopt};
    if (fields[at + 2] != kNoAccount) {
      auto account = Parse<std::int64_t>(fields[at + 2]);
      if (!account) return std::nullopt;
      seat.accountId = *account;
    }
    result.seats.push_back(std::move(seat));
  }
  return result;
}

SpoolReport ResultSpool::Enter(const GameResult& result) {
  std::lock_guard hold(mutex_);
  return Run(result);
}

SpoolReport ResultSpool::Drain() {
  std::lock_guard hold(mutex_);
  return Run(std::nullopt);
}

FameTable ResultSpool::HallOfFame() {
  std::lock_guard hold(mutex_);
  return store_.HallOfFame();
}

IoStatus ResultSpool::Export(FileSystem& files) {
  // Held over reading and writing together, so that a thread with an older table cannot write it
  // over a newer one.
  std::lock_guard hold(mutex_);
  return ExportHallOfFame(store_, files);
}

// The caller holds mutex_; taking it again here would lock up, since std::mutex is not recursive.
SpoolReport ResultSpool::Run(const std::optional<GameResult>& result) {
  ReadResult read = files_.Read(kResultSpoolFile);
  if (!read.status.ok) {
    // The spool is never written over unread: the results in it would be lost. This result
    // still goes to the database; the ones waiting stay in the spool until it can be read.
    SpoolReport report;
    report.notice = std::string("The waiting results cannot be read: ") + read.status.error;
    if (result) {
      EnterReport entered = store_.Enter(*result);
      report.entered = entered.status.ok;
      report.databaseError = entered.status.error;
      if (!entered.status.ok) {
        report.status =
            IoStatus::Fail("Result not saved: the database failed (" + entered.status.error +
                           ") and the spool cannot be read (" + read.status.error + ")");
        report.notice = report.status.error;
      }
    }
    return report;
  }
  std::vector<std::string> waiting = Lines(read.bytes);
  const std::size_t before = waiting.size();
  // Last in line, so that the older results are entered before it.
  if (result) waiting.push_back(EncodeSpoolLine(*result));

  std::vector<std::string> rejected;
  std::size_t done = 0;
  IoStatus failure;
  for (; done < waiting.size(); ++done) {
    std::optional<GameResult> next = DecodeSpoolLine(waiting[done]);
    if (!next) {
      rejected.push_back(waiting[done]);
      // An unreadable line does not hold up the ones behind it, whereas a failure of the store
      // ends the loop, as going on would break the order.
      continue;
    }
    EnterReport entered = store_.Enter(*next);
    if (!entered.status.ok) {
      failure = entered.status;
      break;
    }
  }

  SpoolReport report;
  // The new result is the last line, so the store has got to it only if the loop ran to the end.
  report.entered = result && done == waiting.size();
  report.databaseError = failure.error;
  // With three waiting, a new one, and a failure at the second, done is 1 and three lines stay,
  // the new one last.
  std::vector<std::string> left(waiting.begin() + static_cast<std::ptrdiff_t>(done), waiting.end());
  if (!rejected.empty()) {
    ReadResult old = files_.Read(kRejectedSpoolFile);
    std::vector<std::string> kept = old.status.ok ? Lines(old.bytes) : std::vector<std::string>{};
    kept.insert(kept.end(), rejected.begin(), rejected.end());
    // Without the rejected file the lines stay where they are, in front of the others.
    if (!old.status.ok || !files_.Replace(kRejectedSpoolFile, Joined(kept)).ok) {
      left.insert(left.begin(), rejected.begin(), rejected.end());
    }
  }
  report.waiting = left.size();
  // The count alone does not show a change: with two waiting, one entered and the new one kept,
  // there are two again. Only a Drain that moved nothing skips the write.
  if (left.size() != before || !rejected.empty() || result) {
    IoStatus written = left.empty() ? files_.Remove(kResultSpoolFile)
                                    : files_.Replace(kResultSpoolFile, Joined(left));
    // Here the new result is neither in the database nor on disk, so this is reported as a loss.
    if (!written.ok && result && !report.entered) {
      report.status = IoStatus::Fail("Result not saved: the database failed (" + failure.error +
                                     ") and the spool cannot be written (" + written.error + ")");
      report.notice = report.status.error;
      return report;
    }
    // Otherwise the database has these results; a spool left longer only enters them again,
    // which their keys make harmless.
  }
  if (result && !report.entered) {
    report.notice = "The Hall of Fame cannot be written just now (" + failure.error +
                    "); this result waits and will be entered";
  }
  return report;
}

}  // namespace vondalix::server
