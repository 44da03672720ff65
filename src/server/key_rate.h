#pragma once

#include <algorithm>

#include "ui/clock.h"

namespace vondalix::server {

// The limit on one connection's keys: `perSecond` keys a second (a burst of as many), more are
// dropped; a connection that stays at the limit for `closeAfter` is closed. Pure: it is given
// the time.
class KeyRate {
 public:
  enum class Verdict { Taken, Dropped, Close };
  KeyRate(double perSecond, Micros closeAfter)
      : perSecond_(perSecond), closeAfter_(closeAfter), tokens_(perSecond) {}

  Verdict Key(Micros now) {
    if (started_) {
      tokens_ = std::min(perSecond_, tokens_ + perSecond_ * static_cast<double>(now - last_) / 1e6);
    }
    started_ = true;
    last_ = now;
    // A second without a dropped key ends a stretch at the limit.
    if (limitedSince_ >= 0 && now - lastDropped_ > 1'000'000) limitedSince_ = -1;
    if (tokens_ >= 1) {
      tokens_ -= 1;
      return Verdict::Taken;
    }
    if (limitedSince_ < 0) limitedSince_ = now;
    lastDropped_ = now;
    return now - limitedSince_ >= closeAfter_ ? Verdict::Close : Verdict::Dropped;
  }

 private:
  double perSecond_;
  Micros closeAfter_;
  double tokens_;
  bool started_ = false;
  Micros last_ = 0;
  Micros limitedSince_ = -1;
  Micros lastDropped_ = 0;
};

}  // namespace vondalix::server
