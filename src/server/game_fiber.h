#pragma once

#include <boost/context/fiber.hpp>
#include <functional>

namespace vondalix::server {

// A game's own stack, run by whichever thread resumes it: it runs until it suspends itself (at a
// wait of the game) or its body returns. So a table's game is a fiber, not a thread: thousands
// of tables need only a few threads, and a key resumes its game without waking a thread of its
// own. Resume and Suspend alternate: one thread at a time resumes a fiber (the table's strand),
// and only the fiber's own body suspends it.
class GameFiber {
 public:
  explicit GameFiber(std::function<void()> body);
  ~GameFiber();
  GameFiber(const GameFiber&) = delete;
  GameFiber& operator=(const GameFiber&) = delete;

  // Runs the body from where it last suspended; returns once it suspends again or has ended.
  void Resume();
  // From within the body: back to the Resume that ran it.
  void Suspend();
  bool Done() const { return done_; }

 private:
  std::function<void()> body_;
  boost::context::fiber game_;    // the body's continuation while it is suspended
  boost::context::fiber caller_;  // the resumer's continuation while the body runs
  bool done_ = false;
  // ThreadSanitizer's records of the body's stack and of its resumer's, in a build with it.
  void* sanitizerFiber_ = nullptr;
  void* sanitizerCaller_ = nullptr;
};

}  // namespace vondalix::server
