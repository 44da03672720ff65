#include "server/key_router.h"

#include <utility>

namespace vondalix::server {
namespace {

// What one queue may hold; a longer burst loses the rest, as the console's type-ahead does.
constexpr std::size_t kMaxQueued = 4096;

constexpr bool IsEscape(Key key) { return key.Is(static_cast<char>(keys::kEscape)); }

}  // namespace

bool KeyRouter::HostMayQuit() const {
  return prompt_.prompt == Prompt::Roll || prompt_.prompt == Prompt::NewAnte;
}

std::optional<std::string> KeyRouter::Refusal(Typist typist, Key key) const {
  if (HostMayQuit() && IsEscape(key)) {
    if (typist == kHostTypist) return std::nullopt;
    return kEscOnlyFromHost;
  }
  if (typist == owner_) return std::nullopt;
  return kNotYourPrompt;
}

TypeAhead KeyRouter::BeginPrompt(const PromptOwner& prompt, Typist owner) {
  prompt_ = prompt;
  owner_ = owner;
  inPrompt_ = true;
  for (auto& [typist, queue] : queues_) {
    if (typist == owner_) continue;
    // The host's Esc typed ahead still leaves the game at a prompt where it may.
    const bool keepEscapes = typist == kHostTypist && HostMayQuit();
    bool dropped = false;
    std::deque<Typed> kept;
    for (const Typed& typed : queue) {
      if (keepEscapes && IsEscape(typed.key)) {
        kept.push_back(typed);
      } else {
        dropped = true;
      }
    }
    queue = std::move(kept);
    if (dropped) notes_[typist] = kTypedAheadDropped;
  }
  const bool othersHeld = (consoleHolds_ && *consoleHolds_ != owner_) ||
                          (consoleHoldsHostEsc_ && owner_ != kHostTypist);
  // Kept, the console's keys stay the owner's; dropped, it holds none.
  if (!othersHeld) return TypeAhead::Kept;
  consoleHolds_.reset();
  consoleHoldsHostEsc_ = false;
  return TypeAhead::Dropped;
}

void KeyRouter::EndPrompt() { inPrompt_ = false; }

std::optional<std::string> KeyRouter::Arrive(Typist typist, Key key) {
  if (inPrompt_) {
    if (std::optional<std::string> refused = Refusal(typist, key)) return refused;
  }
  std::deque<Typed>& queue = queues_[typist];
  if (queue.size() < kMaxQueued) queue.push_back({serial_++, key});
  return std::nullopt;
}

std::optional<Key> KeyRouter::Next() {
  if (!inPrompt_) return std::nullopt;
  for (;;) {
    // The earliest key of the owner's queue and of the host's, where the host may quit.
    std::deque<Typed>* from = nullptr;
    Typist typist = owner_;
    if (auto owned = queues_.find(owner_); owned != queues_.end() && !owned->second.empty())
      from = &owned->second;
    if (HostMayQuit() && owner_ != kHostTypist) {
      auto host = queues_.find(kHostTypist);
      if (host != queues_.end() && !host->second.empty() &&
          (from == nullptr || host->second.front().serial < from->front().serial)) {
        from = &host->second;
        typist = kHostTypist;
      }
    }
    if (from == nullptr) return std::nullopt;
    const Key key = from->front().key;
    from->pop_front();
    if (std::optional<std::string> refused = Refusal(typist, key)) {
      notes_[typist] = *refused;
      continue;
    }
    if (typist == owner_) {
      consoleHolds_ = owner_;
    } else {
      consoleHoldsHostEsc_ = true;
    }
    return key;
  }
}

std::map<Typist, std::string> KeyRouter::TakeNotes() { return std::exchange(notes_, {}); }

}  // namespace vondalix::server
