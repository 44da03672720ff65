#pragma once

#include <cstdio>
#include <cstdlib>

// Stops the fuzzer with a message when an invariant of the parser under test breaks; the
// fuzzer then keeps the input that broke it.
#define FUZZ_CHECK(condition, message)                                                      \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      (void)std::fprintf(stderr, "invariant broken: %s (%s, %s:%d)\n", message, #condition, \
                         __FILE__, __LINE__);                                               \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)
