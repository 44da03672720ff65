// A storm of random keys at the real program in a pseudo-terminal, on the fast clock: whatever
// comes, the game only ever ends cleanly, and it never writes a stray control code.
//
// The seed is printed at the start and with every failure; VONDALIX_STORM_SEED=<seed> plays the
// same storm again (the game's own dice still differ, so a failure may need a few tries).

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/fast_clock.h"
#include "e2e/game_driver.h"

namespace vondalix::e2e {
namespace {

// At least this many bytes are sent, and more until a key has ended the game at least once,
// up to kMostStormBytes; with VONDALIX_STORM_BYTES_ONLY set (the sanitizers' run, where the
// game is many times slower), exactly this many, and no end is asked for.
constexpr std::size_t kStormBytes = 20'000;
constexpr std::size_t kMostStormBytes = 200'000;
// After a burst the program gets this long without output to take it in, up to kMostGap:
// longer than the escape delay on the fast clock, so that bursts are read apart.
constexpr Millis kBurstGap{5};
constexpr Millis kMostGap{100};
// Before an Esc meant to leave the game, the game gets up to this long to reach a prompt where
// Esc leaves it (the keys before may have kept it busy), so that games end now and then.
constexpr Millis kMostWaitForLeavingPrompt{500};
// Past kStormBytes with no end yet, the game must also have stood still this long at that
// prompt (longer than its pauses on the fast clock), so that no key typed ahead answers it
// before the Esc; up to kMostWaitToEnd.
constexpr Millis kStillAtLeavingPrompt{80};
constexpr Millis kMostWaitToEnd{1500};
// Failures reported by the output check; the first few tell all.
constexpr int kProblemsShown = 5;

constexpr unsigned char kEsc = 0x1B;
// Bytes that interrupt, suspend or quit the program by design.
constexpr std::array<unsigned char, 3> kExcluded = {3, 26, 28};
// What the game reads most: its letters, digits, Enter, Esc, Backspace and a blank.
constexpr std::string_view kGameKeys = "nNcCpPqQyY0123456789 \r\r\x1b\x08\x7f";
// Keys of the common terminals, and a few things terminals send that are no keys at all.
constexpr std::array<std::string_view, 24> kSequences = {
    "\x1b[A",  "\x1b[B",  "\x1b[C",       "\x1b[D",        "\x1bOA",    "\x1bOD",
    "\x1b[H",  "\x1b[F",  "\x1b[1~",      "\x1b[4~",       "\x1b[2~",   "\x1b[3~",
    "\x1b[5~", "\x1b[6~", "\x1bOP",       "\x1b[15~",      "\x1b[24~",  "\x1b[1;5C",
    "\x1b[[A", "\x1bOM",  "\x1b[200~x\r", "\x1b[<0;10;5M", "\x1b[M !!", "\x1b[I",
};

// Checks what the program writes, byte by byte: below 32 only CR, LF, BS, HT, BEL and an ESC
// that begins a sequence libvterm's parser takes as a whole. An ESC that the parser drops
// (another ESC or a control byte cut its sequence short) leaves the count of ESC bytes ahead of
// the count of sequences for good; between reads, only the last sequence may be unfinished.
class OutputCheck {
 public:
  OutputCheck() : vt_(NewParser(this)) {}
  ~OutputCheck() { vterm_free(vt_); }
  OutputCheck(const OutputCheck&) = delete;
  OutputCheck& operator=(const OutputCheck&) = delete;

  void Feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == kEsc) ++escapes_;
      if (byte < 32 && !Allowed(byte)) {
        Problem("control byte " + std::to_string(byte) + " before \"" +
                Printable(bytes.substr(i + 1, 16)) + "\"");
      }
      tail_ = (tail_ + static_cast<char>(byte)).substr(tail_.size() >= 32 ? 1 : 0);
    }
    vterm_input_write(vt_, bytes.data(), bytes.size());
    ExpectUnfinishedAtMost(1);
  }

  // Once the program has ended, every ESC it wrote began a complete sequence.
  void ExpectAllFinished() {
    ExpectUnfinishedAtMost(0);
    vterm_free(vt_);
    vt_ = NewParser(this);
  }

 private:
  static VTerm* NewParser(OutputCheck* check) {
    VTerm* vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 1);
    vterm_parser_set_callbacks(vt, &kCallbacks, check);
    return vt;
  }

  void ExpectUnfinishedAtMost(std::uint64_t unfinished) {
    if (escapes_ <= sequences_ + unfinished) return;
    Problem("an ESC not taken as a sequence, in \"" + Printable(tail_) + "\"");
    escapes_ = sequences_;
  }

  static bool Allowed(unsigned char byte) {
    return byte == kEsc || byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t' ||
           byte == '\a';
  }

  static std::string Printable(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
      const auto byte = static_cast<unsigned char>(ch);
      out += byte >= 32 && byte < 127 ? std::string(1, ch) : "\\x" + ToHex(byte);
    }
    return out;
  }

  static std::string ToHex(unsigned char byte) {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    return {kDigits[byte >> 4], kDigits[byte & 15]};
  }

  void Problem(const std::string& text) {
    if (++problems_ <= kProblemsShown) ADD_FAILURE() << text;
  }

  static OutputCheck& Self(void* user) { return *static_cast<OutputCheck*>(user); }
  // The parser offers all it has; text is what comes before the next control byte.
  static int Text(const char* bytes, size_t length, void*) {
    std::size_t eaten = 0;
    while (eaten < length && static_cast<unsigned char>(bytes[eaten]) >= 32) ++eaten;
    return static_cast<int>(eaten);
  }
  static int Control(unsigned char, void*) { return 1; }
  static int Sequence(void* user) {
    ++Self(user).sequences_;
    return 1;
  }
  static int Escape(const char*, size_t, void* user) { return Sequence(user); }
  static int Csi(const char*, const long[], int, const char*, char, void* user) {
    return Sequence(user);
  }
  static int String(const char*, size_t, void* user) { return Sequence(user); }

  static constexpr VTermParserCallbacks kCallbacks = {
      .text = &Text,
      .control = &Control,
      .escape = &Escape,
      .csi = &Csi,
      .osc = &String,
      .dcs = &String,
      .resize = nullptr,
  };

  VTerm* vt_;
  std::uint64_t escapes_ = 0;
  std::uint64_t sequences_ = 0;
  std::string tail_;  // the last bytes written, for the report
  int problems_ = 0;
};

struct Burst {
  std::string bytes;
  bool escThenN = false;  // a lone Esc, to be followed a moment later by N
};

// The random keys, in bursts.
class Storm {
 public:
  explicit Storm(std::uint64_t seed) : random_(seed) {}

  Burst Next() {
    const int kind = Between(0, 99);
    if (kind < 4) return {Keys(Between(1024, 4096))};  // a paste
    if (kind < 14) return {"\x1b", true};
    if (kind < 34) return {std::string(AnySequence())};
    if (kind < 42) return {RandomSequence()};
    return {Keys(Between(1, 24))};
  }

  std::string N() { return Between(0, 1) == 0 ? "n" : "N"; }

 private:
  template <typename Number>
  Number Between(Number low, Number high) {
    return std::uniform_int_distribution<Number>(low, high)(random_);
  }
  std::string_view AnySequence() {
    return kSequences[Between(std::size_t{0}, kSequences.size() - 1)];
  }

  // Half the game's own keys, half any byte but the excluded ones.
  std::string Keys(int count) {
    std::string keys;
    while (static_cast<int>(keys.size()) < count) {
      if (Between(0, 1) == 0) {
        keys += kGameKeys[Between(std::size_t{0}, kGameKeys.size() - 1)];
        continue;
      }
      const auto byte = static_cast<unsigned char>(Between(0, 255));
      if (std::find(kExcluded.begin(), kExcluded.end(), byte) == kExcluded.end()) {
        keys += static_cast<char>(byte);
      }
    }
    return keys;
  }

  // ESC [ with random parameters and any final byte, or a known key cut short.
  std::string RandomSequence() {
    if (Between(0, 1) == 0) {
      const std::string_view key = AnySequence();
      return std::string(key.substr(0, Between(std::size_t{1}, key.size() - 1)));
    }
    std::string sequence = "\x1b[";
    for (int i = Between(0, 6); i > 0; --i) sequence += "0123456789;?"[Between(0, 11)];
    sequence += static_cast<char>(Between(0x40, 0x7E));
    return sequence;
  }

  std::mt19937_64 random_;
};

std::uint64_t StormSeed() {
  if (const char* given = std::getenv("VONDALIX_STORM_SEED"); given != nullptr && *given != '\0') {
    return std::strtoull(given, nullptr, 10);
  }
  return std::random_device{}();
}

TEST(StormTest, RandomKeysEndTheGameOnlyCleanlyAndNoStrayControlCodeIsWritten) {
  const std::vector<std::string> fastClock = FastClockEnvironment();
  if (fastClock.empty()) GTEST_SKIP() << "libfaketime is not installed";
  const std::uint64_t seed = StormSeed();
  std::cout << "storm seed: VONDALIX_STORM_SEED=" << seed << std::endl;
  SCOPED_TRACE("storm seed: VONDALIX_STORM_SEED=" + std::to_string(seed));
  RecordProperty("seed", std::to_string(seed));

  Storm storm(seed);
  ScratchDir dir;
  OutputCheck output;
  // Whether the program wrote its end's screen ("GAME OVER." or the Hall of Fame) since it
  // started: bytes the storm sends after the end are echoed by the terminal and may scroll it
  // off the screen before the end is seen.
  bool endWritten = false;
  std::string lastWritten;
  const auto Start = [&] {
    endWritten = false;
    lastWritten.clear();
    auto session = std::make_unique<PtySession>(SessionOptions{
        .argv = {"/bin/sh", "-c", std::string(kModesScript), VONDALIX_BINARY},
        .workDir = dir.path(),
        .rows = 25,
        .cols = 80,
        .extraEnv = fastClock,
    });
    session->WatchOutput([&](std::string_view bytes) {
      output.Feed(bytes);
      lastWritten += bytes;
      if (lastWritten.find(kGameOver) != std::string::npos ||
          lastWritten.find("HALL OF FAME") != std::string::npos) {
        endWritten = true;
      }
      // Enough to find either text across two reads.
      if (lastWritten.size() > 64) lastWritten.erase(0, lastWritten.size() - 64);
    });
    return session;
  };

  // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before the game starts.
  const bool endNeeded = std::getenv("VONDALIX_STORM_BYTES_ONLY") == nullptr;
  std::unique_ptr<PtySession> game = Start();
  std::size_t sent = 0;
  int gamesEnded = 0;
  const auto atLeavingPrompt = [](const VirtualTerminal& screen) {
    const Prompt prompt = ClassifyPrompt(screen).prompt;
    return prompt == Prompt::kRoll || prompt == Prompt::kNewAnte;
  };
  while (sent < kStormBytes || (endNeeded && gamesEnded == 0 && sent < kMostStormBytes)) {
    Burst burst = storm.Next();
    if (sent < kStormBytes) burst.bytes.resize(std::min(burst.bytes.size(), kStormBytes - sent));
    if (burst.escThenN) {
      const bool ending = sent >= kStormBytes;
      game->WaitUntil(atLeavingPrompt, ending
                                           ? Within(kMostWaitToEnd).Settled(kStillAtLeavingPrompt)
                                           : Within(kMostWaitForLeavingPrompt).Settled(kBurstGap));
    }
    game->Send(burst.bytes);
    sent += burst.bytes.size();
    game->WaitQuiet(kBurstGap, kMostGap);
    if (burst.escThenN && !game->Exited()) {
      game->Send(storm.N());
      ++sent;
      game->WaitQuiet(kBurstGap, kMostGap);
    }
    if (!game->Exited()) continue;

    // A key ended the game: the menu's Q and the save question leave "GAME OVER." on the
    // screen, Play Again's N the Hall of Fame.
    ASSERT_EQ(game->WaitExit(), 0) << game->Describe();
    ASSERT_EQ(dir.Read("exit-status"), "0\n") << "after " << sent << " bytes\n" << game->Describe();
    ASSERT_TRUE(dir.Read("stty-before").has_value());
    EXPECT_EQ(dir.Read("stty-before"), dir.Read("stty-after")) << "after " << sent << " bytes";
    EXPECT_TRUE(endWritten) << game->Describe();
    output.ExpectAllFinished();
    ++gamesEnded;
    for (const char* file : {"exit-status", "stty-before", "stty-after"}) {
      std::filesystem::remove(dir.path() / file);
    }
    game = Start();
  }
  game->WaitQuiet(kMostGap, Millis{1000});
  std::cout << "storm: " << sent << " bytes, " << gamesEnded << " games ended" << std::endl;
  RecordProperty("bytes", static_cast<int>(sent));
  RecordProperty("gamesEnded", gamesEnded);
  EXPECT_GE(sent, kStormBytes);
  if (endNeeded) {
    EXPECT_GE(gamesEnded, 1) << "no key ended the game in " << sent << " bytes";
  }
}

}  // namespace
}  // namespace vondalix::e2e
