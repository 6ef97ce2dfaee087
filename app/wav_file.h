// audio.wav of a capture: RIFF/WAVE, PCM, 44,100 Hz, 16-bit, stereo.
//
// The file is opened with a header for zero samples; finish() writes the
// final sizes, so a capture cut short still leaves a readable (shorter) file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace orvane {

constexpr uint32_t captureSampleRate = 44100;
constexpr uint32_t captureChannels = 2;

std::array<uint8_t, 44> wavHeader(uint32_t dataBytes);

class WavFile {
 public:
  WavFile() = default;
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;
  ~WavFile();

  bool open(const std::string& path);
  bool isOpen() const { return file_ != nullptr; }
  // Interleaved stereo frames.
  bool append(const int16_t* frames, size_t count);
  bool finish();

 private:
  std::FILE* file_ = nullptr;
  uint64_t frames_ = 0;
  bool ok_ = true;
};

}  // namespace orvane
