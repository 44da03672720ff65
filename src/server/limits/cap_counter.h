#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vondalix::server {

// Counts what each key holds at once (connections of an address, tables of an account,
// watchers of a table) up to a cap. A slot is given back when it is destroyed. Safe to share
// between threads; it must outlive its slots.
class CapCounter {
 public:
  explicit CapCounter(int cap) : cap_(cap) {}

  class Slot {
   public:
    Slot(CapCounter& counter, std::string key) : counter_(&counter), key_(std::move(key)) {}
    Slot(Slot&& other) noexcept
        : counter_(std::exchange(other.counter_, nullptr)), key_(std::move(other.key_)) {}
    Slot& operator=(Slot&&) = delete;
    Slot(const Slot&) = delete;
    ~Slot() {
      if (counter_ != nullptr) counter_->Release(key_);
    }

   private:
    CapCounter* counter_;
    std::string key_;
  };

  // A slot, or nothing when the key holds `cap` already.
  std::optional<Slot> Acquire(const std::string& key) {
    std::lock_guard hold(mutex_);
    int& held = held_[key];
    if (held >= cap_) {
      if (held == 0) held_.erase(key);
      return std::nullopt;
    }
    ++held;
    return std::optional<Slot>(std::in_place, *this, key);
  }
  int Held(const std::string& key) {
    std::lock_guard hold(mutex_);
    auto found = held_.find(key);
    return found == held_.end() ? 0 : found->second;
  }
  int cap() const { return cap_; }

 private:
  void Release(const std::string& key) {
    std::lock_guard hold(mutex_);
    auto found = held_.find(key);
    if (found != held_.end() && --found->second <= 0) held_.erase(found);
  }

  const int cap_;
  std::mutex mutex_;
  std::map<std::string, int> held_;
};

}  // namespace vondalix::server
