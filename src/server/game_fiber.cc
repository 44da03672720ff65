#include "server/game_fiber.h"

#include <boost/context/protected_fixedsize_stack.hpp>
#include <exception>
#include <memory>
#include <utility>

// Set by the build under ThreadSanitizer (cmake/server.cmake), which this file then tells of
// each switch between stacks.
#ifdef VONDALIX_TSAN_FIBERS
#include <sanitizer/tsan_interface.h>
#endif

namespace vondalix::server {
namespace {

// The game's deepest calls are the database's (SQLite's parser), well within this; the pages are
// mapped as they are first touched, and a guard page below ends an overflow at once.
constexpr std::size_t kStackBytes = std::size_t{1} << 20;

void TellSwitchTo([[maybe_unused]] void* fiber) {
#ifdef VONDALIX_TSAN_FIBERS
  __tsan_switch_to_fiber(fiber, 0);
#endif
}

}  // namespace

GameFiber::GameFiber(std::function<void()> body) : body_(std::move(body)) {
#ifdef VONDALIX_TSAN_FIBERS
  sanitizerFiber_ = __tsan_create_fiber(0);
#endif
  game_ = boost::context::fiber(std::allocator_arg,
                                boost::context::protected_fixedsize_stack(kStackBytes),
                                [this](boost::context::fiber&& caller) {
                                  caller_ = std::move(caller);
                                  try {
                                    body_();
                                  } catch (...) {
                                    // The body keeps its own failures; one that escapes cannot
                                    // cross the switch.
                                    std::terminate();
                                  }
                                  done_ = true;
                                  TellSwitchTo(sanitizerCaller_);
                                  return std::move(caller_);
                                });
}

GameFiber::~GameFiber() {
#ifdef VONDALIX_TSAN_FIBERS
  __tsan_destroy_fiber(sanitizerFiber_);
#endif
}

void GameFiber::Resume() {
  if (done_) return;
#ifdef VONDALIX_TSAN_FIBERS
  sanitizerCaller_ = __tsan_get_current_fiber();
#endif
  TellSwitchTo(sanitizerFiber_);
  game_ = std::move(game_).resume();
}

void GameFiber::Suspend() {
  TellSwitchTo(sanitizerCaller_);
  caller_ = std::move(caller_).resume();
}

}  // namespace vondalix::server
