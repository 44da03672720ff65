#pragma once

#include <string>

#include "store/file_system.h"
#include "ui/console.h"

namespace vondalix {

// Another game holds a file's lock for a few milliseconds; one holding it for a minute is
// stuck, and the caller then goes on without it.
inline constexpr Micros kLockPatience = 60'000'000;

// Tries for the lock on `name` until it is taken, fails, or has been busy for kLockPatience,
// waiting in the console's own wait between tries, so that the screen shows and the program
// stays responsive (and an end of the program can come out of the wait). After a second of
// waiting, `notice` stands on row 11 until the wait is over.
LockResult WaitForLock(Console& console, FileSystem& files, const std::string& name,
                       const std::string& notice);

}  // namespace vondalix
