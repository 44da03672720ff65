#pragma once

#include <string>
#include <utility>

#include "posix/posix_file_system.h"
#include "store/file_system.h"

namespace vondalix::server {

// A table's files: the display setting and the saved game are its host's, in the host's
// folder; the Hall of Fame is the server's, one file for every table, written under its lock
// (a lock that two tables of one server contend for as two games do).
class HostFiles final : public FileSystem {
 public:
  HostFiles(std::string hostFolder, std::string dataFolder)
      : host_(std::move(hostFolder)), shared_(std::move(dataFolder)) {}
  ReadResult Read(const std::string& name) override { return For(name).Read(name); }
  IoStatus CreateIfMissing(const std::string& name) override {
    return For(name).CreateIfMissing(name);
  }
  IoStatus Replace(const std::string& name, const Bytes& bytes) override {
    return For(name).Replace(name, bytes);
  }
  IoStatus Remove(const std::string& name) override { return For(name).Remove(name); }
  LockResult TryLockExclusive(const std::string& name) override {
    return For(name).TryLockExclusive(name);
  }
  IoStatus ProbeWritable() override { return host_.ProbeWritable(); }

 private:
  FileSystem& For(const std::string& name);
  PosixFileSystem host_;
  PosixFileSystem shared_;
};

}  // namespace vondalix::server
