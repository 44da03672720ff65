#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ui/clock.h"

namespace vondalix::server {

// `burst` tokens at most, and one more every `refill` microseconds.
struct RateLimit {
  int burst = 1;
  Micros refill = 1'000'000;
  bool operator==(const RateLimit&) const = default;
};

// A token bucket, full at the start. Exact: it counts in microseconds of refill, not in
// fractions of a token.
class TokenBucket {
 public:
  TokenBucket(RateLimit limit, Micros now);

  // Takes `tokens` when that many are there; otherwise takes none.
  bool TryTake(Micros now, int tokens = 1);
  // Until `tokens` are there: 0 when they are now.
  Micros WaitFor(Micros now, int tokens = 1) const;
  // Whole tokens there now.
  int Available(Micros now) const;
  // Full again: as good as a new bucket.
  bool Full(Micros now) const;

 private:
  Micros CreditAt(Micros now) const;

  RateLimit limit_;
  Micros credit_;  // tokens times `refill`, at most burst times `refill`
  Micros at_;      // when the credit was counted
};

struct RateDecision {
  bool allowed = true;
  Micros retryAfter = 0;  // when refused: until a token is there
};

// One bucket per key (an address, an account), on the clock given. A bucket that has filled
// up again is forgotten, which changes nothing; while `maxKeys` buckets are all in use a new
// key is refused, so that a flood of keys cannot eat the memory. Safe to share between threads.
class RateLimiter {
 public:
  RateLimiter(RateLimit limit, Clock& clock, std::size_t maxKeys = 100'000);

  RateDecision Take(const std::string& key, int tokens = 1);
  // Whole tokens there for the key now.
  int Available(const std::string& key);
  // Gives the key a full bucket again (a right password, say).
  void Reset(const std::string& key);
  std::size_t KeysHeld();

 private:
  void ForgetFullBuckets(Micros now);

  RateLimit limit_;
  Clock& clock_;
  std::size_t maxKeys_;
  std::mutex mutex_;
  std::unordered_map<std::string, TokenBucket> buckets_;
};

}  // namespace vondalix::server
