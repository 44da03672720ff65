/*
 * Picks one of two folders by exact file name, defaulting to the host's.
 */
#include "server/host_files.h"

#include "store/hall_of_fame.h"

namespace vondalix::server {

FileSystem& HostFiles::For(const std::string& name) {
  if (name == kHallOfFameFile) return shared_;
  return host_;
}

}  // namespace vondalix::server
