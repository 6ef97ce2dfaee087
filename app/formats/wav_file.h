// audio.wav of a capture: RIFF/WAVE, PCM, 44,100 Hz, 16-bit, stereo.
//
// The file is an OutputFile: it gets its final name only from finish(). Its
// header is rewritten by writeHeader() (the capture does it after every frame),
// so even the temporary file of a run that was killed is a valid WAV of the
// samples it holds. finish() cuts the data to the whole frames appended and
// writes the header for exactly them: the header always matches the length.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/formats/output_file.h"

namespace orvane {

constexpr uint32_t captureSampleRate = 44100;
constexpr uint32_t captureChannels = 2;

std::array<uint8_t, 44> wavHeader(uint32_t dataBytes);

class WavFile {
 public:
  bool open(const std::string& path);
  bool isOpen() const { return file_.isOpen(); }
  // Interleaved stereo frames.
  bool append(const int16_t* frames, size_t count);
  bool writeHeader();
  // Forgets the frames after the first `frames` (those of a show frame that failed).
  void keepFrames(uint64_t frames);
  bool finish();
  void discard() { file_.discard(); }
  uint64_t framesWritten() const { return frames_; }
  // The first failure, naming the file and the reason.
  const std::string& error() const { return error_.empty() ? file_.error() : error_; }

 private:
  OutputFile file_;
  uint64_t frames_ = 0;
  std::string error_;
};

}  // namespace orvane
