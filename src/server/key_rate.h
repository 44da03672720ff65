#pragma once

#include <optional>

#include "server/limits/token_bucket.h"
#include "ui/clock.h"

namespace vondalix::server {

// The limit on one connection's keys: a token bucket of `limit` (a burst, then one key every
// refill), more are dropped; a connection that stays at the limit for `closeAfter` is closed.
// Pure: it is given the time.
class KeyRate {
 public:
  enum class Verdict { Taken, Dropped, Close };
  KeyRate(RateLimit limit, Micros closeAfter) : limit_(limit), closeAfter_(closeAfter) {}

  Verdict Key(Micros now) {
    if (!bucket_) bucket_.emplace(limit_, now);
    // A second without a dropped key ends a stretch at the limit.
    if (limitedSince_ >= 0 && now - lastDropped_ > 1'000'000) limitedSince_ = -1;
    if (bucket_->TryTake(now)) return Verdict::Taken;
    if (limitedSince_ < 0) limitedSince_ = now;
    lastDropped_ = now;
    return now - limitedSince_ >= closeAfter_ ? Verdict::Close : Verdict::Dropped;
  }

 private:
  RateLimit limit_;
  Micros closeAfter_;
  std::optional<TokenBucket> bucket_;  // full at the first key
  Micros limitedSince_ = -1;
  Micros lastDropped_ = 0;
};

}  // namespace vondalix::server
