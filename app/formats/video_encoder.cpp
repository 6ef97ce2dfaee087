#include "app/formats/video_encoder.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <thread>

#include "base/echoed_text.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace orvane {

namespace {

// Chosen for what each container is for, measured on stretches of the show.
// The archive at native size is ZMBV at RGB565: the show's own pixels, exact,
// in 43 % of the bytes FFV1 takes with its Golomb-Rice coder and 64 % of
// those with its range coder (FFV1 cannot code 16-bit RGB; ZMBV codes each
// frame against the last). ZMBV has one thread, but a 320x200 frame is quick.
// A scaled frame is no longer RGB565, so there FFV1 takes it, with the range
// coder and its context model: 29 % smaller than Golomb-Rice at 1080 lines
// for 1.3 times the processor time. FFV1 is the archivists' own codec and
// checks every slice with a CRC. superfast for H.264: the show's noisy
// textures at CRF 17 cost x264 a lot, and superfast needs 45 % less processor
// time than veryfast for files about 30 % larger, which an upload can afford.
// VP9 in libvpx's realtime mode: its good mode runs at a seventh of the speed
// for a third less size.
constexpr VideoFormat formats[] = {
    {".mkv", FrameSizes::native, "matroska", "zmbv", AV_PIX_FMT_RGB565LE, "flac", 0, -1, -1, nullptr},
    {".mkv", FrameSizes::scaled, "matroska", "ffv1", AV_PIX_FMT_BGR0, "flac", 0, -1, -1, nullptr},
    {".avi", FrameSizes::native, "avi", "zmbv", AV_PIX_FMT_RGB565LE, "pcm_s16le", 0, -1, -1, nullptr},
    {".mp4", FrameSizes::any, "mp4", "libx264", AV_PIX_FMT_YUV420P, "aac", 256000, 17, 51, "superfast"},
    {".webm", FrameSizes::any, "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, "libopus", 192000, 24, 63,
     "realtime"},
};

// The crt look's mask and scanlines put fine detail into every block of every
// frame, which makes superfast cost 50-60 ms of processor time a frame at 1080
// lines. ultrafast with three of its savings given back (CABAC, three
// B-frames at fixed places, the 8x8 transform) took a third less at CRF 16 for
// the same quality (SSIM, PSNR against the unencoded frames) in 3-13 % more
// bytes; plain ultrafast took nearly twice the bytes. --preset or --crf given
// replace these.
struct X264Choice {
  const char* preset;
  const char* params;  // x264's own option string
  int crf;
};
constexpr X264Choice crtX264 = {"ultrafast", "cabac=1:bframes=3:b-adapt=0:8x8dct=1", 16};

constexpr const char* x264Presets[] = {"ultrafast", "superfast", "veryfast", "faster",  "fast",
                                       "medium",    "slow",      "slower",   "veryslow"};

// libvpx's deadline and cpu-used for each --preset name of VP9.
struct Vp9Speed {
  const char* name;
  const char* deadline;
  int cpuUsed;
};
constexpr Vp9Speed vp9Speeds[] = {{"realtime", "realtime", 6}, {"good", "good", 3}, {"best", "good", 0}};

bool fits(const VideoFormat& f, bool native) {
  return f.sizes == FrameSizes::any || (f.sizes == FrameSizes::native) == native;
}

std::string lowerExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool available(const VideoFormat& f) {
  return av_guess_format(f.muxer, nullptr, nullptr) && avcodec_find_encoder_by_name(f.videoCodec) &&
         avcodec_find_encoder_by_name(f.audioCodec);
}

std::string availableList() {
  std::string list;
  for (const VideoFormat& f : formats) {
    if (!available(f) || list.find(f.extension) != std::string::npos) continue;
    if (!list.empty()) list += ", ";
    list += f.extension;
  }
  return list.empty() ? "none" : list;
}

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// `what` empty: a failed write, which the system's reason says best.
void check(int code, const std::string& what) {
  if (code < 0) throw VideoError(what.empty() ? errorText(code) : what + ": " + errorText(code));
}

}  // namespace

std::variant<VideoFormat, std::string> videoFormatFor(const std::string& path, bool native) {
  const std::string ext = lowerExtension(path);
  bool known = false;
  for (const VideoFormat& f : formats) {
    if (ext != f.extension) continue;
    known = true;
    if (!fits(f, native)) continue;
    if (!available(f)) {
      return "'" + ext + "' needs the " + f.videoCodec + " and " + f.audioCodec +
             " encoders, which the installed FFmpeg libraries lack; available: " + availableList();
    }
    return f;
  }
  if (known)
    return "'" + ext + "' holds the 320x200 pixels only (--size native); scaled and lossless is .mkv";
  return "cannot tell the video format from '" + echoedText(path) +
         "': name it .mkv, .avi, .mp4 or .webm (available: " + availableList() + ")";
}

bool nativeOnlyFormat(const std::string& path) {
  const std::string ext = lowerExtension(path);
  bool found = false;
  for (const VideoFormat& f : formats) {
    if (ext != f.extension) continue;
    if (f.sizes != FrameSizes::native) return false;
    found = true;
  }
  return found;
}

std::vector<std::string> presetsFor(const VideoFormat& format) {
  const std::string codec = format.videoCodec;
  std::vector<std::string> names;
  if (codec == "libx264") names.assign(std::begin(x264Presets), std::end(x264Presets));
  if (codec == "libvpx-vp9")
    for (const Vp9Speed& s : vp9Speeds) names.emplace_back(s.name);
  return names;
}

VideoEncoder::VideoEncoder(const std::string& path, const VideoEncoderSettings& settings)
    : path_(path), geometry_(settings.geometry), pictureFormat_(settings.format.pictureFormat) {
  check(avformat_alloc_output_context2(&format_, nullptr, settings.format.muxer, path.c_str()), "container");
  // Matroska would otherwise draw its identifiers at random and date the file.
  format_->flags |= AVFMT_FLAG_BITEXACT;
  packet_ = av_packet_alloc();
  if (!packet_) throw VideoError("out of memory");
  // Laid out as av_frame_get_buffer lays out a picture (rows padded to 64
  // bytes, planes 32 rows taller, a margin at the end), so the scalers' and
  // codecs' vector loops may read as far as they would there.
  check(av_image_fill_linesizes(pictureLinesizes_, pictureFormat_, geometry_.width), "picture");
  ptrdiff_t linesizes[4];
  for (int i = 0; i < 4; ++i) linesizes[i] = pictureLinesizes_[i] = FFALIGN(pictureLinesizes_[i], 64);
  size_t planes[4];
  check(av_image_fill_plane_sizes(planes, pictureFormat_, paddedPictureHeight(), linesizes), "picture");
  const size_t pictureBytes = planes[0] + planes[1] + planes[2] + planes[3] + 16 + 64;
  picturePool_ = av_buffer_pool_init(pictureBytes, av_buffer_alloc);
  if (!picturePool_) throw VideoError("out of memory");
  openVideo(settings);
  const AVCodec* audio = avcodec_find_encoder_by_name(settings.format.audioCodec);
  if (!audio) throw VideoError(std::string("no encoder ") + settings.format.audioCodec);
  audio_ = avcodec_alloc_context3(audio);
  audio_->sample_fmt = audio->sample_fmts ? audio->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  audio_->sample_rate = videoSampleRate;
  av_channel_layout_default(&audio_->ch_layout, 2);
  audio_->bit_rate = settings.format.audioBitRate;
  audio_->time_base = AVRational{1, videoSampleRate};
  audio_->flags |= AV_CODEC_FLAG_BITEXACT;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(audio_, audio, nullptr), std::string("audio encoder ") + audio->name);
  audioStream_ = avformat_new_stream(format_, nullptr);
  if (!audioStream_) throw VideoError("out of memory");
  check(avcodec_parameters_from_context(audioStream_->codecpar, audio_), "audio stream");
  audioStream_->time_base = audio_->time_base;
  fifo_ = av_audio_fifo_alloc(audio_->sample_fmt, 2, 4096);
  if (!fifo_) throw VideoError("out of memory");

  check(avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE), "");
  AVDictionary* options = nullptr;
  // The index before the data, so a player can start while the file streams in.
  if (std::string(settings.format.muxer) == "mp4") av_dict_set(&options, "movflags", "+faststart", 0);
  // Opus starts 312 samples early, the pre-skip its decoder drops, which
  // WebM stores as the track's codec delay: a reader subtracts that from
  // every block time itself. So the blocks count from 0, or the muxer would
  // move every stream later to make them non-negative and put the picture
  // 7 ms behind the sound.
  if (std::string(settings.format.muxer) == "webm") audioShift_ = audio_->initial_padding;
  const int header = avformat_write_header(format_, &options);
  av_dict_free(&options);
  check(header, "");
  opened_ = true;
}

void VideoEncoder::openVideo(const VideoEncoderSettings& settings) {
  const VideoFormat& f = settings.format;
  const AVCodec* codec = avcodec_find_encoder_by_name(f.videoCodec);
  if (!codec) throw VideoError(std::string("no encoder ") + f.videoCodec);
  video_ = avcodec_alloc_context3(codec);
  video_->width = geometry_.width;
  video_->height = geometry_.height;
  video_->sample_aspect_ratio = geometry_.sampleAspect;
  video_->time_base = AVRational{1, settings.fps};
  video_->framerate = AVRational{settings.fps, 1};
  video_->pix_fmt = f.pictureFormat;
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const int threads = settings.threads > 0 ? settings.threads : cores;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Say what the pixels are, or players guess: the scaler converts to YUV
  // with BT.709 at limited range and centred chroma; RGB is the screen's own,
  // full range.
  video_->color_primaries = AVCOL_PRI_BT709;
  if (f.pictureFormat == AV_PIX_FMT_YUV420P) {
    video_->color_range = AVCOL_RANGE_MPEG;
    video_->colorspace = AVCOL_SPC_BT709;
    video_->color_trc = AVCOL_TRC_BT709;
    video_->chroma_sample_location = AVCHROMA_LOC_CENTER;
  } else {
    video_->color_range = AVCOL_RANGE_JPEG;
    video_->colorspace = AVCOL_SPC_RGB;
    video_->color_trc = AVCOL_TRC_IEC61966_2_1;
  }
  const std::string name = f.videoCodec;
  const bool crtDefaults = name == "libx264" && settings.crtLook && settings.preset.empty();
  const int crf = settings.crf.value_or(crtDefaults ? crtX264.crf : f.defaultCrf);
  const std::string preset = crtDefaults                                  ? crtX264.preset
                             : settings.preset.empty() && f.defaultPreset ? f.defaultPreset
                                                                          : settings.preset;
  if (name == "libx264") {
    video_->thread_count = 0;  // x264 picks its frame threads from the core count
    av_opt_set(video_->priv_data, "preset", preset.c_str(), 0);
    if (crtDefaults) av_opt_set(video_->priv_data, "x264-params", crtX264.params, 0);
    // CRF 0 is lossless, which the High profile does not allow.
    av_opt_set(video_->priv_data, "profile", crf == 0 ? "high444" : "high", 0);
    av_opt_set_int(video_->priv_data, "crf", crf, 0);
    if (settings.threads > 0) video_->thread_count = threads;
  } else if (name == "libvpx-vp9") {
    video_->thread_count = threads;
    video_->bit_rate = 0;  // constant quality, no bit-rate cap
    av_opt_set_int(video_->priv_data, "crf", crf, 0);
    for (const Vp9Speed& speed : vp9Speeds) {
      if (preset != speed.name) continue;
      av_opt_set(video_->priv_data, "deadline", speed.deadline, 0);
      av_opt_set_int(video_->priv_data, "cpu-used", speed.cpuUsed, 0);
    }
    av_opt_set_int(video_->priv_data, "row-mt", 1, 0);
    av_opt_set_int(video_->priv_data, "tile-columns", 2, 0);
  } else if (name == "zmbv") {
    // A wider motion search found nothing more in the show's frames and cost
    // three times the time; zlib's level 5 is where the next level bought
    // less than 1 % for 10 % more time.
    video_->me_range = 1;
    video_->compression_level = settings.zlibLevel.value_or(5);
  } else if (name == "ffv1") {
    // FFV1 threads over slices of one frame; version 3 has them, with CRCs.
    video_->thread_count = threads;
    av_opt_set_int(video_->priv_data, "slicecrc", 1, 0);
    av_opt_set_int(video_->priv_data, "coder", 1, 0);
    av_opt_set_int(video_->priv_data, "context", 1, 0);
    video_->level = 3;
    av_opt_set_int(video_->priv_data, "slices", threads >= 12 ? 24 : threads >= 6 ? 12 : 4, 0);
  }
  check(avcodec_open2(video_, codec, nullptr), std::string("video encoder ") + codec->name);
  videoStream_ = avformat_new_stream(format_, nullptr);
  if (!videoStream_) throw VideoError("out of memory");
  check(avcodec_parameters_from_context(videoStream_->codecpar, video_), "video stream");
  videoStream_->time_base = video_->time_base;
  videoStream_->sample_aspect_ratio = geometry_.sampleAspect;
  videoStream_->avg_frame_rate = video_->framerate;
}

VideoEncoder::~VideoEncoder() {
  if (format_ && format_->pb) avio_closep(&format_->pb);
  avformat_free_context(format_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  av_packet_free(&packet_);
  swr_free(&swr_);
  if (fifo_) av_audio_fifo_free(fifo_);
  // Buffers still held by frames free themselves when those frames go.
  av_buffer_pool_uninit(&picturePool_);
}

AVFrame* VideoEncoder::newPicture() const {
  AVFrame* frame = av_frame_alloc();
  if (!frame) throw VideoError("out of memory");
  frame->format = pictureFormat_;
  frame->width = geometry_.width;
  frame->height = geometry_.height;
  frame->buf[0] = av_buffer_pool_get(picturePool_);
  if (!frame->buf[0]) {
    av_frame_free(&frame);
    throw VideoError("out of memory");
  }
  av_image_fill_pointers(frame->data, pictureFormat_, paddedPictureHeight(), frame->buf[0]->data,
                         pictureLinesizes_);
  std::copy(std::begin(pictureLinesizes_), std::end(pictureLinesizes_), frame->linesize);
  return frame;
}

void VideoEncoder::send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  check(avcodec_send_frame(codec, frame), "encoding");
  for (;;) {
    const int got = avcodec_receive_packet(codec, packet_);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
    check(got, "encoding");
    if (codec == audio_ && audioShift_ != 0) {
      packet_->pts += audioShift_;
      packet_->dts += audioShift_;
    }
    av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    check(av_interleaved_write_frame(format_, packet_), "");
  }
}

void VideoEncoder::writePicture(AVFrame* frame, int64_t index) {
  frame->pts = index;
  frame->sample_aspect_ratio = geometry_.sampleAspect;
  try {
    send(video_, videoStream_, frame);
  } catch (...) {
    av_frame_free(&frame);
    throw;
  }
  av_frame_free(&frame);
}

void VideoEncoder::writeSound(const int16_t* frames, size_t count, int rate, int channels) {
  if (!swr_) {
    deviceRate_ = rate;
    deviceChannels_ = channels;
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    check(swr_alloc_set_opts2(&swr_, &stereo, audio_->sample_fmt, videoSampleRate, &stereo, AV_SAMPLE_FMT_S16,
                              rate, 0, nullptr),
          "resampler");
    // The library's best: the SoX resampler at its highest precision.
    av_opt_set(swr_, "resampler", "soxr", 0);
    av_opt_set_double(swr_, "precision", 28, 0);
    // Resampling in 16 bits would let soxr dither its output with a random
    // seed, so that no two files were alike; in doubles it never dithers, and
    // the one rounding to the codec's 16 bits at the end is the same each time.
    av_opt_set_sample_fmt(swr_, "internal_sample_fmt", AV_SAMPLE_FMT_DBLP, 0);
    av_opt_set_int(swr_, "dither_method", SWR_DITHER_NONE, 0);
    check(swr_init(swr_), "resampler");
  } else if (rate != deviceRate_ || channels != deviceChannels_) {
    throw VideoError("the sound device changed its format during the show");
  }
  // Mono goes to both channels at full level, as on the card's one output;
  // libswresample's own upmix would lower it by 3 dB.
  std::vector<int16_t> stereo;
  const int16_t* input = frames;
  if (channels == 1) {
    stereo.resize(count * 2);
    for (size_t i = 0; i < count; ++i) stereo[2 * i] = stereo[2 * i + 1] = frames[i];
    input = stereo.data();
  }
  const int room = swr_get_out_samples(swr_, static_cast<int>(count));
  check(av_audio_fifo_realloc(fifo_, av_audio_fifo_size(fifo_) + room), "out of memory");
  std::vector<uint8_t> out(
      static_cast<size_t>(av_samples_get_buffer_size(nullptr, 2, room, audio_->sample_fmt, 1)));
  uint8_t* planes[2] = {out.data(), nullptr};
  if (av_sample_fmt_is_planar(audio_->sample_fmt)) planes[1] = out.data() + out.size() / 2;
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(input)};
  const int made = swr_convert(swr_, planes, room, in, static_cast<int>(count));
  check(made, "resampler");
  av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), made);
  drainFifo(false);
}

void VideoEncoder::encodeSound(AVFrame* frame) {
  frame->pts = soundSamples_;
  soundSamples_ += frame->nb_samples;
  send(audio_, audioStream_, frame);
}

void VideoEncoder::drainFifo(bool all) {
  const int frameSize = audio_->frame_size > 0 ? audio_->frame_size : 1024;
  for (;;) {
    int available = av_audio_fifo_size(fifo_);
    if (limit_ >= 0) available = static_cast<int>(std::min<int64_t>(available, limit_ - soundSamples_));
    if (available <= 0 || (available < frameSize && !all)) return;
    const int n = std::min(available, frameSize);
    AVFrame* frame = av_frame_alloc();
    frame->format = audio_->sample_fmt;
    frame->sample_rate = videoSampleRate;
    av_channel_layout_default(&frame->ch_layout, 2);
    // A codec without a short last frame gets it filled up with silence.
    const bool shortOk = n == frameSize || (audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) ||
                         (audio_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    frame->nb_samples = shortOk ? n : frameSize;
    if (av_frame_get_buffer(frame, 0) < 0) {
      av_frame_free(&frame);
      throw VideoError("out of memory");
    }
    av_samples_set_silence(frame->data, 0, frame->nb_samples, 2, audio_->sample_fmt);
    av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame->data), n);
    try {
      encodeSound(frame);
    } catch (...) {
      av_frame_free(&frame);
      throw;
    }
    av_frame_free(&frame);
  }
}

void VideoEncoder::finish(int64_t samples) {
  if (finished_) return;
  finished_ = true;
  if (swr_) {
    // The resampler's filter still holds the last few milliseconds.
    const int room = swr_get_out_samples(swr_, 0) + 64;
    check(av_audio_fifo_realloc(fifo_, av_audio_fifo_size(fifo_) + room), "out of memory");
    std::vector<uint8_t> out(
        static_cast<size_t>(av_samples_get_buffer_size(nullptr, 2, room, audio_->sample_fmt, 1)));
    uint8_t* planes[2] = {out.data(), nullptr};
    if (av_sample_fmt_is_planar(audio_->sample_fmt)) planes[1] = out.data() + out.size() / 2;
    const int made = swr_convert(swr_, planes, room, nullptr, 0);
    check(made, "resampler");
    av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), made);
  }
  const int64_t missing = samples - soundSamples_ - av_audio_fifo_size(fifo_);
  if (missing > 0) {
    const int n = static_cast<int>(missing);
    std::vector<uint8_t> silence(
        static_cast<size_t>(av_samples_get_buffer_size(nullptr, 2, n, audio_->sample_fmt, 1)));
    uint8_t* planes[2] = {silence.data(), nullptr};
    if (av_sample_fmt_is_planar(audio_->sample_fmt)) planes[1] = silence.data() + silence.size() / 2;
    av_samples_set_silence(planes, 0, n, 2, audio_->sample_fmt);
    check(av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), n), "out of memory");
  }
  limit_ = samples;
  drainFifo(true);
  send(audio_, audioStream_, nullptr);
  send(video_, videoStream_, nullptr);
  check(av_write_trailer(format_), "");
  const int closed = avio_closep(&format_->pb);
  check(closed, "");
}

}  // namespace orvane
