// One video file through FFmpeg's libraries: container and codecs by the
// file's extension, a picture stream and a 48 kHz stereo sound stream that
// both start at time 0.
//
//   .mkv   lossless + FLAC, for archiving: ZMBV (RGB565, the show's own
//          pixels) at native size, FFV1 (RGB, range coder) when scaled
//   .avi   ZMBV (RGB565) + 16-bit PCM at native size only: what DOS emulators record
//   .mp4   H.264 High, yuv420p, constant quality (CRF 17) + AAC 256 kb/s, faststart: upload
//          (CRF 0: lossless, High 4:4:4 Predictive)
//   .webm  VP9, yuv420p, constant quality (CRF 24) + Opus 192 kb/s
//
// The files are the same bytes for the same show and settings: no random
// dither, no random identifiers, no dates.
//
// A VideoEncoder is used from one thread. Pictures are AVFrames of the
// geometry's size in pictureFormat(); sound comes as the device's int16
// frames and is resampled here (libswresample, soxr at its highest
// precision) to 48 kHz stereo. Errors are thrown as VideoError with the
// library's or the system's words.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

#include "app/formats/sharp_scale.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVPacket;
struct AVAudioFifo;
struct AVBufferPool;
struct SwrContext;

namespace orvane {

struct VideoError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr int videoSampleRate = 48000;

enum class FrameSizes { native, scaled, any };

struct VideoFormat {
  const char* extension;  // ".mkv"
  FrameSizes sizes;       // the frame sizes this choice of codecs is for
  const char* muxer;
  const char* videoCodec;
  AVPixelFormat pictureFormat;
  const char* audioCodec;
  int64_t audioBitRate;  // 0 for lossless
  int defaultCrf;        // -1: lossless, no CRF
  int maxCrf;
  const char* defaultPreset;  // nullptr: the codec has no --preset
};

// The format for a file name at native size or scaled, or the error line
// (without program name) that says what is available: an unknown extension,
// a size the container's codec is not for, or a codec that the installed
// libraries lack.
std::variant<VideoFormat, std::string> videoFormatFor(const std::string& path, bool native);

// Whether the extension's format is made for native size only (.avi).
bool nativeOnlyFormat(const std::string& path);

// The encoder speed names --preset takes for a format, fastest first; empty
// when it takes none.
std::vector<std::string> presetsFor(const VideoFormat& format);

struct VideoEncoderSettings {
  VideoFormat format{};
  VideoGeometry geometry;
  int fps = 60;
  std::optional<int> crf;  // the format's default when empty
  std::string preset;      // the format's default when empty
  int threads = 0;         // 0: as many as the machine has
  // ZMBV's zlib level (1..9); empty: 5, the balance of size and time. Level 1
  // writes the same pixels sooner, larger: for files read back as pictures.
  std::optional<int> zlibLevel;
  // The picture is the crt look's: H.264 then takes its own defaults for it
  // where neither the preset nor the CRF was chosen (video_encoder.cpp).
  bool crtLook = false;
};

class VideoEncoder {
 public:
  // Creates `path` and writes the container's header.
  VideoEncoder(const std::string& path, const VideoEncoderSettings& settings);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // A frame to fill before writePicture. Its buffer comes from a pool sized
  // once for the picture: the codec may still hold a reference to an earlier
  // frame, which returns its buffer to the pool when the codec lets it go.
  // Safe to call from several threads.
  AVFrame* newPicture() const;
  // Frame `index` of the video (0 first); takes the frame.
  void writePicture(AVFrame* frame, int64_t index);

  // `count` interleaved device frames at `rate` Hz, 1 or 2 channels; the first
  // call fixes the device format.
  void writeSound(const int16_t* frames, size_t count, int rate, int channels);
  // Ends the sound at exactly `samples` output frames (silence pads, excess is
  // cut) and the pictures, writes the trailer and closes the file.
  void finish(int64_t samples);

  int64_t soundSamplesWritten() const { return soundSamples_; }

 private:
  void openVideo(const VideoEncoderSettings& settings);
  void openAudio();
  void drainFifo(bool all);
  void encodeSound(AVFrame* frame);
  void send(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
  int paddedPictureHeight() const { return (geometry_.height + 31) / 32 * 32; }

  std::string path_;
  VideoGeometry geometry_;
  AVPixelFormat pictureFormat_;
  int pictureLinesizes_[4] = {};
  AVBufferPool* picturePool_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  int deviceRate_ = 0;
  int deviceChannels_ = 0;
  int64_t soundSamples_ = 0;  // sent to the audio codec
  int64_t limit_ = -1;        // while finishing: no sample beyond this
  int64_t audioShift_ = 0;    // added to each sound packet's time (samples)
  bool opened_ = false;
  bool finished_ = false;
};

}  // namespace orvane
