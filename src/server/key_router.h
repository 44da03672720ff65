#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "ui/key_source.h"

namespace vondalix::server {

// Who typed a key at a table: a participant's number, the host's being kHostTypist.
using Typist = int;
inline constexpr Typist kHostTypist = 0;

// The table's type-ahead, kept per typist. Keys typed while no prompt waits go into their
// typist's queue. When a prompt begins, every queue but its owner's is emptied; a prompt takes
// keys only from its owner's queue, and a key from anyone else is dropped with a note for that
// typist. At a Roll or NewAnte prompt, Esc leaves the game only when the host types it, at any
// seat's turn; a seat's own Esc there is dropped. So a key typed during one seat's pause can
// never answer another seat's prompt. Pure and single-threaded: the table calls it from its
// own thread.
class KeyRouter {
 public:
  // A prompt begins whose owner is `owner` (the typist who answers it). Dropped when the keys
  // that the console may hold from the prompt before were not the owner's.
  TypeAhead BeginPrompt(const PromptOwner& prompt, Typist owner);
  void EndPrompt();
  // A key from `typist`: queued for its prompt, or dropped with the note returned.
  std::optional<std::string> Arrive(Typist typist, Key key);
  // The next key that answers the prompt, if one is queued. Keys found in the queue that may
  // not answer it are dropped, with notes in `dropped`.
  std::optional<Key> Next();
  // The notes of keys dropped by BeginPrompt and Next since the last call, by typist.
  std::map<Typist, std::string> TakeNotes();

  bool InPrompt() const { return inPrompt_; }
  // The owner of the prompt that waits (or waited last).
  Typist owner() const { return owner_; }
  const PromptOwner& prompt() const { return prompt_; }

 private:
  struct Typed {
    std::uint64_t serial;
    Key key;
  };
  bool HostMayQuit() const;
  // Why `key` from `typist` may not answer the prompt, or nothing when it may.
  std::optional<std::string> Refusal(Typist typist, Key key) const;

  std::map<Typist, std::deque<Typed>> queues_;
  std::map<Typist, std::string> notes_;
  std::uint64_t serial_ = 0;
  bool inPrompt_ = false;
  PromptOwner prompt_{};
  Typist owner_ = kHostTypist;
  // The typist whose keys the console may still hold typed ahead, if any was taken.
  std::optional<Typist> consoleHolds_;
  bool consoleHoldsHostEsc_ = false;
};

// The notes a dropped key leaves on its typist's status line.
inline constexpr char kNotYourPrompt[] = "your key was dropped: the prompt is not yours";
inline constexpr char kEscOnlyFromHost[] =
    "your Esc was dropped: only the table's host can leave the game";
inline constexpr char kTypedAheadDropped[] =
    "the keys you typed ahead were dropped: the next prompt is not yours";

}  // namespace vondalix::server
