/*
 * Limits how often a key may act. A bucket holds time instead of tokens: its credit grows by one
 * per microsecond up to burst times refill, and one token costs refill. Queries work out the
 * credit for a given moment without storing it, while a take stores it before charging. The
 * limiter holds its mutex around each use of its map.
 */
#include "server/limits/token_bucket.h"

#include <algorithm>

namespace vondalix::server {

TokenBucket::TokenBucket(RateLimit limit, Micros now)
    : limit_{std::max(limit.burst, 1), std::max<Micros>(limit.refill, 1)},
      credit_(limit_.burst * limit_.refill),
      at_(now) {}

Micros TokenBucket::CreditAt(Micros now) const {
  // With burst 3 and refill 200, full is 600; taking 2 leaves 200, and 150 microseconds later the
  // credit is 350, which is one whole token.
  const Micros full = limit_.burst * limit_.refill;
  if (now <= at_) return credit_;
  return std::min(full, credit_ + (now - at_));
}

bool TokenBucket::TryTake(Micros now, int tokens) {
  const Micros credit = CreditAt(now);
  const Micros cost = tokens * limit_.refill;
  // The stored time never moves back, so a call with an older now cannot get the same microseconds
  // credited twice.
  at_ = std::max(at_, now);
  credit_ = credit;
  if (credit < cost) return false;
  credit_ -= cost;
  return true;
}

Micros TokenBucket::WaitFor(Micros now, int tokens) const {
  return std::max<Micros>(0, tokens * limit_.refill - CreditAt(now));
}

int TokenBucket::Available(Micros now) const {
  return static_cast<int>(CreditAt(now) / limit_.refill);
}

bool TokenBucket::Full(Micros now) const { return CreditAt(now) == limit_.burst * limit_.refill; }

RateLimiter::RateLimiter(RateLimit limit, Clock& clock, std::size_t maxKeys)
    : limit_(limit), clock_(clock), maxKeys_(std::max<std::size_t>(maxKeys, 1)) {}

void RateLimiter::ForgetFullBuckets(Micros now) {
  std::erase_if(buckets_, [now](const auto& entry) { return entry.second.Full(now); });
}

RateDecision RateLimiter::Take(const std::string& key, int tokens) {
  std::lock_guard hold(mutex_);
  const Micros now = clock_.Now();
  auto found = buckets_.find(key);
  if (found == buckets_.end()) {
    // The sweep visits every bucket, so it runs only when a new key finds the map full.
    if (buckets_.size() >= maxKeys_) ForgetFullBuckets(now);
    if (buckets_.size() >= maxKeys_) return {false, limit_.refill};
    found = buckets_.emplace(key, TokenBucket(limit_, now)).first;
  }
  if (found->second.TryTake(now, tokens)) return {};
  return {false, found->second.WaitFor(now, tokens)};
}

int RateLimiter::Available(const std::string& key) {
  std::lock_guard hold(mutex_);
  auto found = buckets_.find(key);
  return found == buckets_.end() ? limit_.burst : found->second.Available(clock_.Now());
}

void RateLimiter::Reset(const std::string& key) {
  std::lock_guard hold(mutex_);
  buckets_.erase(key);
}

std::size_t RateLimiter::KeysHeld() {
  std::lock_guard hold(mutex_);
  return buckets_.size();
}

}  // namespace vondalix::server
