#include "app/formats/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane {

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) close(fd_);
}

std::string DirectoryLock::acquire(const std::string& dir) {
#ifdef __EMSCRIPTEN__
  // The node build's file system has no locks to take (emscripten's flock
  // does nothing); there DIR is not guarded.
  (void)dir;
  return {};
#else
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  // Not waiting: the other capture may run for minutes.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? "another capture is writing into it" : std::strerror(error);
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return {};
#endif
}

}  // namespace orvane
