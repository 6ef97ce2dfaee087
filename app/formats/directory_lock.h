// One capture at a time in a directory.
//
// Two captures into one directory would remove each other's files and mix
// their frames. The directory itself is locked (flock) while a capture
// writes into it: the kernel lets go of the lock when the process ends,
// however it ends, so a killed capture leaves nothing that blocks the next,
// and no lock file is added to the directory.
#pragma once

#include <string>

namespace orvane {

class DirectoryLock {
 public:
  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();

  // Empty when DIR is now this object's, else why not: another process holds
  // it, or DIR cannot be opened.
  std::string acquire(const std::string& dir);

 private:
  int fd_ = -1;
};

}  // namespace orvane
