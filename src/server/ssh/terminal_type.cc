#include "server/ssh/terminal_type.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "common/grid_fit.h"
#include "common/palette.h"
#include "ui/screen.h"

// The curses headers come last: they define macros with common names.
#define NCURSES_NOMACROS 1
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace vondalix::server {
namespace {

// The terminfo library reads an entry into its one current terminal, and works out
// parameterised strings in one buffer of its own: one reader at a time in the process.
std::mutex& TerminfoMutex() {
  static std::mutex mutex;
  return mutex;
}

// The first character must be a letter or digit, so "../x" and "-a" fail, and a slash fails
// anywhere. The casts matter because isalnum is undefined for negative char values.
bool PlainName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  if (std::isalnum(static_cast<unsigned char>(name.front())) == 0) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '+' ||
           c == '_';
  });
}

std::string String(const char* capability) {
  char* value = tigetstr(capability);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (char*)-1 is how terminfo says "not a string".
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return WithoutPadding(value);
}

// tigetflag gives -1 for a name that is not a boolean capability, so only a positive result counts
// as set.
bool Flag(const char* capability) { return tigetflag(capability) > 0; }

// Reads `entry` into a type; nullopt when terminfo has no such entry. Holds the terminfo lock.
std::optional<TerminalType> Read(const std::string& entry) {
  TERMINAL* const previous = set_curterm(nullptr);
  int error = 0;
  // With an error pointer given, setupterm returns ERR for a missing entry; with a null one it
  // would print a message and exit the process.
  if (setupterm(entry.c_str(), STDERR_FILENO, &error) != OK) {
    set_curterm(previous);
    return std::nullopt;
  }
  TerminalType type;
  type.entry = entry;
  const std::string address = String("cup");
  type.addressable = !address.empty();
  type.colours = std::max(tigetnum("colors"), 0);
  type.autoMargins = Flag("am");
  type.eatsNewline = Flag("xenl");
  type.clear = String("clear");
  type.sgr0 = String("sgr0");
  type.bold = String("bold");
  type.reverse = String("rev");
  type.ringBell = String("bel");
  type.hideCursor = String("civis");
  type.showCursor = String("cnorm");
  type.enterScreen = String("smcup");
  type.leaveScreen = String("rmcup");
  type.marginsOff = String("rmam");
  type.marginsOn = String("smam");
  type.toStatus = String("tsl");
  type.fromStatus = String("fsl");
  type.statusLine = Flag("hs") && !type.toStatus.empty() && !type.fromStatus.empty();
  type.titleByOsc = TakesBrightCodes(ColourEnvironment{entry.c_str()});
  if (type.addressable) {
    // One row more than the grid, for the status row. cup takes zero-based positions, so these
    // loops start at 0.
    type.moves.reserve(std::size_t{kRows + 1} * kColumns);
    for (int row = 0; row <= kRows; ++row)
      for (int column = 0; column < kColumns; ++column)
        type.moves.push_back(WithoutPadding(tiparm(address.c_str(), row, column)));
  }
  // Frees the entry just read, so every string must have been copied by now.
  del_curterm(cur_term);
  set_curterm(previous);
  return type;
}

}  // namespace

// Nothing checks the range, and `moves` is empty unless the type is addressable. Row 2, column 1
// gives index kColumns, built above from row 1, column 0.
const std::string& TerminalType::Move(int row, int column) const {
  return moves[static_cast<std::size_t>(row - 1) * kColumns + (column - 1)];
}

ColourDepth DepthForClient(const TerminalType& type, std::string_view term,
                           std::string_view colorTerm, std::string_view setting) {
  const std::string termText(term);
  const std::string colorTermText(colorTerm);
  const std::string settingText(setting);
  const ColourEnvironment environment{termText.c_str(), colorTermText.c_str(), nullptr,
                                      settingText.c_str()};
  return ChooseColourDepth(type.colours, environment).depth;
}

TypeLookup TerminalTypes::Get(std::string_view name) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (auto found = types_.find(name); found != types_.end()) return {found->second, true};
  // Always taken after mutex_; keep that order.
  const std::lock_guard<std::mutex> terminfo(TerminfoMutex());
  if (PlainName(name)) {
    if (std::optional<TerminalType> type = Read(std::string(name))) {
      auto shared = std::make_shared<const TerminalType>(std::move(*type));
      types_.emplace(std::string(name), shared);
      return {shared, true};
    }
  }
  if (!standIn_) {
    std::optional<TerminalType> type = Read(std::string(kStandInType));
    standIn_ = std::make_shared<const TerminalType>(type ? std::move(*type) : TerminalType{});
  }
  return {standIn_, false};
}

}  // namespace vondalix::server
