/*
 * Writes 16-bit stereo sound to a WAV file as it arrives. open() puts down a header, append() adds
 * samples and counts frames, and finish() goes back to fill in the sizes. The first failure clears
 * ok_, which stays false until the next open(), so the result of finish() covers the whole run.
 */
#include "app/wav_file.h"

#include <cstring>

#include "base/little_endian.h"

namespace orvane {

namespace {

constexpr uint32_t bytesPerFrame = captureChannels * 2;
// The RIFF size field is 32 bits; beyond this a WAV cannot say its length.
constexpr uint64_t maxDataBytes = 0xFFFFFFFFull - 36 - bytesPerFrame + 1;

}  // namespace

std::array<uint8_t, 44> wavHeader(uint32_t dataBytes) {
  std::array<uint8_t, 44> h{};
  std::memcpy(h.data(), "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, so 400 data bytes give 436.
  writeLe32(h.data() + 4, 36 + dataBytes);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  writeLe32(h.data() + 16, 16);
  writeLe16(h.data() + 20, 1);  // PCM
  writeLe16(h.data() + 22, captureChannels);
  writeLe32(h.data() + 24, captureSampleRate);
  writeLe32(h.data() + 28, captureSampleRate * bytesPerFrame);
  writeLe16(h.data() + 32, bytesPerFrame);
  writeLe16(h.data() + 34, 16);
  std::memcpy(h.data() + 36, "data", 4);
  writeLe32(h.data() + 40, dataBytes);
  return h;
}

// The result is lost here; a caller who needs it calls finish() first.
WavFile::~WavFile() { finish(); }

bool WavFile::open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  const auto header = wavHeader(0);
  ok_ = std::fwrite(header.data(), 1, header.size(), file_) == header.size();
  frames_ = 0;
  return ok_;
}

bool WavFile::append(const int16_t* frames, size_t count) {
  if (!file_ || count == 0) return ok_;
  // A block that would pass the limit is refused whole, before any of it is written.
  if ((frames_ + count) * bytesPerFrame > maxDataBytes) return ok_ = false;
  uint8_t bytes[4096];
  size_t done = 0;
  while (done < count) {
    // The buffer holds 4096 / 4 = 1024 frames, so 2500 go out as 1024, 1024 and 452.
    const size_t n = std::min(count - done, sizeof bytes / bytesPerFrame);
    for (size_t i = 0; i < n * captureChannels; ++i) {
      writeLe16(bytes + 2 * i, static_cast<uint16_t>(frames[done * captureChannels + i]));
    }
    if (std::fwrite(bytes, bytesPerFrame, n, file_) != n) ok_ = false;
    done += n;
  }
  frames_ += count;
  return ok_;
}

bool WavFile::finish() {
  // A second call, such as the destructor's, only repeats the earlier result.
  if (!file_) return ok_;
  const auto header = wavHeader(static_cast<uint32_t>(frames_ * bytesPerFrame));
  if (std::fseek(file_, 0, SEEK_SET) != 0 ||
      std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    ok_ = false;
  }
  if (std::fclose(file_) != 0) ok_ = false;
  file_ = nullptr;
  return ok_;
}

}  // namespace orvane
