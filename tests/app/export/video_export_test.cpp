#include "app/export/video_export.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/sound_choice.h"
#include "app/export/capture.h"
#include "app/formats/output_file.h"
#include "music/gus/gus_binding.h"
#include "music/kit/sound_kit_binding.h"
#include "tests/support/source_dir.h"
#include "tests/support/tee_sink.h"
#include "tests/support/temp_dir.h"

// Short exports checked with FFmpeg's own tools, as a user's player would see them.

namespace orvane {
namespace {

// The standard output of a shell command (the tools write nothing else there).
std::string run(const std::string& command) {
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// ffprobe's key=value lines of one stream ("v:0", "a:0").
std::map<std::string, std::string> probe(const std::filesystem::path& file, const std::string& stream) {
  const std::string out =
      run("ffprobe -v error -select_streams " + stream +
          " -show_entries "
          "stream=codec_name,profile,width,height,pix_fmt,sample_aspect_ratio,display_aspect_ratio,"
          "r_frame_rate,sample_rate,channels,color_space,color_range,chroma_location,start_time "
          "-show_entries format=format_name -of default=nw=1 " +
          quoted(file));
  std::map<std::string, std::string> fields;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// The decoded pictures as raw bytes in `pixelFormat`, optionally scaled first.
std::string decodePictures(const std::filesystem::path& file, const std::string& pixelFormat,
                           const std::string& filter = "") {
  return run("ffmpeg -v error -i " + quoted(file) + " -map 0:v -fps_mode passthrough " +
             (filter.empty() ? "" : "-vf " + filter + " ") + "-pix_fmt " + pixelFormat + " -f rawvideo -");
}

// The decoded sound as 48 kHz mono 16-bit samples.
std::vector<int16_t> decodeSound(const std::filesystem::path& file) {
  const std::string bytes = run("ffmpeg -v error -i " + quoted(file) + " -map 0:a -ac 1 -f s16le -");
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The settings of an export as the command line makes them, with the sound
// card of `environment`; a failure when the command line would refuse them.
VideoSettings videoSettings(const std::filesystem::path& file, const std::string& size, int fps, double from,
                            double to, const SoundEnvironment& environment = {},
                            Build build = Build::soundKit) {
  Options options;
  options.videoFile = file.string();
  if (size == "native") {
    options.videoSize.native = true;
  } else {
    options.videoSize.height = std::stoi(size);
  }
  options.fps = fps;
  options.from = from;
  options.to = to;
  auto settings = videoSettingsFor(options, build);
  if (const auto* problem = std::get_if<std::string>(&settings)) {
    ADD_FAILURE() << *problem;
    return {};
  }
  std::get<VideoSettings>(settings).environment = environment;
  return std::get<VideoSettings>(settings);
}

MusicFactory musicOf(Build build) { return build == Build::gus ? makeGusBinding : makeSoundKitBinding; }

int exportVideo(const std::filesystem::path& file, const std::string& size, int fps, double from, double to,
                const SoundEnvironment& environment = {}, Build build = Build::soundKit) {
  const VideoSettings settings = videoSettings(file, size, fps, from, to, environment, build);
  if (settings.path.empty()) return -1;
  testing::internal::CaptureStdout();
  const int code = runVideoExport(settings, build, musicOf(build));
  testing::internal::GetCapturedStdout();
  return code;
}

CaptureSettings captureSettings(const std::filesystem::path& dir, int fps, double from, double to,
                                bool noFrames, const SoundEnvironment& environment = {}) {
  CaptureSettings settings;
  settings.dir = dir.string();
  settings.fps = fps;
  settings.from = from;
  settings.to = to;
  settings.noFrames = noFrames;
  settings.environment = environment;
  return settings;
}

// One run of the show on `run`'s settings written as every video of `videos`
// and, when `capture` has a directory, as that capture: the show of the range is
// computed once for all of them. Each file is what a run of its own would
// write: the frames and the sound of the same settings are the same.
int exportTogether(const VirtualRunSettings& run, const std::vector<VideoSettings>& videos,
                   const CaptureSettings& capture = {}, Build build = Build::soundKit) {
  std::vector<std::unique_ptr<FrameSink>> sinks;
  try {
    for (const VideoSettings& video : videos) {
      if (video.path.empty()) return -1;
      sinks.push_back(makeVideoSink(video));
    }
    if (!capture.dir.empty()) sinks.push_back(makeCaptureSink(capture, build));
  } catch (const SinkFailure& failure) {
    ADD_FAILURE() << failure.what();
    return -1;
  }
  testing_support::TeeSink all(std::move(sinks));
  testing::internal::CaptureStdout();
  const int code = runOnVirtualClock(run, build, musicOf(build), all);
  testing::internal::GetCapturedStdout();
  return code;
}

const SoundEnvironment soundBlaster16 = {{"BLASTER", "A220 I5 D1 H5 T6"}};

// The first flash cue (show time 3482) lies at about 95.6 s.
constexpr double flashFrom = 94.5;
constexpr double flashTo = 96.5;

struct Container {
  const char* extension;
  const char* formatName;
  const char* videoCodec;
  const char* profile;  // empty: not checked
  const char* pixelFormat;
  const char* colorSpace;
  const char* colorRange;
  const char* chromaLocation;
  const char* audioCodec;
  const char* audioStart;  // where the sound's first packet lies: before 0 by the decoder's pre-skip
};

const Container containers[] = {
    {".mkv", "matroska", "ffv1", "", "bgr0", "gbr", "pc", "unspecified", "flac", "0.000000"},
    {".mp4", "mp4", "h264", "High", "yuv420p", "bt709", "tv", "center", "aac", "0.000000"},
    // Opus's 6.5 ms pre-skip, which its decoder drops.
    {".webm", "webm", "vp9", "", "yuv420p", "bt709", "tv", "center", "opus", "-0.007000"}};

// Each container with its codecs, a 4:3 picture at 1080 lines, the frames of
// 94.5..96.5 s at 60 fps, and exactly as much sound: the device here is the
// PC speaker (18,939 Hz mono), so the resampling and the upmix are both in play.
// The three files come from one run of the show.
TEST(ContainerExport, EachHasTheStreamsAskedForAndTheRangesLength) {
  testing_support::TempDir dir;
  std::vector<VideoSettings> videos;
  for (const Container& c : containers)
    videos.push_back(
        videoSettings(dir.path() / (std::string("show") + c.extension), "1080", 60, flashFrom, flashTo));
  ASSERT_EQ(exportTogether(videos.front(), videos), 0);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(isTemporaryName(entry.path().filename().string())) << entry.path();

  for (const Container& c : containers) {
    SCOPED_TRACE(c.extension);
    const auto file = dir.path() / (std::string("show") + c.extension);
    ASSERT_TRUE(std::filesystem::exists(file));
    auto video = probe(file, "v:0");
    EXPECT_NE(video["format_name"].find(c.formatName), std::string::npos) << video["format_name"];
    EXPECT_EQ(video["codec_name"], c.videoCodec);
    if (*c.profile) {
      EXPECT_EQ(video["profile"], c.profile);
    }
    EXPECT_EQ(video["pix_fmt"], c.pixelFormat);
    EXPECT_EQ(video["color_space"], c.colorSpace);
    EXPECT_EQ(video["color_range"], c.colorRange);
    EXPECT_EQ(video["chroma_location"], c.chromaLocation);
    EXPECT_EQ(video["start_time"], "0.000000");
    EXPECT_EQ(video["width"], "1440");
    EXPECT_EQ(video["height"], "1080");
    EXPECT_EQ(video["display_aspect_ratio"], "4:3");
    EXPECT_EQ(video["r_frame_rate"], "60/1");
    auto audio = probe(file, "a:0");
    EXPECT_EQ(audio["codec_name"], c.audioCodec);
    EXPECT_EQ(audio["sample_rate"], "48000");
    EXPECT_EQ(audio["channels"], "2");
    EXPECT_EQ(audio["start_time"], c.audioStart) << "the first sound heard is not at the first frame";

    // Frames k = 5670..5790 have k / 60 within the range.
    const std::string pictures = decodePictures(file, "gray", "scale=48:36");
    EXPECT_EQ(pictures.size(), 121u * 48 * 36);
    const double samples = static_cast<double>(decodeSound(file).size());
    EXPECT_NEAR(samples, 121.0 * 48000 / 60, 48000.0 / 60) << "sound and picture differ in length";
  }
}

// The whole file at once: byte by byte through an iterator, a whole show's
// audio.wav takes seconds in the tests' unoptimised code.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

// A player must find the index at the start to play while downloading.
TEST(VideoExport, Mp4HasItsIndexBeforeTheData) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "show.mp4";
  ASSERT_EQ(exportVideo(file, "480", 60, 1.0, 1.5), 0);
  const std::string bytes = fileBytes(file);
  const auto moov = bytes.find("moov");
  const auto mdat = bytes.find("mdat");
  ASSERT_NE(moov, std::string::npos);
  ASSERT_NE(mdat, std::string::npos);
  EXPECT_LT(moov, mdat);
  EXPECT_EQ(probe(file, "v:0")["color_space"], "bt709");
}

std::vector<std::string> frameCrcs(const std::filesystem::path& tsv, uint64_t first, uint64_t last) {
  std::ifstream in(tsv);
  std::vector<std::string> crcs;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const uint64_t k = std::stoull(line.substr(0, line.find('\t')));
    if (k >= first && k <= last) crcs.push_back(line.substr(line.rfind('\t') + 1));
  }
  return crcs;
}

// The decoded frames' CRCs, each narrowed back to the RGB565 frame the
// capture takes its CRC of.
std::vector<std::string> decodedCrcs(const std::filesystem::path& file) {
  const std::string rgb = decodePictures(file, "rgb24");
  constexpr size_t frameBytes = 320 * 200 * 3;
  std::vector<std::string> crcs;
  for (size_t f = 0; f < rgb.size() / frameBytes; ++f) {
    std::vector<uint8_t> frame565;
    for (size_t i = f * frameBytes; i < (f + 1) * frameBytes; i += 3) {
      const auto r = static_cast<uint8_t>(rgb[i]), g = static_cast<uint8_t>(rgb[i + 1]),
                 b = static_cast<uint8_t>(rgb[i + 2]);
      const auto p = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
      frame565.push_back(static_cast<uint8_t>(p));
      frame565.push_back(static_cast<uint8_t>(p >> 8));
    }
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lx", crc32(0L, frame565.data(), static_cast<uInt>(frame565.size())));
    crcs.push_back(crc);
  }
  return crcs;
}

// The archive is exact: at native size every decoded frame narrows back to
// the RGB565 frame the capture took its CRC of, frame for frame from the
// first frame of the range (one frame early or late would fail).
TEST(VideoExport, LosslessNativeMkvDecodesToTheCapturesFrames) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "show.mkv";
  VideoSettings settings = videoSettings(file, "native", 60, 95.2, 96.2);
  settings.zlibLevel = 1;  // the check is of the decoded pixels, not of the file's bytes
  ASSERT_EQ(exportTogether(settings, {settings}, captureSettings(dir.path(), 60, 95.2, 96.2, true)), 0);
  auto video = probe(file, "v:0");
  EXPECT_EQ(video["codec_name"], "zmbv");
  EXPECT_EQ(video["width"], "320");
  EXPECT_EQ(video["height"], "200");
  EXPECT_EQ(video["sample_aspect_ratio"], "5:6");
  EXPECT_EQ(video["display_aspect_ratio"], "4:3");
  EXPECT_EQ(video["color_space"], "gbr");
  EXPECT_EQ(video["color_range"], "pc");

  // 95.2 s at 60 fps is frame 5712; 96.2 s is frame 5772.
  const auto expected = frameCrcs(dir.path() / "frames.tsv", 5712, 5772);
  ASSERT_EQ(expected.size(), 61u);
  EXPECT_EQ(decodedCrcs(file), expected);
}

// At 70 fps the export holds the original's frames themselves: the golden
// capture's, in both lossless containers, and its first line says so. (At
// other rates the ghost trails copy other earlier frames.)
TEST(VideoExport, At70FpsTheNativeArchiveIsTheGoldenCapture) {
  // 20.0 .. 21.0 s at 70 fps: frames 1400..1470, a scene with trails.
  const auto golden = frameCrcs(testing_support::sourceDir() / "tests/golden/frames-orvane.tsv", 1400, 1470);
  ASSERT_EQ(golden.size(), 71u);
  for (const char* name : {"show.mkv", "show.avi"}) {
    SCOPED_TRACE(name);
    testing_support::TempDir dir;
    const auto file = dir.path() / name;
    Options options;
    options.videoFile = file.string();
    options.fps = 70;
    options.from = 20.0;
    options.to = 21.0;
    if (std::string(name) == "show.mkv") {
      options.videoSize.native = true;
      options.videoSize.given = true;
    }
    auto settings = videoSettingsFor(options, Build::soundKit);
    ASSERT_TRUE(std::holds_alternative<VideoSettings>(settings)) << std::get<std::string>(settings);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = runVideoExport(std::get<VideoSettings>(settings), Build::soundKit, makeSoundKitBinding);
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0) << err;
    EXPECT_EQ(err.substr(0, err.find('\n')),
              "orvane: writing " + file.string() + ": 320x200 at 70 fps, the original's own frames");
    EXPECT_EQ(probe(file, "v:0")["codec_name"], "zmbv");
    EXPECT_EQ(probe(file, "v:0")["pix_fmt"], "rgb565le");
    EXPECT_EQ(decodedCrcs(file), golden);
  }
}

double meanOfPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return -1;
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) return -1;
  double sum = 0;
  for (const uint8_t v : grey) sum += v;
  return sum / static_cast<double>(grey.size());
}

// The first frame within 0.1 % of the brightest (lossy coding wobbles a little).
int firstBrightest(const std::vector<double>& means) {
  const double top = *std::max_element(means.begin(), means.end());
  for (size_t i = 0; i < means.size(); ++i)
    if (means[i] >= top * 0.999) return static_cast<int>(i);
  return -1;
}

// The first sample at or after `from` whose level reaches half the loudest of
// the next `span` samples: the onset of a hit.
double onsetSeconds(const std::vector<double>& mono, double rate, double from, double span) {
  const auto begin = static_cast<size_t>(from * rate);
  const auto end = std::min(mono.size(), begin + static_cast<size_t>(span * rate));
  double peak = 0;
  for (size_t i = begin; i < end; ++i) peak = std::max(peak, std::abs(mono[i]));
  for (size_t i = begin; i < end; ++i)
    if (std::abs(mono[i]) >= peak / 2) return static_cast<double>(i) / rate;
  return -1;
}

std::vector<double> wavMono(const std::filesystem::path& path) {
  const std::string bytes = fileBytes(path);
  std::vector<double> mono;
  for (size_t i = 44; i + 4 <= bytes.size(); i += 4) {
    int16_t l, r;
    std::memcpy(&l, bytes.data() + i, 2);
    std::memcpy(&r, bytes.data() + i + 2, 2);
    mono.push_back((l + r) / 2.0);
  }
  return mono;
}

// Sound and picture in step at 1080: the flash peaks in the video where it
// peaks in the show's own frames, and the hit that goes with it starts in the
// video's sound where it starts in the capture's audio.wav.
TEST(VideoExport, FlashAndItsHitAreWhereTheCaptureHasThem) {
  testing_support::TempDir dir;
  const auto file = dir.path() / "show.mp4";
  const VideoSettings settings = videoSettings(file, "1080", 60, flashFrom, flashTo, soundBlaster16);
  ASSERT_EQ(exportTogether(settings, {settings},
                           captureSettings(dir.path(), 60, flashFrom, flashTo, false, soundBlaster16)),
            0);

  // Frame 5670 is the first of the range (94.5 s). At 60 fps the show time
  // stands still for 3 or 4 frames, so the peak is the first of the brightest.
  std::vector<double> shown;
  for (int k = 5670; k <= 5790; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", k);
    shown.push_back(meanOfPng(dir.path() / name));
    ASSERT_GE(shown.back(), 0) << name;
  }
  const std::string grey = decodePictures(file, "gray", "scale=160:120");
  constexpr size_t frameBytes = 160 * 120;
  ASSERT_EQ(grey.size(), 121 * frameBytes);
  std::vector<double> encoded;
  for (size_t f = 0; f < 121; ++f) {
    double sum = 0;
    for (size_t i = f * frameBytes; i < (f + 1) * frameBytes; ++i) sum += static_cast<uint8_t>(grey[i]);
    encoded.push_back(sum / frameBytes);
  }
  const int showPeak = firstBrightest(shown);
  const int videoPeak = firstBrightest(encoded);
  EXPECT_GT(shown[static_cast<size_t>(showPeak)], shown.front() + 20) << "no flash in the range";
  EXPECT_NEAR(videoPeak, showPeak, 1);

  // Both sound files start at 94.5 s; the cue is at about 1.1 s into them.
  std::vector<double> video;
  for (const int16_t s : decodeSound(file)) video.push_back(s);
  const double inVideo = onsetSeconds(video, 48000, 0.9, 0.5);
  const double inCapture = onsetSeconds(wavMono(dir.path() / "audio.wav"), 44100, 0.9, 0.5);
  ASSERT_GT(inCapture, 0);
  EXPECT_NEAR(inVideo, inCapture, 0.020);
}

// The same show with the same settings is the same file: no random dither in
// the sound, no random identifiers or dates in the containers. The GUS's
// 44.1 kHz is resampled, so every codec's sound path is in play.
TEST(VideoExport, TwoRunsWriteTheSameBytes) {
  const SoundEnvironment gus = {{"ULTRASND", "240,1,1,5,5"}};
  for (const auto& [name, size] : {std::pair{"show.mkv", "native"},
                                   {"show.mkv", "480"},
                                   {"show.avi", "native"},
                                   {"show.mp4", "480"},
                                   {"show.webm", "480"}}) {
    SCOPED_TRACE(std::string(name) + " " + size);
    testing_support::TempDir dir;
    std::string first;
    for (int run = 0; run < 2; ++run) {
      const auto file = dir.path() / name;
      ASSERT_EQ(exportVideo(file, size, 60, 1.0, 2.0, gus), 0);
      const std::string bytes = fileBytes(file);
      ASSERT_GT(bytes.size(), 10000u);
      if (run == 0) {
        first = bytes;
      } else {
        EXPECT_TRUE(bytes == first) << "the second run's file differs";
      }
    }
  }
}

// Runs an export of 1.0..1.5 s from a command line's options, its stderr kept.
int exportWith(Options options, std::string& err, const SoundEnvironment& environment = {}) {
  options.from = 1.0;
  options.to = 1.5;
  if (options.videoSize.height == 1080) options.videoSize.height = 480;
  auto settings = videoSettingsFor(options, Build::soundKit);
  if (const auto* problem = std::get_if<std::string>(&settings)) {
    err = *problem;
    return -1;
  }
  std::get<VideoSettings>(settings).environment = environment;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = runVideoExport(std::get<VideoSettings>(settings), Build::soundKit, makeSoundKitBinding);
  err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  return code;
}

// CRF 0 is H.264's lossless mode, which only High 4:4:4 Predictive has; a
// named preset reaches x264; and the first line says which frames are written.
TEST(VideoExport, Mp4TakesCrfZeroAndAPreset) {
  testing_support::TempDir dir;
  Options options;
  options.videoFile = (dir.path() / "lossless.mp4").string();
  options.fps = 60;
  options.crf = 0;
  std::string err;
  ASSERT_EQ(exportWith(options, err), 0) << err;
  EXPECT_EQ(probe(options.videoFile, "v:0")["profile"], "High 4:4:4 Predictive");
  EXPECT_NE(err.find("640x480 at 60 fps; the ghost trails differ from the original's 70 Hz frames (--fps 70"),
            std::string::npos)
      << err;

  options.crf = -1;
  options.videoFile = (dir.path() / "fast.mp4").string();
  options.preset = "ultrafast";
  ASSERT_EQ(exportWith(options, err), 0) << err;
  const std::string bFrames =
      run("ffprobe -v error -select_streams v:0 -show_entries stream=has_b_frames -of csv=p=0 " +
          quoted(std::filesystem::path(options.videoFile)));
  EXPECT_EQ(bFrames, "0\n") << "ultrafast has no B-frames; superfast has";
}

// x264 writes its settings into the stream ("options: cabac=1 ref=1 ..."):
// the crt look has its own speed and quality defaults, which a named preset
// or a CRF replaces, and the sharp picture keeps superfast at CRF 17.
TEST(VideoExport, TheCrtLookHasItsOwnEncoderDefaults) {
  struct Case {
    const char* filter;
    const char* preset;
    int crf;
    std::vector<std::string> options;  // in x264's string
  };
  const Case cases[] = {
      {"crt", "", -1, {"cabac=1", "subme=0", "8x8dct=1", "bframes=3", "b_adapt=0", "crf=16.0"}},
      {"crt", "", 20, {"subme=0", "b_adapt=0", "crf=20.0"}},
      {"crt", "superfast", -1, {"subme=1", "b_adapt=1", "crf=17.0"}},
      {"sharp", "", -1, {"subme=1", "b_adapt=1", "crf=17.0"}},
  };
  testing_support::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " preset '" + c.preset + "' crf " + std::to_string(c.crf));
    Options options;
    options.videoFile = (dir.path() / "show.mp4").string();
    options.videoSize.height = 1080;  // the crt look's least height
    options.filter = c.filter;
    options.preset = c.preset;
    options.crf = c.crf;
    auto settings = videoSettingsFor(options, Build::soundKit);
    ASSERT_TRUE(std::holds_alternative<VideoSettings>(settings));
    VideoSettings& s = std::get<VideoSettings>(settings);
    s.from = 1.0;
    s.to = 1.1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = runVideoExport(s, Build::soundKit, makeSoundKitBinding);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0);
    const std::string bytes = fileBytes(options.videoFile);
    const size_t start = bytes.find("options: ");
    ASSERT_NE(start, std::string::npos) << "no x264 settings in the stream";
    const std::string written = " " + bytes.substr(start + 9, bytes.find('\0', start) - start - 9) + " ";
    for (const std::string& option : c.options)
      EXPECT_NE(written.find(" " + option + " "), std::string::npos) << option << " not in" << written;
  }
}

// A temporary file that a killed export left behind goes at the next export
// of the same name; another name's stays.
TEST(VideoExport, AStaleTemporaryOfTheSameFileIsRemoved) {
  testing_support::TempDir dir;
  const auto stale = dir.path() / ".show.mp4.0123abcd.part";
  const auto other = dir.path() / ".other.mp4.0123abcd.part";
  for (const auto& path : {stale, other}) std::ofstream(path) << "left by SIGKILL";
  ASSERT_TRUE(isTemporaryName(stale.filename().string()));
  Options options;
  options.videoFile = (dir.path() / "show.mp4").string();
  options.fps = 60;
  std::string err;
  ASSERT_EQ(exportWith(options, err), 0) << err;
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(other));
}

// --sound none: the sound track is there, as long as the pictures, and silent;
// --sound sbpro with BLASTER naming a SB16 plays the Pro (22,050 Hz).
TEST(VideoExport, TheNamedSoundCardIsWhatPlays) {
  testing_support::TempDir dir;
  for (const char* device : {"none", "sbpro"}) {
    SCOPED_TRACE(device);
    Options options;
    options.videoFile = (dir.path() / (std::string(device) + ".mkv")).string();
    options.fps = 60;
    options.videoSize.native = true;
    auto settings = videoSettingsFor(options, Build::soundKit);
    ASSERT_TRUE(std::holds_alternative<VideoSettings>(settings));
    VideoSettings& s = std::get<VideoSettings>(settings);
    s.from = 0.0;
    s.to = 3.0;
    std::string note;
    const SoundChoice choice = videoSoundChoice(device, soundBlaster16, Build::soundKit, note);
    s.environment = choice.environment;
    s.soundOutput = choice.output;
    testing::internal::CaptureStdout();
    ASSERT_EQ(runVideoExport(s, Build::soundKit, makeSoundKitBinding), 0);
    const std::string console = testing::internal::GetCapturedStdout();
    const std::vector<int16_t> sound = decodeSound(options.videoFile);
    EXPECT_NEAR(static_cast<double>(sound.size()), 3.0 * 48000, 48000.0 / 60);
    int loudest = 0;
    for (const int16_t v : sound) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
    if (std::string(device) == "none") {
      EXPECT_EQ(loudest, 0);
    } else {
      EXPECT_GT(loudest, 1000);
      EXPECT_NE(console.find("Sound Blaster Pro"), std::string::npos) << console;
    }
  }
}

struct Device {
  const char* name;
  Build build;
  SoundEnvironment environment;
  bool wholeShow;
};

void PrintTo(const Device& d, std::ostream* os) { *os << d.name; }

class DeviceSound : public testing::TestWithParam<Device> {};

// Each device of the README's table and both builds (at 10 fps and native
// size, to stay quick): the sound is there and lasts as long as the pictures.
// Over the whole show, for a 44.1 kHz stereo card, the odd-rate mono speaker
// and the GUS build's doubled timer, the hit of the last flash, 162 s in, also
// starts where the capture's audio.wav has it: nothing drifts to the end.
TEST_P(DeviceSound, LastsAsLongAsThePicturesAndStaysInStep) {
  const Device& d = GetParam();
  testing_support::TempDir dir;
  const auto file = dir.path() / "show.mkv";
  const double to = d.wholeShow ? 1e9 : 2.0;
  if (d.wholeShow) {
    // The capture the sound is held to comes from the same run.
    // Its checks read the pictures back, not the file's bytes: zlib's fastest level.
    VideoSettings video = videoSettings(file, "native", 10, 0, to, d.environment, d.build);
    video.zlibLevel = 1;
    ASSERT_EQ(
        exportTogether(video, {video}, captureSettings(dir.path(), 10, 0, to, true, d.environment), d.build),
        0);
  } else {
    ASSERT_EQ(exportVideo(file, "native", 10, 0, to, d.environment, d.build), 0);
  }
  const std::string pictures = decodePictures(file, "gray", "scale=8:5");
  const double frames = static_cast<double>(pictures.size()) / 40;
  EXPECT_EQ(frames, d.wholeShow ? 1676 : 21);  // 167.5 s or 0..2 s at 10 fps
  std::vector<double> video;
  for (const int16_t s : decodeSound(file)) video.push_back(s);
  EXPECT_NEAR(static_cast<double>(video.size()), frames * 48000 / 10, 48000.0 / 10);
  double loudest = 0;
  for (const double v : video) loudest = std::max(loudest, std::abs(v));
  EXPECT_GT(loudest, 1000) << "no song in the sound";
  if (!d.wholeShow) return;
  const double inCapture = onsetSeconds(wavMono(dir.path() / "audio.wav"), 44100, 161.85, 0.5);
  ASSERT_GT(inCapture, 0);
  EXPECT_NEAR(onsetSeconds(video, 48000, 161.85, 0.5), inCapture, 0.020);
}

INSTANTIATE_TEST_SUITE_P(
    Video, DeviceSound,
    testing::Values(Device{"Gus", Build::soundKit, {{"ULTRASND", "240,1,1,5,5"}}, false},
                    Device{"SoundBlaster16WholeShow", Build::soundKit, soundBlaster16, true},
                    Device{"SoundBlasterPro", Build::soundKit, {{"BLASTER", "A220 I5 D1 T4"}}, false},
                    Device{"SoundBlaster2", Build::soundKit, {{"BLASTER", "A220 I5 D1 T3"}}, false},
                    Device{"SoundBlaster15", Build::soundKit, {{"BLASTER", "A220 I5 D1 T2"}}, false},
                    Device{"SpeakerWholeShow", Build::soundKit, {}, true},
                    Device{"GusBuildWholeShow", Build::gus, {{"ULTRASND", "240,1,1,5,5"}}, true}),
    [](const testing::TestParamInfo<Device>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
