/*
 * Runs the asset dump into temporary directories and holds the files it writes against three
 * references: checked-in data files, a list of exact sizes, and the buffers of a show the test
 * prepares itself. Standard output is captured around each full dump, both to keep it off the test
 * log and to check the console text. The last two tests drive the writer directly with one-byte
 * files, to see how it ends on a failed write and on a stop signal.
 */
#include "app/export/asset_dump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/cli/stop_signal.h"
#include "music/kit/sound_kit_binding.h"
#include "platform/virtual/virtual_platform.h"
#include "show/show.h"
#include "tests/support/recording_music.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

// A file that cannot be opened comes back as an empty vector, since the stream iterator is at its
// end at once; a missing file therefore fails a check for a nonzero size.
std::vector<char> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AssetDump, WritesTheRomFontAsTheFontBuilderSeesIt) {
  testing_support::TempDir dir;
  ::testing::internal::CaptureStdout();
  const int code = runAssetDump(dir.str(), Build::soundKit, makeSoundKitBinding);
  const std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  const auto font = readFile(dir.path() / "font-8x8.bin");
  EXPECT_EQ(font.size(), 1024u);
  EXPECT_EQ(font, readFile(testing_support::sourceDir() / "data/font-8x8.bin"));
  EXPECT_NE(console.find("Wait."), std::string::npos);
  // The run ends through the show's own end, so the terminal is left as after a show.
  const std::string last = "Pyrrane '98 Party, Vellin\r\n";
  // The assertion must come first: with a shorter console the unsigned subtraction below would
  // wrap, and substr would throw.
  ASSERT_GE(console.size(), last.size());
  EXPECT_EQ(console.substr(console.size() - last.size()), last);
}

// Every file of the dump has the size of what the program holds; the big
// tables are compared with a start-up of our own.
TEST(AssetDump, WritesEveryTableAsThePreparedShowHoldsIt) {
  testing_support::TempDir dir;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(runAssetDump(dir.str(), Build::soundKit, makeSoundKitBinding), 0);
  ::testing::internal::GetCapturedStdout();

  struct Expected {
    const char* name;
    size_t size;
  };
  // The object sizes are kept as sums: object-2 is 31 + 42 + 6 = 79 bytes, object-4 is 31 + 774 +
  // 1,542 = 2,347.
  const Expected files[] = {
      {"font-glyphs.bin", 131072},
      {"image-ember.bin", 4861},
      {"image-rock.bin", 1789},
      {"image-flare.bin", 4861},
      {"image-glow.bin", 1789},
      {"image-grain.bin", 1789},
      {"page-A0.bin", 131072},
      {"page-A5.bin", 131072},
      {"page-B0.bin", 131072},
      {"page-B7.bin", 131072},
      {"intensity-map.bin", 65536},
      {"bump-map.bin", 131072},
      {"tunnel-planes.bin", 192000},
      {"tunnel-table.bin", 1152000},
      {"object-2.bin", 31 + 6 * 7 + 6 * 1},
      {"object-4.bin", 31 + 6 * 129 + 6 * 257},
      {"normals-0.bin", 6 * 361},
      {"normals-4.bin", 6 * 129},
  };
  for (const Expected& f : files) EXPECT_EQ(readFile(dir.path() / f.name).size(), f.size) << f.name;
  for (const char* png : {"page-A2.png", "page-B6.png"})
    EXPECT_TRUE(std::filesystem::exists(dir.path() / png));
  EXPECT_NE(readFile(dir.path() / "object-1.obj").size(), 0u);

  // The reference show is of the same build as the dump. Platform and music are declared before
  // it, so they are destroyed after it.
  VirtualPlatform platform;
  testing::RecordingMusic music;
  Show show(platform, music, Build::soundKit);
  show.prepare();
  const auto same = [&](const char* name, const void* bytes) {
    const auto file = readFile(dir.path() / name);
    return std::memcmp(file.data(), bytes, file.size()) == 0;
  };
  EXPECT_TRUE(same("page-A3.bin", show.buffers.pageA(3)));
  EXPECT_TRUE(same("tunnel-table.bin", show.buffers.tunnelTable));
  EXPECT_TRUE(same("font-glyphs.bin", show.buffers.fontGlyphs));
  EXPECT_TRUE(same("normals-5.bin", show.engine.objects.objectSlots[letteringObject]->normals()));
  EXPECT_EQ(readFile(dir.path() / "song.xm"), readFile(testing_support::sourceDir() / "data/song.xm"));
}

TEST(AssetDump, AWriteFailureIsReportedWithTheFile) {
  // The kernel lets nobody create entries here, root included, so the failure does not depend on
  // the user's rights.
  AssetWriter out("/proc/orvane-not-a-dir");
  const uint8_t byte = 1;
  out.writeBytes("a.bin", {&byte, 1});
  out.writeBytes("b.bin", {&byte, 1});
  // The first failure names its file and the system's reason; the dump stops there.
  EXPECT_EQ(out.failure(), "cannot write /proc/orvane-not-a-dir/a.bin: No such file or directory");
  EXPECT_EQ(out.filesWritten(), 0);
}

// A stop signal ends the dump between two files: the ones before it are
// whole, none after it is started.
TEST(AssetDump, AStopSignalEndsItBetweenFiles) {
  testing_support::TempDir dir;
  // Must be alive before the raise below, as SIGTERM's default action would end the test process.
  const StopSignals signals;
  AssetWriter out(dir.str(), &signals);
  const uint8_t byte = 1;
  out.writeBytes("a.bin", {&byte, 1});
  // raise returns only after the handler has run, so the next write already finds the signal.
  std::raise(SIGTERM);
  out.writeBytes("b.bin", {&byte, 1});
  EXPECT_EQ(out.stoppedBy(), SIGTERM);
  EXPECT_EQ(out.filesWritten(), 1);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "a.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "b.bin"));
  EXPECT_TRUE(out.failure().empty());
}

}  // namespace
}  // namespace orvane
