// The viewer's pause, step and seek on the virtual platform, whose display
// refreshes and clock are scripted: what is seen must be frames a capture has,
// at the times it has them.
#include "app/player/player_session.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/export/capture.h"
#include "app/player/snapshot_builder.h"
#include "platform/virtual/virtual_platform.h"
#include "tests/support/recording_music.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

struct Frame {
  uint32_t tick = 0;
  uint32_t showTime = 0;
  uint32_t crc = 0;
  bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f) {
  return out << "{tick " << f.tick << ", showTime " << f.showTime << ", crc " << std::hex << f.crc << std::dec
             << "}";
}

uint32_t screenCrc(const VirtualPlatform& platform) {
  return static_cast<uint32_t>(crc32(0L, platform.videoMemory(), 128000));
}

// The frames a real --capture writes at `fps`, ESC after `frames` of them.
std::vector<Frame> captured(int fps, uint64_t frames) {
  testing_support::TempDir dir;
  CaptureSettings settings;
  settings.dir = dir.str();
  settings.fps = fps;
  settings.to = (static_cast<double>(frames) - 0.5) / fps;
  settings.noFrames = true;
  ::testing::internal::CaptureStdout();
  runCapture(settings, Build::soundKit,
             [](Platform&) { return std::make_unique<testing::RecordingMusic>(); });
  ::testing::internal::GetCapturedStdout();
  std::ifstream tsv(dir.path() / "frames.tsv");
  std::vector<Frame> result;
  std::string line;
  std::getline(tsv, line);
  while (std::getline(tsv, line)) {
    std::istringstream in(line);
    std::string k, seconds, crc;
    Frame f;
    in >> k >> seconds >> f.tick >> f.showTime >> crc;
    f.crc = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
    result.push_back(f);
  }
  return result;
}

// Music that notes where each run starts the song.
class OffsetMusic : public testing::RecordingMusic {
 public:
  explicit OffsetMusic(std::vector<double>& starts) : starts_(starts) {}
  void startMusic() override { starts_.push_back(startOffsetSeconds); }

 private:
  std::vector<double>& starts_;
};

struct Session {
  std::vector<Frame> seen;  // frames presented to the viewer
  std::vector<uint64_t> seenAtRefresh;
  std::vector<Frame> held;  // the screen at each refresh a pause held
  bool audioRanWhileHeld = false;
  std::vector<double> musicStarts;
  std::string console;
  int code = -1;
};

struct ScriptedKey {
  uint64_t refresh;
  PlayerKey key;
};

// Snapshots of the first `seconds` at `fps`, one a second.
std::unique_ptr<SnapshotStore> snapshotsOf(int fps, double seconds) {
  auto store = std::make_unique<SnapshotStore>(static_cast<uint32_t>(fps));
  SnapshotBuilder builder(
      Build::soundKit, [](Platform&) { return std::make_unique<testing::RecordingMusic>(); }, {}, *store,
      static_cast<uint64_t>(fps));
  builder.advance(static_cast<uint64_t>(seconds * fps));
  return store;
}

Session play(int fps, uint64_t escRetrace, const std::vector<ScriptedKey>& keys,
             const SnapshotStore* snapshots = nullptr) {
  Session session;
  VirtualPlatform platform(static_cast<uint32_t>(fps));
  platform.scriptKey(escRetrace, escScanCode);
  for (const ScriptedKey& k : keys) platform.scriptPlayerKey(k.refresh, k.key);
  platform.onHeldRefresh([&] {
    session.held.push_back({platform.lastTickRead(), 0, screenCrc(platform)});
    if (!platform.audioPaused()) session.audioRanWhileHeld = true;
  });
  PlayerHooks hooks;
  hooks.snapshots = snapshots;
  hooks.framePresented = [&](const Show& show) {
    session.seen.push_back({show.clock.frameTick, show.clock.showTime, screenCrc(platform)});
    session.seenAtRefresh.push_back(platform.refreshes());
  };
  session.code = runPlayerSession(
      platform, platform, Build::soundKit,
      [&](Platform&) { return std::make_unique<OffsetMusic>(session.musicStarts); }, 0.0, hooks);
  session.console = platform.console();
  return session;
}

// The index of the first captured frame at or after `seconds`.
size_t frameAt(double seconds, int fps) { return static_cast<size_t>(std::ceil(seconds * fps - 1e-6)); }

TEST(PlayerSession, APauseHoldsThePictureAndTheClockAndStepsGoOneFrameAtATime) {
  const std::vector<Frame> reference = captured(70, 100);
  ASSERT_EQ(reference.size(), 100u);
  // Pause at refresh 30 (frame 28 on screen, 29 computed), two steps, resume.
  const Session s =
      play(70, 100,
           {{30, PlayerKey::pause}, {40, PlayerKey::step}, {41, PlayerKey::step}, {50, PlayerKey::pause}});
  EXPECT_EQ(s.code, 0);
  // The same frames at the same ticks: nothing computed twice, the clock went
  // on from the instant it stopped.
  EXPECT_EQ(s.seen, reference);
  // Held at refreshes 30..39 on frame 28, one step shows 29 and goes straight
  // on to 30, which is held at 42..49.
  ASSERT_EQ(s.held.size(), 18u);
  for (size_t i = 0; i < s.held.size(); ++i) {
    const Frame& expected = reference[i < 10 ? 28 : 30];
    EXPECT_EQ(s.held[i].crc, expected.crc) << "held refresh " << i;
    // The clock stood at the last frame's tick: the frame after it reads no later.
    EXPECT_LE(s.held[i].tick, reference[i < 10 ? 29 : 31].tick);
  }
  EXPECT_FALSE(s.audioRanWhileHeld);
  EXPECT_EQ(s.seenAtRefresh[29], 40u);  // frame 29 by the first step
  EXPECT_EQ(s.seenAtRefresh[30], 41u);  // frame 30 by the second
}

struct SeekCase {
  const char* name;
  int fps;
  PlayerKey key;
  double offset;   // seconds from the frame on screen, or NAN for the start
  bool snapshots;  // seek by snapshot, or by playing from the start
};

void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

class PlayerSeek : public ::testing::TestWithParam<SeekCase> {};

TEST_P(PlayerSeek, LandsOnTheCapturedFrameOfTheTargetTime) {
  const SeekCase& c = GetParam();
  const uint64_t escRetrace = static_cast<uint64_t>(9 * c.fps);
  const std::vector<Frame> reference = captured(c.fps, escRetrace);
  const uint64_t pressAt = static_cast<uint64_t>(3 * c.fps);
  const std::unique_ptr<SnapshotStore> store = c.snapshots ? snapshotsOf(c.fps, 9.0) : nullptr;
  const Session s = play(c.fps, escRetrace, {{pressAt, c.key}}, store.get());
  EXPECT_EQ(s.code, 0);

  // Before the key: frames 0 .. pressAt - 2 (the last one is on screen).
  const size_t before = pressAt - 1;
  const double shown = showSeconds(reference[before - 1].showTime);
  const double target = std::isnan(c.offset) ? 0.0 : std::max(0.0, shown + c.offset);
  const size_t landing = frameAt(target, c.fps);
  ASSERT_GT(s.seen.size(), before);
  const std::vector<Frame> expectedBefore(reference.begin(), reference.begin() + static_cast<long>(before));
  EXPECT_EQ(std::vector<Frame>(s.seen.begin(), s.seen.begin() + static_cast<long>(before)), expectedBefore);
  // Then the target's frame and every frame after it, as captured.
  const std::vector<Frame> expectedAfter(reference.begin() + static_cast<long>(landing), reference.end());
  EXPECT_EQ(std::vector<Frame>(s.seen.begin() + static_cast<long>(before), s.seen.end()), expectedAfter);
  EXPECT_NEAR(showSeconds(s.seen[before].showTime), target, 1.0 / 36.4 + 1.0 / c.fps);

  ASSERT_EQ(s.musicStarts.size(), 2u);
  EXPECT_EQ(s.musicStarts[0], 0.0);
  EXPECT_DOUBLE_EQ(s.musicStarts[1], target);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PlayerSeek,
    ::testing::Values(SeekCase{"forward", 70, PlayerKey::seekForward, 5.0, false},
                      SeekCase{"forwardAt35fps", 35, PlayerKey::seekForward, 5.0, false},
                      SeekCase{"backPastTheStart", 70, PlayerKey::seekBack, -5.0, false},
                      SeekCase{"home", 70, PlayerKey::seekHome, NAN, false},
                      SeekCase{"forwardBySnapshot", 70, PlayerKey::seekForward, 5.0, true},
                      SeekCase{"forwardBySnapshotAt35fps", 35, PlayerKey::seekForward, 5.0, true},
                      SeekCase{"homeBySnapshot", 70, PlayerKey::seekHome, NAN, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerSession, ASeekWhilePausedLandsPausedOnTheTargetFrame) {
  const std::vector<Frame> reference = captured(70, 700);
  // Paused at refresh 30 on frame 28; seek forward at 35.
  const double target = showSeconds(reference[28].showTime) + 5.0;
  const size_t landing = frameAt(target, 70);
  const std::unique_ptr<SnapshotStore> store = snapshotsOf(70, 10.0);
  for (const SnapshotStore* snapshots :
       {static_cast<const SnapshotStore*>(nullptr), static_cast<const SnapshotStore*>(store.get())}) {
    SCOPED_TRACE(snapshots ? "by snapshot" : "from the start");
    const uint64_t from = snapshots ? snapshots->atOrBefore(landing)->frame : 0;
    // The seek spends landing + 1 - from refreshes computing; hold 10 more, resume.
    const uint64_t resumeAt = 35 + (landing + 1 - from) + 1 + 10;
    const Session s =
        play(70, 700, {{30, PlayerKey::pause}, {35, PlayerKey::seekForward}, {resumeAt, PlayerKey::pause}},
             snapshots);
    ASSERT_GE(s.held.size(), 5u + 10u);
    // Refreshes 30..34 hold frame 28, then the landing frame until the resume.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(s.held[i].crc, reference[28].crc) << i;
    for (size_t i = 5; i < s.held.size(); ++i) EXPECT_EQ(s.held[i].crc, reference[landing].crc) << i;
    EXPECT_EQ(s.held.size() - 5, 10u);
    EXPECT_FALSE(s.audioRanWhileHeld);
    // The first frame seen after the seek is the landing frame, then on as captured.
    const std::vector<Frame> after(s.seen.begin() + 29, s.seen.end());
    EXPECT_EQ(after, std::vector<Frame>(reference.begin() + static_cast<long>(landing), reference.end()));
  }
}

TEST(PlayerSession, TheStartUpLinesArePrintedOnceAcrossSeeks) {
  VirtualPlatform platform(70);
  platform.scriptKey(300, escScanCode);
  platform.scriptPlayerKey(100, PlayerKey::seekBack);
  platform.scriptPlayerKey(150, PlayerKey::seekForward);
  std::vector<double> starts;
  const int code = runPlayerSession(
      platform, platform, Build::soundKit, [&](Platform&) { return std::make_unique<OffsetMusic>(starts); },
      0.0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(starts.size(), 3u);
  const std::string& console = platform.console();
  const auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = console.find(what); at != std::string::npos; at = console.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Wait."), 1u) << console;
  // The end text still comes, once, at the end.
  EXPECT_EQ(count("Contact for"), 1u) << console;
  EXPECT_LT(console.find("Wait."), console.find("Contact for"));
}

// Without this the virtual platform would hold a pause nobody ends for ever.
TEST(PlayerSession, APauseNobodyEndsEndsTheShowLikeAClosedWindow) {
  const Session s = play(70, 1000, {{20, PlayerKey::pause}});
  EXPECT_EQ(s.code, 0);
  // Frames 0..18, then 19, which was computed when the pause came and is
  // presented before the show reads ESC.
  EXPECT_EQ(s.seen.size(), 20u);
  EXPECT_NE(s.console.find("Contact for"), std::string::npos);
}

TEST(PlayerTransport, KeysAndTheirLimits) {
  PlayerTransport t;
  t.setEnd(167.5);
  const ShownFrame at10{10.0, 2};
  t.press(PlayerKey::step, at10);
  EXPECT_FALSE(t.takeStep()) << "a step only counts while paused";
  t.press(PlayerKey::pause, at10);
  EXPECT_TRUE(t.paused());
  t.press(PlayerKey::step, at10);
  t.press(PlayerKey::step, at10);
  EXPECT_TRUE(t.takeStep());
  EXPECT_TRUE(t.takeStep());
  EXPECT_FALSE(t.takeStep());
  t.press(PlayerKey::mute, at10);
  EXPECT_TRUE(t.muted());
  EXPECT_TRUE(t.paused()) << "mute leaves the pause alone";

  // Seeks count from the frame shown, repeated presses from the target.
  t.press(PlayerKey::seekForward, at10);
  t.press(PlayerKey::seekForward, at10);
  EXPECT_EQ(t.takeSeek(), 20.0);
  EXPECT_EQ(t.takeSeek(), std::nullopt);
  t.seekStarted(20.0);
  t.press(PlayerKey::seekBack, at10);  // while the seek to 20 still computes
  EXPECT_EQ(t.takeSeek(), 15.0);
  t.seekEnded();
  t.press(PlayerKey::seekForward, ShownFrame{165.0, 12});
  EXPECT_EQ(t.takeSeek(), 167.5);
  t.press(PlayerKey::seekBack, ShownFrame{3.0, 1});
  EXPECT_EQ(t.takeSeek(), 0.0);
  t.press(PlayerKey::seekHome, ShownFrame{100.0, 8});
  EXPECT_EQ(t.takeSeek(), 0.0);
}

}  // namespace
}  // namespace orvane
