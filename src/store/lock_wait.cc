/*
 * Polls a file's lock in a loop of try, check of the elapsed time and console wait, drawing a
 * notice once the wait grows long and blanking it at the end.
 */
#include "store/lock_wait.h"

#include "ui/colours.h"

namespace vondalix {
namespace {

constexpr Micros kLockRetryInterval = 50'000;
constexpr Micros kLockNoticeAfter = 1'000'000;
constexpr int kNoticeRow = 11;
constexpr std::size_t kNoticeWidth = 79;

void PutAt(Console& console, const std::string& text) {
  console.MoveCursor(kNoticeRow, 1);
  console.PutText(text);
  console.NewLine();
}

// Written and told, for a host that says the game instead of drawing it.
void PutNotice(Console& console, std::string text) {
  // Cut to the width of the blanks that later erase it, so that no tail of a long notice stays on
  // the row.
  if (text.size() > kNoticeWidth) text.resize(kNoticeWidth);
  PutAt(console, text);
  console.Tell(event::Notice{text});
}

}  // namespace

LockResult WaitForLock(Console& console, FileSystem& files, const std::string& name,
                       const std::string& notice) {
  const Micros start = console.Now();
  bool noticeShown = false;
  for (;;) {
    LockResult lock = files.TryLockExclusive(name);
    const Micros waited = console.Now() - start;
    // Tested after the try, so a wait that runs out still returns the last try's result, with its
    // state Busy.
    if (lock.state != LockState::Busy || waited >= kLockPatience) {
      if (noticeShown) PutAt(console, std::string(kNoticeWidth, ' '));
      return lock;
    }
    if (!noticeShown && waited >= kLockNoticeAfter) {
      console.SetColour(kCyan);
      PutNotice(console, notice);
      noticeShown = true;
    }
    console.WaitUntil(console.Now() + kLockRetryInterval);
  }
}

}  // namespace vondalix
