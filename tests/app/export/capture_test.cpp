#include "app/export/capture.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/program.h"
#include "app/export/virtual_run.h"
#include "base/little_endian.h"
#include "music/gus/gus_binding.h"
#include "music/kit/sound_kit_binding.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct TsvLine {
  unsigned long long frame;
  std::string seconds;
  unsigned tick;
  unsigned showTime;
  std::string crc;
};

TsvLine parseLine(const std::string& line) {
  std::istringstream in(line);
  TsvLine t;
  std::string frame, tick, showTime;
  std::getline(in, frame, '\t');
  std::getline(in, t.seconds, '\t');
  std::getline(in, tick, '\t');
  std::getline(in, showTime, '\t');
  std::getline(in, t.crc, '\t');
  t.frame = std::stoull(frame);
  t.tick = static_cast<unsigned>(std::stoul(tick));
  t.showTime = static_cast<unsigned>(std::stoul(showTime));
  return t;
}

std::string decimals6(unsigned long long k, int fps) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(k) / fps);
  return text;
}

int capture(const std::string& dir, int fps, double from, double to, bool noFrames, const MusicFactory& music,
            std::string* out = nullptr, Build build = Build::soundKit,
            const SoundEnvironment& environment = {}) {
  CaptureSettings settings;
  settings.environment = environment;
  settings.dir = dir;
  settings.fps = fps;
  settings.from = from;
  settings.to = to;
  settings.noFrames = noFrames;
  testing::internal::CaptureStdout();
  const int code = runCapture(settings, build, music);
  const std::string console = testing::internal::GetCapturedStdout();
  if (out) *out = console;
  return code;
}

// Each line carries the clocks that frame read on the virtual clock: frame k
// reads its tick at s = k / fps, and the sound-kit build doubles it.
TEST(Capture, OneSecondAt70FpsWritesTheFrameTableAndTheConsole) {
  testing_support::TempDir dir;
  std::string console;
  ASSERT_EQ(capture(dir.str(), 70, 0.0, 1.0, true, makeSoundKitBinding, &console), 0);

  const auto lines = readLines(dir.path() / "frames.tsv");
  ASSERT_EQ(lines.size(), 1u + 71u);  // frames 0..70: 70/70 is still inside --to 1
  EXPECT_EQ(lines[0], "frame\tseconds\ttick\tshowTime\tcrc32");
  for (size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const unsigned long long k = i - 1;
    const TsvLine t = parseLine(lines[i]);
    EXPECT_EQ(t.frame, k);
    EXPECT_EQ(t.seconds, decimals6(k, 70));
    EXPECT_EQ(t.tick, k * 1193182 / (65536 * 70));
    EXPECT_EQ(t.showTime, 2 * t.tick);
    ASSERT_EQ(t.crc.size(), 8u);
    EXPECT_EQ(t.crc.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  EXPECT_EQ(lines[71].substr(0, 12), "70\t1.000000\t");

  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().extension(), ".png") << entry.path();
  }
  // The sound kit plays through the emulated speaker here; the capture turns
  // that into 44,100 Hz stereo, one second of it.
  std::ifstream wav(dir.path() / "audio.wav", std::ios::binary);
  ASSERT_TRUE(wav);
  std::string header(44, '\0');
  wav.read(header.data(), 44);
  auto u32 = [&](size_t at) { return readLe32(reinterpret_cast<const uint8_t*>(header.data()) + at); };
  EXPECT_EQ(header.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(static_cast<uint8_t>(header[22]), 2);
  EXPECT_NEAR(u32(40) / 4.0, 44100.0, 44100.0 / 70 + 1);
  // The console is the show's, in UTF-8, end text included (ESC after --to).
  EXPECT_NE(console.find("    \xE2\x96\xA0 Wait."), std::string::npos) << console;
  EXPECT_NE(console.find("Pyrrane '98 Party, Vellin\r\n"), std::string::npos) << console;
}

// Reverses the bit replication of a PNG back to the 565 frame the CRC was taken of.
uint32_t crcOfPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return 0;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return 0;
  std::vector<uint8_t> frame;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    const auto p = static_cast<uint16_t>((rgb[i] >> 3) << 11 | (rgb[i + 1] >> 2) << 5 | rgb[i + 2] >> 3);
    appendLe16(frame, p);
  }
  return static_cast<uint32_t>(crc32(0L, frame.data(), static_cast<uInt>(frame.size())));
}

TEST(Capture, PngFilesAreTheFramesOfTheRangeAndMatchTheirCrc) {
  testing_support::TempDir dir;
  ASSERT_EQ(capture(dir.str(), 20, 0.5, 0.75, false, makeSoundKitBinding), 0);
  const auto lines = readLines(dir.path() / "frames.tsv");
  ASSERT_EQ(lines.size(), 1u + 16u);  // frames 0..15 at 20 fps
  for (unsigned k = 0; k <= 15; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06u.png", k);
    const bool inRange = k >= 10 && k <= 15;
    ASSERT_EQ(std::filesystem::exists(dir.path() / name), inRange) << name;
    if (!inRange) continue;
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", crcOfPng((dir.path() / name).string()));
    EXPECT_EQ(parseLine(lines[k + 1]).crc, crc) << name;
  }
}

// A binding that plays a known ramp: device frame j is j, mono, 22,050 Hz.
class RampSource : public AudioSource {
 public:
  void renderAudio(int16_t* out, size_t frames) override {
    for (size_t i = 0; i < frames; ++i) out[i] = static_cast<int16_t>(next_++ % 30000);
  }

 private:
  uint64_t next_ = 0;
};

class RampBinding : public MusicBinding {
 public:
  explicit RampBinding(Platform& platform) : platform_(platform) {}
  void initMusic() override {}
  void startMusic() override { platform_.startAudio({22050, 1}, source_); }
  void stopMusic() override { platform_.stopAudio(); }

 private:
  Platform& platform_;
  RampSource source_;
};

TEST(Capture, AudioIsResampledAndStartsAtFrom) {
  testing_support::TempDir dir;
  const auto ramp = [](Platform& p) -> std::unique_ptr<MusicBinding> {
    return std::make_unique<RampBinding>(p);
  };
  ASSERT_EQ(capture(dir.str(), 70, 0.5, 1.0, true, ramp), 0);

  std::ifstream in(dir.path() / "audio.wav", std::ios::binary);
  std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(wav.size(), 44u);
  const auto le = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int b = bytes - 1; b >= 0; --b) v = v << 8 | wav[at + b];
    return v;
  };
  EXPECT_EQ(le(24, 4), 44100u);
  EXPECT_EQ(le(22, 2), 2u);
  ASSERT_EQ(le(40, 4), 22050u * 4);  // half a second of stereo frames
  ASSERT_EQ(wav.size(), 44u + 22050u * 4);
  for (uint32_t n : {0u, 1u, 2u, 3u, 1001u, 22049u}) {
    // Output frame n lies at device position 11,025 + n / 2; halves round to even.
    const double position = 11025 + n / 2.0;
    const auto expected = static_cast<int16_t>(std::nearbyint(position));
    EXPECT_EQ(static_cast<int16_t>(le(44 + 4 * n, 2)), expected) << n;
    EXPECT_EQ(static_cast<int16_t>(le(46 + 4 * n, 2)), expected) << n;
  }
}

// A capture plays the card the environment describes, as the window does:
// without it a GUS owner's capture would be silent and every other one would
// sound like the speaker. Without any card the run is silent, and so is its
// audio.wav, as long as the range.
TEST(Capture, PlaysTheSoundCardTheEnvironmentDescribes) {
  testing_support::TempDir kit;
  std::string console;
  ASSERT_EQ(capture(kit.str(), 70, 0.0, 0.5, true, makeSoundKitBinding, &console, Build::soundKit,
                    {{"BLASTER", "A220 I5 D1 T4"}}),
            0);
  EXPECT_NE(console.find("Device: Sound Blaster Pro"), std::string::npos) << console;

  testing_support::TempDir gus;
  ASSERT_EQ(capture(gus.str(), 70, 0.0, 0.5, true, makeGusBinding, nullptr, Build::gus,
                    {{"ULTRASND", "240,1,1,5,5"}}),
            0);
  EXPECT_TRUE(std::filesystem::exists(gus.path() / "audio.wav"));
  testing_support::TempDir silent;
  ASSERT_EQ(capture(silent.str(), 70, 0.0, 0.5, true, makeGusBinding, nullptr, Build::gus), 0);
  std::ifstream in(silent.path() / "audio.wav", std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(wav.size(), 44u + 22050u * 4) << "half a second of 44,100 Hz stereo";
  EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
  EXPECT_EQ(wav.find_first_not_of('\0', 44), std::string::npos) << "a sample is not silence";
}

TEST(Capture, LastFrameWithinTo) {
  struct Case {
    double to;
    int fps;
    uint64_t k;
  };
  const Case cases[] = {{0.0, 70, 0},    {1.0, 70, 70}, {1.1, 70, 77},
                        {0.999, 70, 69}, {0.3, 10, 3},  {2.5, 1, 2}};
  for (const auto& c : cases) EXPECT_EQ(lastFrameWithin(c.to, c.fps), c.k) << c.to << " " << c.fps;
}

// The capture of each build, written out, is its golden capture to the byte:
// frame index, seconds, tick, show time and CRC, header included. The first
// seconds suffice here: the whole-show test compares every frame of the same
// show, so what is left to check is the writer, the clock columns and that
// each build reaches the capture with its own clock (the builds differ from
// frame 2 on).
TEST(Capture, TheFirstSecondsAreTheGoldenCaptureOfEachBuild) {
  struct Case {
    const char* program;
    Build build;
    MusicFactory music;
  };
  const Case cases[] = {{"orvane", Build::soundKit, makeSoundKitBinding},
                        {"orvane-gus", Build::gus, makeGusBinding}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    testing_support::TempDir dir;
    ASSERT_EQ(capture(dir.str(), 70, 0.0, 3.0, true, c.music, nullptr, c.build), 0);
    const auto lines = readLines(dir.path() / "frames.tsv");
    ASSERT_EQ(lines.size(), 1u + 211u);  // frames 0..210
    const auto golden = readLines(testing_support::sourceDir() / "tests/golden" /
                                  (std::string("frames-") + c.program + ".tsv"));
    ASSERT_GT(golden.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], golden[i]) << "line " << i;
  }
}

// Without --to the capture runs until the show ends by itself, and the end is
// the show's: exit code 0 and its end text. At 1 fps frame k reads tick
// floor(k x 1,193,182 / 65,536); frame 167 (show time 6,080) is the last, since
// frame 168 (6,116) lies past the show's end at 6,100.
TEST(Capture, WithoutToEndsWhereTheShowEnds) {
  testing_support::TempDir dir;
  std::string console;
  ASSERT_EQ(capture(dir.str(), 1, 0.0, std::numeric_limits<double>::infinity(), true, makeSoundKitBinding,
                    &console),
            0);
  const auto lines = readLines(dir.path() / "frames.tsv");
  ASSERT_EQ(lines.size(), 1u + 168u);
  for (size_t i = 1; i < lines.size(); ++i) {
    const TsvLine t = parseLine(lines[i]);
    ASSERT_EQ(t.frame, i - 1);
    ASSERT_EQ(t.tick, (i - 1) * 1193182 / 65536) << lines[i];
    ASSERT_EQ(t.showTime, 2 * t.tick) << lines[i];
  }
  EXPECT_EQ(parseLine(lines.back()).showTime, 6080u);
  EXPECT_NE(console.find("Pyrrane '98 Party, Vellin\r\n"), std::string::npos) << console;
}

}  // namespace
}  // namespace orvane
