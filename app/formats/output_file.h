// Files that never claim more than they hold.
//
// An OutputFile is written under a temporary name in the folder of its final
// path and renamed over the final name by commit(), once it is complete. A
// reader therefore sees the earlier file, no file, or the whole new one, never
// a half-written file under the final name; a process killed mid-file leaves
// only a temporary name (isTemporaryName) that the next run can remove. A
// rename replaces a symlink of the final name instead of writing through it.
// An uncommitted file is removed when the object goes.
//
// Writes go straight to the file descriptor (no buffer), so what write()
// accepted is in the file, and a caller that marks its size after each whole
// record can cut a failed record off with truncate(). Every error is kept as
// one line naming the file and the system's reason
// ("cannot write out/audio.wav: No space left on device").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace orvane {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates a fresh temporary file for `path`; false (and error()) when that fails.
  bool create(const std::string& path);
  // All of `bytes` at the end, or false. After a failure the file may hold
  // part of them: size() says how much.
  bool write(std::span<const uint8_t> bytes);
  // Overwrites bytes that are already there (a header), without moving the end.
  bool writeAt(uint64_t offset, std::span<const uint8_t> bytes);
  bool truncate(uint64_t size);
  // Closes the file and gives it its final name.
  bool commit();
  // Closes and removes the temporary file; nothing reaches the final name.
  void discard();

  bool isOpen() const { return fd_ >= 0; }
  uint64_t size() const { return size_; }
  const std::string& path() const { return path_; }
  // Where the bytes are until commit(), for a writer that opens the file by
  // name itself (libavformat reads its own output back for some containers).
  const std::string& temporaryPath() const { return temporary_; }
  // The first failure, empty while there was none, and its errno.
  const std::string& error() const { return error_; }
  int errorNumber() const { return errorNumber_; }

 private:
  bool fail(const char* what, int errorNumber);

  std::string path_;
  std::string temporary_;
  std::string error_;
  int errorNumber_ = 0;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Writes a whole file through an OutputFile. Empty on success, else the error line.
std::string writeWholeFile(const std::string& path, std::span<const uint8_t> bytes);

// Whether a file name (no folder) is one OutputFile gives its temporary files,
// and for which final name.
bool isTemporaryName(const std::string& fileName, std::string* finalName = nullptr);

// "Cannot <what> <path>: <reason>" without the capital, the shape of every file error line.
std::string fileError(const char* what, const std::string& path, int errorNumber);

}  // namespace orvane
