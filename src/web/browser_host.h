#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/end_keeper.h"
#include "store/file_system.h"
#include "store/hall_of_fame.h"
#include "ui/clock.h"
#include "ui/key_source.h"
#include "ui/narration.h"
#include "ui/screen.h"
#include "ui/tone_sink.h"

namespace vondalix::web {

// The machine of a browser page, as the core sees it. Every class is a thin bridge to the
// page's script (page/page.js, the object VondalixPage), which owns the DOM, the keyboard
// events, WebAudio and localStorage.

// The page's monotonic clock (performance.now) and the local time of day.
class PageClock final : public Clock {
 public:
  Micros Now() override;
  Micros TimeOfDay() override;
};

// Keys from the page's keydown events. A wait suspends the program (ASYNCIFY) until a key
// comes or the deadline's one timer fires; a key wait without a deadline sets no timer.
class PageKeys final : public KeySource {
 public:
  std::optional<Key> WaitKey(std::optional<Micros> deadline) override;
};

// Hands the grid to the page, which redraws the rows that changed.
class PageScreen final : public ScreenPresenter {
 public:
  void Present(const Screen& screen) override;
};

// The narrated lines for the page's live region, which a screen reader announces: the lines
// of a batch go out together as one text, in order, and no text is changed once handed over.
// A question is its prompt; its answer is not added, since the screen reader's own key echo
// speaks what is typed.
class PageReader final : public NarrationSink {
 public:
  void SayLine(std::string_view line) override;
  void OpenLine(std::string_view prompt) override;
  void Echo(std::string_view /*typed*/) override {}
  void Unecho() override {}
  void EndLine() override {}
  void EndBatch() override;

 private:
  void Add(std::string_view line);
  std::string batch_;  // code page 437 lines, each ended by a line feed
};

// Whether the page's "Screen reader keys" switch is on: F2 and F3 (the narrated mode's reserved
// keys) are the narrator's only while it is, as NarratedKeys asks when one is taken.
bool ReaderKeysOn();

// Tones for the page's WebAudio voice, placed on its clock.
class PageTones final : public ToneSink {
 public:
  void Play(const ScheduledTone& tone) override;
};

// The three files in localStorage, each a whole value, byte for byte. A write that storage
// refuses fails ("the browser's storage is full"), as a full disk does in the terminal; where
// storage is blocked the files read as empty and no write is kept; the page says why, once.
// A value over 1 MB cannot be read ("File too large"), as the terminal's files.
// The Hall of Fame lock is a navigator.locks lock, shared by every tab of the site.
class PageStorage final : public FileSystem {
 public:
  ReadResult Read(const std::string& name) override;
  IoStatus CreateIfMissing(const std::string& name) override;
  IoStatus Replace(const std::string& name, const Bytes& bytes) override;
  IoStatus Remove(const std::string& name) override;
  LockResult TryLockExclusive(const std::string& name) override;
};

// Gives the page what a closed tab must store at once (on pagehide): the game in progress,
// or a decided game's result, which the page keeps pending under a key of this tab's own.
// The pending results of every tab are listed and removed here for the Hall of Fame.
class PageEndKeeper final : public EndKeeper, public PendingResults {
 public:
  void Hold(std::vector<HeldFile> files) override;
  std::vector<PendingResult> List() override;
  void Remove(const std::vector<std::string>& keys) override;
  std::optional<std::string> OwnKey() override;

 private:
  std::vector<HeldFile> held_;
};

}  // namespace vondalix::web
