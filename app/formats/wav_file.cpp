/*
 * Streams 16-bit stereo samples to disk behind a 44-byte header whose two size fields derive from
 * frames_. open writes that header for zero data bytes, append adds samples and counts them, and
 * writeHeader patches the header in place at offset 0. finish truncates to the counted length
 * before the last header goes in and the file is committed.
 */
#include "app/formats/wav_file.h"

#include <algorithm>
#include <cstring>

#include "base/little_endian.h"

namespace orvane {

namespace {

constexpr uint32_t bytesPerFrame = captureChannels * 2;
constexpr uint64_t headerBytes = 44;
// The RIFF size field is 32 bits; beyond this a WAV cannot say its length.
constexpr uint64_t maxDataBytes = 0xFFFFFFFFull - 36 - bytesPerFrame + 1;

}  // namespace

std::array<uint8_t, 44> wavHeader(uint32_t dataBytes) {
  std::array<uint8_t, 44> h{};
  std::memcpy(h.data(), "RIFF", 4);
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

bool WavFile::open(const std::string& path) {
  frames_ = 0;
  error_.clear();
  return file_.create(path) && file_.write(wavHeader(0));
}

// Converts through a 4096-byte buffer, 1024 frames at a time, and counts each chunk only once it
// is written, so after a failure frames_ covers whole chunks only. An empty call just reports
// whether the file has failed so far.
bool WavFile::append(const int16_t* frames, size_t count) {
  if (count == 0) return file_.error().empty();
  if ((frames_ + count) * bytesPerFrame > maxDataBytes) {
    if (error_.empty()) error_ = "cannot write " + file_.path() + ": longer than a WAV file can describe";
    return false;
  }
  uint8_t bytes[4096];
  size_t done = 0;
  while (done < count) {
    const size_t n = std::min(count - done, sizeof bytes / bytesPerFrame);
    for (size_t i = 0; i < n * captureChannels; ++i) {
      writeLe16(bytes + 2 * i, static_cast<uint16_t>(frames[done * captureChannels + i]));
    }
    if (!file_.write({bytes, n * bytesPerFrame})) return false;
    done += n;
    frames_ += n;
  }
  return true;
}

bool WavFile::writeHeader() {
  return file_.writeAt(0, wavHeader(static_cast<uint32_t>(frames_ * bytesPerFrame)));
}

// Lowers the count and never raises it; the surplus bytes stay in the file until finish truncates.
void WavFile::keepFrames(uint64_t frames) { frames_ = std::min(frames_, frames); }

bool WavFile::finish() {
  // A failed append may have left part of a chunk behind the frames counted.
  if (!file_.truncate(headerBytes + frames_ * bytesPerFrame) || !writeHeader() || !file_.commit()) {
    file_.discard();
    return false;
  }
  return true;
}

}  // namespace orvane
