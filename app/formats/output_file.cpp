/*
 * Writes a file under a random temporary name beside its final path and moves it there on
 * commit(). An object holds at most one open file: create() starts it, the writes need it open,
 * and commit() or discard() ends it. A failed write leaves the file open, so the caller can still
 * truncate and commit what is whole. temporary_ is set only while a file of that name is this
 * object's to remove.
 */
#include "app/formats/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace orvane {

namespace {

constexpr char temporarySuffix[] = ".part";
constexpr size_t temporaryTagDigits = 8;

// ".<final name>.<8 hex digits>.part": hidden, and never a name the program
// writes for good, so a cleanup can tell it from a finished file.
std::string temporaryPathFor(const std::string& path, uint32_t tag) {
  // The folder keeps its slash, so "out/audio.wav" with tag 0x1a2b becomes
  // "out/.audio.wav.00001a2b.part". Staying in the same folder lets rename() replace the final
  // name in one step.
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char hex[temporaryTagDigits + 1];
  std::snprintf(hex, sizeof hex, "%08x", tag);
  return folder + "." + name + "." + hex + temporarySuffix;
}

}  // namespace

std::string fileError(const char* what, const std::string& path, int errorNumber) {
  return std::string("cannot ") + what + " " + path + ": " + std::strerror(errorNumber);
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(const char* what, int errorNumber) {
  // Later errors are often only the result of the first, so that one is kept until the next
  // create(). The return value lets callers report and fail in one statement.
  if (error_.empty()) {
    error_ = fileError(what, path_, errorNumber);
    errorNumber_ = errorNumber;
  }
  return false;
}

bool OutputFile::create(const std::string& path) {
  // Reusing the object removes an earlier file that was not committed.
  discard();
  path_ = path;
  error_.clear();
  errorNumber_ = 0;
  size_ = 0;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = temporaryPathFor(path, static_cast<uint32_t>(random()));
    // O_EXCL: never an existing file, nor a symlink planted under the name.
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    // Only a name already taken is worth another tag; any other error would meet the next name as
    // well.
    if (errno != EEXIST) break;
  }
  // Saved before anything else can change errno. The name is then cleared because the file under
  // it, if there is one, belongs to someone else and discard() must not remove it.
  const int error = errno;
  temporary_.clear();
  return fail("write", error);
}

bool OutputFile::write(std::span<const uint8_t> bytes) {
  if (fd_ < 0) return fail("write", EBADF);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    // A short count is the file system running out; the next call says why.
    size_ += static_cast<uint64_t>(n);
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

bool OutputFile::writeAt(uint64_t offset, std::span<const uint8_t> bytes) {
  if (fd_ < 0) return fail("write", EBADF);
  while (!bytes.empty()) {
    // pwrite() leaves the descriptor's own offset alone, so the next write() still appends at the
    // end, and size_ stays as it is.
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    offset += static_cast<uint64_t>(n);
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

bool OutputFile::truncate(uint64_t size) {
  if (fd_ < 0) return fail("write", EBADF);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return fail("write", errno);
  // write() appends at the descriptor's offset, which ftruncate leaves alone.
  if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) return fail("write", errno);
  size_ = size;
  return true;
}

bool OutputFile::commit() {
  if (fd_ < 0) return fail("write", EBADF);
  const int fd = fd_;
  // Given up before close(), whatever that returns, so that discard() cannot close the same number
  // again after it has gone to another file.
  fd_ = -1;
  // close() is where some file systems (NFS) report a failed write.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return fail("write", error);
  }
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return fail("rename into", error);
  }
  // The name no longer exists after the rename; with it cleared, the destructor has nothing to
  // unlink.
  temporary_.clear();
  return true;
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

std::string writeWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
  OutputFile file;
  // The first step that fails skips the rest, and the destructor removes what was written.
  if (file.create(path) && file.write(bytes) && file.commit()) return {};
  return file.error();
}

bool isTemporaryName(const std::string& fileName, std::string* finalName) {
  constexpr size_t suffix = sizeof temporarySuffix - 1;
  // "." + at least one character + "." + tag + suffix
  if (fileName.size() < 3 + temporaryTagDigits + suffix || fileName[0] != '.') return false;
  if (fileName.compare(fileName.size() - suffix, suffix, temporarySuffix) != 0) return false;
  // The dot before the tag. In ".a.0123abcd.part", at 16 characters the shortest name accepted, it
  // is at 16 - 5 - 8 - 1 = 2, which leaves "a" as the final name.
  const size_t dot = fileName.size() - suffix - temporaryTagDigits - 1;
  if (fileName[dot] != '.') return false;
  for (size_t i = dot + 1; i < dot + 1 + temporaryTagDigits; ++i) {
    const char c = fileName[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  if (finalName) *finalName = fileName.substr(1, dot - 1);
  return true;
}

}  // namespace orvane
